// The VST3 test host. Without arguments it runs its tests. With --process it renders a WAV
// file through the bundle, as a DAW would render a track, for comparisons with other tools
// and between platforms:
//   korvel-vst3-host --process IN.wav OUT.wav [--block N] [--state-in FILE] [--preset FILE.vstpreset]
//                    [--param dbMaximize=0.75 ...] [--state-out FILE]
// --state-in restores a state the host saved before; --preset loads a .vstpreset as a host does,
// through the framework's VST3 preset loader (the one the deprecated
// VST3PluginFormat::setStateFromVSTPresetFile calls), which checks the class ID; then the
// parameters are set; --state-out saves the state the host keeps for the instance as it stands
// then. Parameter values are normalised (0 to 1); the output is 32-bit float WAV.

#include "Vst3Host.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>
#include <sndfile.h>

#include "support/Environment.h"
#include "support/WindowSystem.h"

namespace
{
    int fail (const juce::String& message)
    {
        std::fprintf (stderr, "korvel-vst3-host: %s\n", message.toRawUTF8());
        return 2;
    }

    // The output through libsndfile: the framework's writer API differs between its versions.
    bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate)
    {
        SF_INFO info {};
        info.samplerate = (int) sampleRate;
        info.channels = signal.getNumChannels();
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* out = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        if (out == nullptr)
            return false;
        // No PEAK chunk: it carries the time of writing, and the same render must give the same file.
        sf_command (out, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

        std::vector<float> interleaved ((size_t) signal.getNumSamples() * (size_t) info.channels);
        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int ch = 0; ch < info.channels; ++ch)
                interleaved[(size_t) (i * info.channels + ch)] = signal.getSample (ch, i);

        const bool written = sf_writef_float (out, interleaved.data(), signal.getNumSamples()) == signal.getNumSamples();
        return sf_close (out) == 0 && written;
    }

    // Hands a .vstpreset file's contents to a hosted VST3 plug-in.
    struct PresetLoader : juce::ExtensionsVisitor
    {
        explicit PresetLoader (const juce::MemoryBlock& d) : data (d) {}
        void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }

        const juce::MemoryBlock& data;
        bool loaded = false;
    };

    int processFile (const juce::StringArray& args)
    {
        if (args.size() < 3)
            return fail ("usage: --process IN.wav OUT.wav [--block N] [--param ID=VALUE]...");

        const juce::File inFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);
        const juce::File outFile = juce::File::getCurrentWorkingDirectory().getChildFile (args[2]);
        int blockSize = 512;
        juce::StringPairArray params;
        juce::File stateIn, stateOut, preset;
        const auto fileArgument = [&args] (int i) { return juce::File::getCurrentWorkingDirectory().getChildFile (args[i]); };

        for (int i = 3; i < args.size(); ++i)
        {
            if (args[i] == "--block" && i + 1 < args.size())
                blockSize = args[++i].getIntValue();
            else if (args[i] == "--state-in" && i + 1 < args.size())
                stateIn = fileArgument (++i);
            else if (args[i] == "--preset" && i + 1 < args.size())
                preset = fileArgument (++i);
            else if (args[i] == "--state-out" && i + 1 < args.size())
                stateOut = fileArgument (++i);
            else if (args[i] == "--param" && i + 1 < args.size() && args[i + 1].contains ("="))
            {
                params.set (args[i + 1].upToFirstOccurrenceOf ("=", false, false), args[i + 1].fromFirstOccurrenceOf ("=", false, false));
                ++i;
            }
            else
                return fail ("unknown argument: " + args[i]);
        }

        if (blockSize < 1)
            return fail ("the block size must be at least 1");

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (inFile.createInputStream().release(), true));
        if (reader == nullptr)
            return fail ("cannot read " + inFile.getFullPathName());

        const int channels = (int) reader->numChannels;
        const int frames = (int) reader->lengthInSamples;
        juce::AudioBuffer<float> signal (channels, frames);
        reader->read (&signal, 0, frames, 0, true, true);

        auto instance = korvel::host::load (reader->sampleRate, blockSize);
        if (instance == nullptr)
            return fail ("cannot load the plug-in");
        if (! korvel::host::prepare (*instance, channels, reader->sampleRate, blockSize))
            return fail ("the plug-in refused " + juce::String (channels) + " channels");

        if (stateIn != juce::File())
        {
            juce::MemoryBlock state;
            if (! stateIn.loadFileAsData (state) || state.isEmpty())
                return fail ("cannot read " + stateIn.getFullPathName());
            instance->setStateInformation (state.getData(), (int) state.getSize());
        }

        if (preset != juce::File())
        {
            juce::MemoryBlock data;
            PresetLoader loader (data);
            if (preset.loadFileAsData (data))
                instance->getExtensions (loader);
            if (! loader.loaded)
                return fail ("the plug-in did not take the preset " + preset.getFullPathName());
        }

        for (auto& key : params.getAllKeys())
        {
            auto* p = korvel::host::findParameter (*instance, key);
            if (p == nullptr)
                return fail ("no parameter " + key);
            p->setValueNotifyingHost (params[key].getFloatValue());
        }

        if (stateOut != juce::File())
        {
            juce::MemoryBlock state;
            instance->getStateInformation (state);
            if (! stateOut.replaceWithData (state.getData(), state.getSize()))
                return fail ("cannot write " + stateOut.getFullPathName());
        }

        korvel::host::processInBlocks (*instance, signal, { blockSize });
        instance->releaseResources();

        if (! writeFloatWav (outFile, signal, reader->sampleRate))
            return fail ("cannot write " + outFile.getFullPathName());
        return 0;
    }
}

int main (int argc, char** argv)
{
    // Editors opened by the tests ask a closed loopback port, never the real update server.
    korvel::testing::setEnvironmentDefault ("KORVEL_UPDATE_SERVER", "https://127.0.0.1:1");

    juce::ScopedJuceInitialiser_GUI juce;
    korvel::testing::tolerateWindowSystemErrors();

    if (argc > 1 && std::string (argv[1]) == "--process")
        return processFile (juce::StringArray (argv + 1, argc - 1));

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
