#include "RenderPass.h"

#include "Parameters.h"
#include "PluginProcessor.h"

namespace korvel::render
{
    std::unique_ptr<KorvelAudioProcessor> makeProcessor (const ProcessorSettings& settings, int channels,
                                                         double sampleRate, std::optional<float> maximizeOverride,
                                                         std::optional<float> outputOverride)
    {
        auto processor = std::make_unique<KorvelAudioProcessor>();

        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);

        if (! settings.state.empty())
            processor->setStateInformation (settings.state.data(), (int) settings.state.size());

        auto& params = processor->getParameters();
        for (const auto& a : settings.assignments)
            params[a.parameter]->setValueNotifyingHost (a.normalised);
        if (maximizeOverride)
            params[params::maximize]->setValueNotifyingHost (*maximizeOverride);
        if (outputOverride)
            params[params::output]->setValueNotifyingHost (*outputOverride);

        processor->setRateAndBufferSizeDetails (sampleRate, settings.blockSize);
        processor->prepareToPlay (sampleRate, settings.blockSize);
        return processor;
    }

    std::vector<float> parameterValues (const KorvelAudioProcessor& processor)
    {
        // The plain values block processing reads, not the host's normalised view of them.
        std::vector<float> values;
        for (auto* p : processor.getParameters())
        {
            if (auto* knob = dynamic_cast<const juce::AudioParameterFloat*> (p))
                values.push_back (knob->get());
            else if (auto* toggle = dynamic_cast<const juce::AudioParameterBool*> (p))
                values.push_back (toggle->get() ? 1.0f : 0.0f);
        }
        return values;
    }

    Outcome renderPass (AudioFileReader& reader, KorvelAudioProcessor& processor, int blockSize, const PassSinks& sinks)
    {
        const int channels = reader.info().channels;
        if (! reader.rewind())
            return Outcome::failure ("cannot read the file from its start");

        std::vector<float> interleaved ((size_t) blockSize * (size_t) channels);
        std::vector<float> processed (interleaved.size());
        juce::AudioBuffer<float> block (channels, blockSize);
        juce::MidiBuffer midi;

        for (;;)
        {
            const int frames = reader.read (interleaved.data(), blockSize);
            if (frames <= 0)
                break;

            if (sinks.input != nullptr)
                sinks.input->add (interleaved.data(), (size_t) frames);

            for (int ch = 0; ch < channels; ++ch)
            {
                float* dst = block.getWritePointer (ch);
                for (int i = 0; i < frames; ++i)
                    dst[i] = interleaved[(size_t) (i * channels + ch)];
            }

            // The host hands over exactly the frames it has: a shorter last block.
            juce::AudioBuffer<float> hostBlock (block.getArrayOfWritePointers(), channels, frames);
            processor.processBlock (hostBlock, midi);

            for (int ch = 0; ch < channels; ++ch)
            {
                const float* src = hostBlock.getReadPointer (ch);
                for (int i = 0; i < frames; ++i)
                    processed[(size_t) (i * channels + ch)] = src[i];
            }

            if (sinks.writer != nullptr)
                if (auto written = sinks.writer->write (processed.data(), frames); written.failed())
                    return written;

            if (sinks.output != nullptr)
                sinks.output->add (processed.data(), (size_t) frames);

            if (sinks.gainReduction != nullptr)
                sinks.gainReduction->add (interleaved.data(), processed.data(), (size_t) frames);

            if (sinks.framesDone != nullptr)
                sinks.framesDone->fetch_add (frames, std::memory_order_relaxed);
        }

        return reader.readResult();
    }
}
