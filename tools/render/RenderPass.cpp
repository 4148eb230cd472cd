/*
 * Builds a processor set up as a host would set up the plug-in, reads back its plain parameter
 * values, and runs a file through it block by block. runPass is the loop both passes share: it
 * rewinds the reader, checks for cancellation, lets a producer fill a block of doubles, gives
 * those to the kept-output sink, rounds them to floats for the writer, and then feeds the meters
 * through Measuring. renderPass's producer sends each block through the processor's
 * double-precision path. replayPass's producer reads the kept render back and scales it by an
 * output gain instead. Measuring either meters each block on the caller's thread or queues copies
 * for a worker, and finish must run before the pass returns so that every block has been metered.
 */
#include "RenderPass.h"

#include "Parameters.h"
#include "PluginProcessor.h"
#include "dsp/GainMath.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

namespace korvel::render
{
    namespace
    {
        // Hands each block, as read and as written, to the pass's meters. Aside, the meters run
        // on a thread of their own, a few blocks behind the processor; they see the same blocks
        // in the same order either way.
        class Measuring
        {
        public:
            Measuring (const PassSinks& s, int channels) : sinks (s), channelCount (channels)
            {
                // The worker starts only when measuring aside is asked for and at least one meter
                // exists; otherwise add meters each block directly on the caller's thread.
                if (sinks.measureAside && (sinks.input != nullptr || sinks.output != nullptr || sinks.gainReduction != nullptr))
                    worker = std::thread ([this] { drain(); });
            }

            // An early return from the pass, on cancellation or a failed write, still joins the
            // worker here. The worker's lambda captures this, so it must not outlive the object.
            ~Measuring() { finish(); }

            void add (const float* in, const float* out, size_t frames)
            {
                if (! worker.joinable())
                    return measure (in, out, frames);

                // Copies are needed because the caller reuses its buffers for the next block. Each
                // vector holds frames times channelCount floats, so a stereo block of 512 frames
                // gives 1024 per vector.
                Block block { std::vector<float> (in, in + frames * (size_t) channelCount),
                              std::vector<float> (out, out + frames * (size_t) channelCount), frames };
                std::unique_lock lock (mutex);
                // This is back-pressure: once 64 blocks are waiting, the processing thread blocks
                // here until the worker takes one, which caps the memory a slow meter can claim.
                roomLeft.wait (lock, [this] { return queue.size() < maxQueued; });
                queue.push_back (std::move (block));
                blockReady.notify_one();
            }

            // Returns when every block has been measured.
            void finish()
            {
                // A second call, such as the destructor's after an explicit finish, does nothing,
                // because join leaves the thread not joinable.
                if (! worker.joinable())
                    return;
                {
                    std::lock_guard lock (mutex);
                    // done is set under the lock so that the worker's wait predicate cannot miss
                    // it.
                    done = true;
                }
                blockReady.notify_one();
                worker.join();
            }

        private:
            struct Block
            {
                std::vector<float> in, out;
                size_t frames;
            };

            void measure (const float* in, const float* out, size_t frames)
            {
                if (sinks.input != nullptr)
                    sinks.input->add (in, frames);
                if (sinks.output != nullptr)
                    sinks.output->add (out, frames);
                // The gain-reduction meter compares each block as read with the same block as
                // processed, so it gets both.
                if (sinks.gainReduction != nullptr)
                    sinks.gainReduction->add (in, out, frames);
            }

            void drain()
            {
                for (;;)
                {
                    std::unique_lock lock (mutex);
                    // The worker wakes for a new block or for done, and returns only when done is
                    // set and the queue is empty, so blocks queued before finish are still
                    // metered.
                    blockReady.wait (lock, [this] { return ! queue.empty() || done; });
                    if (queue.empty())
                        return;
                    auto block = std::move (queue.front());
                    queue.pop_front();
                    // Unlocking before metering lets add keep queuing while this block is metered,
                    // and the notify frees an add that is waiting for room.
                    lock.unlock();
                    roomLeft.notify_one();
                    measure (block.in.data(), block.out.data(), block.frames);
                }
            }

            static constexpr size_t maxQueued = 64;

            // This is a reference, so the PassSinks must outlive the Measuring object.
            const PassSinks& sinks;
            const int channelCount;
            std::mutex mutex;
            std::condition_variable blockReady, roomLeft;
            std::deque<Block> queue;
            bool done = false;
            std::thread worker;
        };
    }

    // The order matters: layout first, then the saved state, then the assignments in order so a
    // later one overrides an earlier one for the same parameter, then the overrides, and
    // preparation last.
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

        // With an empty state block the processor keeps its own defaults before the assignments
        // are applied.
        if (! settings.state.empty())
            processor->setStateInformation (settings.state.data(), (int) settings.state.size());

