#pragma once

#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// A processor prepared the way a host prepares it: layout, rate and block size, then
// prepareToPlay. Parameters are set through the host's path (normalised, notifying).
namespace korvel::testing
{
    struct ProcessorHarness
    {
        explicit ProcessorHarness (int channels = 2, double sampleRate = 48000.0, int blockSize = 512)
        {
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            processor->setBusesLayout (layout);
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
        }

        juce::AudioProcessorParameter& param (int index) { return *processor->getParameters()[index]; }

        void set (int index, float normalised) { param (index).setValueNotifyingHost (normalised); }

        void process (juce::AudioBuffer<float>& buffer)
        {
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        }

        std::unique_ptr<KorvelAudioProcessor> processor = std::make_unique<KorvelAudioProcessor>();
    };

    // A buffer of a sine at a given peak on every channel.
    inline juce::AudioBuffer<float> sineBlock (int channels, int frames, float peak, double freq = 997.0,
                                               double sampleRate = 48000.0, int offset = 0)
    {
        juce::AudioBuffer<float> b (channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                b.setSample (ch, i, peak * (float) std::sin (6.283185307179586 * freq * (i + offset) / sampleRate + ch));
        return b;
    }
}
