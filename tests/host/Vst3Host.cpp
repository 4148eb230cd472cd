/*
 * Finds the bundle under test, loads it through JUCE's VST3 hosting and drives it: load scans the
 * bundle and instantiates its first class, findParameter maps our IDs onto hosted parameters,
 * prepare sets a mono or stereo layout, and processInBlocks runs a buffer through in place.
 * Callers load, then prepare, then process.
 */
#include "Vst3Host.h"

namespace korvel::host
{
    juce::File bundleUnderTest()
    {
        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KORVEL_VST3", {});
        if (fromEnvironment.isNotEmpty())
            return juce::File (fromEnvironment);

        return juce::File (KORVEL_BUILT_BUNDLE);
    }

    juce::PluginDescription describe (const juce::File& bundle)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundle.getFullPathName());
        // An empty description when the scan finds nothing, so createInstanceFromDescription fails
        // and load prints the loader's error.
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate, int blockSize)
    {
        juce::VST3PluginFormat format;
        const auto description = describe (bundleUnderTest());
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
        if (instance == nullptr)
            std::fprintf (stderr, "could not load %s: %s\n", bundleUnderTest().getFullPathName().toRawUTF8(), error.toRawUTF8());
        return instance;
    }

    juce::String vst3IdFor (const juce::String& parameterId)
    {
        // Clearing the sign bit keeps the number non-negative: a hash of -5 becomes 2147483643.
        return juce::String (parameterId.hashCode() & 0x7fffffff);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& parameterId)
    {
        const auto wanted = vst3IdFor (parameterId);
        // Only hosted parameters carry an ID; the first match wins, and nullptr means none.
        for (auto* p : instance.getParameters())
            if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
                if (withId->getParameterID() == wanted)
                    return p;
        return nullptr;
    }

    bool prepare (juce::AudioPluginInstance& instance, int channels, double sampleRate, int maxBlock)
    {
        // Any count other than 1 asks for stereo.
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        // The layout changes while resources are released; prepareToPlay runs whatever the answer,
        // and the caller judges by the returned flag.
        instance.releaseResources();
        const bool accepted = instance.setBusesLayout (layout);
        instance.prepareToPlay (sampleRate, maxBlock);
        return accepted;
    }

    void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& signal, const std::vector<int>& blockSizes)
    {
        juce::MidiBuffer midi;
        const int total = signal.getNumSamples();
        size_t next = 0;
        for (int pos = 0; pos < total;)
        {
            // Sizes cycle and the last block is cut short: {100, 30} over 250 samples gives 100,
            // 30, 100, 20.
            const int len = std::min (blockSizes[next++ % blockSizes.size()], total - pos);
            // This buffer refers to the signal's own memory from pos on, so the plug-in writes its
            // output straight into signal.
            juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), pos, len);
            instance.processBlock (view, midi);
            pos += len;
        }
    }
}
