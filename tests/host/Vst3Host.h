#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads Korvel.vst3 through JUCE's VST3 hosting, as a DAW does, and drives it.
namespace korvel::host
{
    // The bundle under test: $KORVEL_VST3 when set, else the one in the build tree.
    juce::File bundleUnderTest();

    juce::PluginDescription describe (const juce::File& bundle);

    // A fresh instance, or a test failure with the loader's message.
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512);

    // The VST3 parameter ID that JUCE's wrapper derives from one of our parameter IDs.
    juce::String vst3IdFor (const juce::String& parameterId);

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, const juce::String& parameterId);

    // Sets the layout (true when accepted) and prepares for playing.
    bool prepare (juce::AudioPluginInstance&, int channels, double sampleRate, int maxBlock);

    // Processes a whole signal in place, block by block with the sizes given (cycled).
    void processInBlocks (juce::AudioPluginInstance&, juce::AudioBuffer<float>& signal, const std::vector<int>& blockSizes);
}
