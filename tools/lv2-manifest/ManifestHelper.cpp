// The framework's LV2 manifest writer, which the build runs on the freshly linked plug-in, then
// the plug-in's own description of its second, control-port plug-in (lv2entry/PortsTurtle.h),
// added after the framework's files, which stay as the framework writes them. The framework's
// writer opens the editor once to learn whether it resizes, and an opened editor starts the
// update check: pointed at a closed loopback port, that check ends at once, and a build never
// sends a request to the update server.

#include "lv2entry/PortsTurtle.h"

#include <cstdlib>

// The writer's file was renamed in JUCE 8.
#define main writeLv2Manifest
#if __has_include(<juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp>)
 #include <juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp>
#else
 #include <juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp>
#endif
#undef main

namespace
{
    int writeControlPortPlugin (const char* libraryPath)
    {
        void* library = dlopen (libraryPath, RTLD_LAZY);
        const auto lookUp = library != nullptr ? reinterpret_cast<const LV2_Descriptor* (*) (uint32_t)> (dlsym (library, "lv2_descriptor")) : nullptr;
        const LV2_Descriptor* descriptor = lookUp != nullptr ? lookUp (1) : nullptr;
        const auto* writer = descriptor != nullptr && descriptor->extension_data != nullptr
                               ? static_cast<const KorvelPortsTurtle*> (descriptor->extension_data (KORVEL_LV2_PORTS_TURTLE_URI))
                               : nullptr;
        if (writer == nullptr)
        {
            std::fprintf (stderr, "%s: no control-port plug-in to describe\n", libraryPath);
            return 1;
        }
        return writer->write (libraryPath);
    }
}

int main (int argc, const char** argv)
{
    ::setenv ("KORVEL_UPDATE_SERVER", "https://127.0.0.1:1", 1);
    const int written = writeLv2Manifest (argc, argv);
    return written != 0 ? written : writeControlPortPlugin (argv[1]);
}
