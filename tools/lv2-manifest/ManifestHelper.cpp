// The framework's LV2 manifest writer, which the build runs on the freshly linked plug-in. It
// opens the editor once to learn whether it resizes, and an opened editor starts the update
// check: pointed at a closed loopback port, that check ends at once, and a build never sends a
// request to the update server.

#include <cstdlib>

// The writer's file was renamed in JUCE 8.
#define main writeLv2Manifest
#if __has_include(<juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp>)
 #include <juce_audio_plugin_client/LV2/juce_LV2ManifestHelper.cpp>
#else
 #include <juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp>
#endif
#undef main

int main (int argc, const char** argv)
{
    ::setenv ("KORVEL_UPDATE_SERVER", "https://127.0.0.1:1", 1);
    return writeLv2Manifest (argc, argv);
}