        auto& params = processor->getParameters();
        // a.parameter is used directly as an index into getParameters, so it must be in host
        // order.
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
        // Only float and bool parameters add an entry; any other kind is skipped.
        for (auto* p : processor.getParameters())
        {
            if (auto* knob = dynamic_cast<const juce::AudioParameterFloat*> (p))
                values.push_back (knob->get());
            else if (auto* toggle = dynamic_cast<const juce::AudioParameterBool*> (p))
                values.push_back (toggle->get() ? 1.0f : 0.0f);
        }
        return values;
    }

    namespace
    {
        // Reads the file from its start in blocks; produce (input, output, frames) turns each
        // block as read (interleaved floats) into the processed block (interleaved doubles),
        // which the sinks then get.
        template <typename Produce>
        Outcome runPass (AudioFileReader& reader, int blockSize, const PassSinks& sinks, Produce&& produce)
        {
            const int channels = reader.info().channels;
            // The same reader serves several passes, such as search renders and then the final
            // one, so each pass starts from frame zero.
            if (! reader.rewind())
                return Outcome::failure ("cannot read the file from its start");

            // The buffers are sized once for a full block, and a shorter last block uses only
            // their front.
            std::vector<float> interleaved ((size_t) blockSize * (size_t) channels);
            std::vector<double> exact (interleaved.size());
            std::vector<float> processed (interleaved.size());
            Measuring measuring (sinks, channels);

            for (;;)
            {
                // Cancellation is checked once per block, so a pass stops within one block of the
                // flag turning true.
                if (sinks.cancel != nullptr && sinks.cancel->load (std::memory_order_relaxed))
                    return Outcome::failure (cancelledReason);

                const int frames = reader.read (interleaved.data(), blockSize);
                // A read of zero or fewer frames ends the loop; readResult at the end tells a
                // clean end from a failed read.
                if (frames <= 0)
                    break;

                const size_t samples = (size_t) frames * (size_t) channels;
                if (auto made = produce (interleaved.data(), exact.data(), frames); made.failed())
                    return made;
                if (sinks.keep != nullptr)
                    sinks.keep->add (exact.data(), samples);
                // Only the samples this block filled are rounded; the doubles were already handed
                // to keep before this rounding.
                std::transform (exact.begin(), exact.begin() + (ptrdiff_t) samples, processed.begin(), [] (double x) { return (float) x; });

                if (sinks.writer != nullptr)
                    if (auto written = sinks.writer->write (processed.data(), frames); written.failed())
                        return written;

                // The output meter sees the floats as written, not the doubles.
                measuring.add (interleaved.data(), processed.data(), (size_t) frames);

                if (sinks.framesDone != nullptr)
                    sinks.framesDone->fetch_add (frames, std::memory_order_relaxed);
            }

            // Metering must end before the caller reads its meters, and before a possible read
            // error is returned.
            measuring.finish();
            return reader.readResult();
        }
    }

    // Each block is deinterleaved into planar channels: for stereo, frame i of channel ch comes
    // from in[i * 2 + ch]. It is processed in place, then interleaved back into out.
    Outcome renderPass (AudioFileReader& reader, KorvelAudioProcessor& processor, int blockSize, const PassSinks& sinks)
    {
        // The processor's double-precision path: the same samples its single-precision one
        // rounds to floats at the end, and the kept render needs them before that rounding.
        const int channels = reader.info().channels;
        juce::AudioBuffer<double> block (channels, blockSize);
        juce::MidiBuffer midi;
        return runPass (reader, blockSize, sinks, [&] (const float* in, double* out, int frames)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                double* dst = block.getWritePointer (ch);
                for (int i = 0; i < frames; ++i)
                    dst[i] = in[(size_t) (i * channels + ch)];
            }

            // The host hands over exactly the frames it has: a shorter last block.
            juce::AudioBuffer<double> hostBlock (block.getArrayOfWritePointers(), channels, frames);
            // hostBlock shares block's channel memory, so the processor writes its result straight
            // into block.
            processor.processBlock (hostBlock, midi);

            for (int ch = 0; ch < channels; ++ch)
            {
                const double* src = hostBlock.getReadPointer (ch);
                for (int i = 0; i < frames; ++i)
                    out[(size_t) (i * channels + ch)] = src[i];
            }
            return Outcome();
        });
    }

    Outcome replayPass (AudioFileReader& reader, KeptOutput& kept, double outputGain, int blockSize, const PassSinks& sinks)
    {
        // The kept render is rewound alongside the reader's rewind in runPass, so replayed sample
        // n lines up with input frame n.
        if (! kept.rewind())
            return Outcome::failure (keptUnreadable);
        const int channels = reader.info().channels;
        // The block as read is ignored here; the reader only sets the frame counts and feeds the
        // input meter.
        return runPass (reader, blockSize, sinks, [&] (const float*, double* out, int frames)
        {
            const size_t samples = (size_t) frames * (size_t) channels;
            if (! kept.read (out, samples))
                return Outcome::failure (keptUnreadable);
            for (size_t i = 0; i < samples; ++i)
                out[i] = korvel::gain::flushTiny (out[i] * outputGain);
            return Outcome();
        });
    }
}
