#include "Parameters.h"
#include "dsp/GainMath.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

// Counts the allocations of the running test; the rest of the program allocates as usual.
namespace
{
    std::atomic<bool> countingAllocations { false };
    std::atomic<long> allocations { 0 };
}

void* operator new (std::size_t size)
{
    if (countingAllocations)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
    using korvel::testing::ProcessorHarness;
    namespace params = korvel::params;

    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    // A processor whose engine runs on the given kernel, prepared for blocks of preparedBlock.
    ProcessorHarness harnessOn (const korvel::dsp::EngineKernel& kernel, int channels, double fs, int preparedBlock)
    {
        ProcessorHarness h (channels, fs, preparedBlock);
        h.processor->dsp = std::make_unique<CDSP> (params::engineScales(), kernel);
        h.processor->prepareToPlay (fs, preparedBlock);
        return h;
    }

    // Two sines and a kick-like burst per channel, loud enough to drive every stage.
    juce::AudioBuffer<double> programme (int channels, int frames, double fs)
    {
        juce::AudioBuffer<double> b (channels, frames);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                const double t = i / fs;
                const double kick = std::exp (-std::fmod (t, 0.1) * 40.0) * std::sin (6.283185307179586 * 60.0 * t);
                b.setSample (ch, i, 0.5 * std::sin (6.283185307179586 * (220.0 + 110.0 * ch) * t)
                                        + 0.3 * std::sin (6.283185307179586 * 3100.0 * t + ch) + 0.4 * kick);
            }
        return b;
    }
}

// The processor hands each block to the engine at once, and a host gets back exactly what the
// engine gives frame by frame with the values the parameters had: on every kernel the
// processor can pick, in stereo and mono, for blocks of any size, longer than prepared included,
// with the settings changed between blocks.
TEST (ProcessorBlocks, SoundExactlyLikeTheEngineFrameByFrame)
{
    const double fs = 48000.0;
    const int sizes[] = { 256, 1, 1000, 33, 7, 512, 2, 300 };

    for (const auto* kernel : korvel::dsp::runnableKernels())
        for (const int channels : { 2, 1 })
        {
            SCOPED_TRACE (std::string (kernel->name) + (channels == 2 ? " stereo" : " mono"));
            auto h = harnessOn (*kernel, channels, fs, 256);
            CDSP reference (params::engineScales(), *kernel);
            reference.prepare (fs);

            const int total = 4 * 48000 / 10;
            const auto input = programme (channels, total, fs);
            auto& p = *h.processor;
            int pos = 0;
            for (int k = 0; pos < total; ++k)
            {
                h.set (params::maximize, k % 3 == 0 ? 0.9f : 0.6f);
                h.set (params::channelMode, k % 4 == 1 ? 1.0f : 0.0f);
                h.set (params::safeMode, k % 5 == 2 ? 1.0f : 0.0f);
                h.set (params::monitor, k % 7 == 3 ? 1.0f : 0.0f);
                h.set (params::release, (float) (k % 10) / 10.0f);

                const int len = std::min (sizes[k % 8], total - pos);
                juce::AudioBuffer<double> block (channels, len);
                for (int ch = 0; ch < channels; ++ch)
                    block.copyFrom (ch, 0, input, ch, pos, len);

                CDSP::FrameSettings settings {};
                settings.input = p.inputParam->get();
                settings.output = p.outputParam->get();
                settings.maximize = p.maximizeParam->get();
                settings.release = p.releaseParam->get();
                settings.softknee = p.softkneeParam->get();
                settings.softclip = p.softclipParam->get();
                settings.chLink = p.chLinkParam->get();
                settings.msMode = p.channelModeParam->get();
                settings.monitor = p.monitorParam->get();
                settings.safe = p.safeModeParam->get();

                std::vector<double> wantL ((size_t) len), wantR ((size_t) len);
                for (int i = 0; i < len; ++i)
                {
                    // Inputs below the silence floor reach the engine as zeros.
                    const double l = korvel::gain::flushTiny (block.getSample (0, i));
                    const double r = channels == 2 ? korvel::gain::flushTiny (block.getSample (1, i)) : l;
                    reference.processBlock (&l, &r, &wantL[(size_t) i], channels == 2 ? &wantR[(size_t) i] : nullptr, 1, fs,
                                            &settings, channels == 1);
                }

                juce::MidiBuffer midi;
                p.processBlock (block, midi);
                for (int i = 0; i < len; ++i)
                {
                    ASSERT_TRUE (sameBits (block.getSample (0, i), wantL[(size_t) i])) << "frame " << pos + i;
                    if (channels == 2)
                    {
                        ASSERT_TRUE (sameBits (block.getSample (1, i), wantR[(size_t) i])) << "frame " << pos + i;
                    }
                }
                pos += len;
            }
        }
}

// The parameters are read once per sample while the block is taken in, into storage made when
// the processor was prepared: a block longer than the host announced goes through in pieces, and
// the audio thread allocates nothing.
TEST (ProcessorBlocks, ALongerBlockThanPreparedAllocatesNothing)
{
    ProcessorHarness h (2, 48000.0, 64);
    h.set (params::maximize, 0.8f);
    auto block = programme (2, 1000, 48000.0);
    juce::MidiBuffer midi;

    allocations = 0;
    countingAllocations = true;
    h.processor->processBlock (block, midi);
    countingAllocations = false;

    EXPECT_EQ (allocations.load(), 0);
    EXPECT_GT (block.getMagnitude (0, 0, 1000), 0.1);
}

// A float block goes to the engine through the double-precision buffer a piece of the prepared
// size at a time: of any length, it sounds and meters exactly like the same samples through the
// double path, and allocates nothing, however much longer than announced it is.
TEST (ProcessorBlocks, FloatBlocksOfAnyLengthMatchTheDoublePathWithoutAllocating)
{
    const double fs = 48000.0;
    for (const int channels : { 2, 1 })
        for (const int frames : { 1, 63, 64, 65, 1000, 4103 })
        {
            SCOPED_TRACE (std::to_string (channels) + " channels, " + std::to_string (frames) + " frames");
            ProcessorHarness floats (channels, fs, 64), doubles (channels, fs, 64);
            for (auto* h : { &floats, &doubles })
                h->set (params::maximize, 0.8f);

            const auto input = programme (channels, frames, fs);
            juce::AudioBuffer<float> floatBlock (channels, frames);
            floatBlock.makeCopyOf (input);
            juce::AudioBuffer<double> doubleBlock;
            doubleBlock.makeCopyOf (floatBlock);
            juce::MidiBuffer midi;

            allocations = 0;
            countingAllocations = true;
            floats.processor->processBlock (floatBlock, midi);
            countingAllocations = false;
            doubles.processor->processBlock (doubleBlock, midi);

            EXPECT_EQ (allocations.load(), 0);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ (floatBlock.getSample (ch, i), (float) doubleBlock.getSample (ch, i)) << "channel " << ch << ", frame " << i;

            auto& f = *floats.processor;
            auto& d = *doubles.processor;
            EXPECT_EQ (f.inputPeakL.load(), d.inputPeakL.load());
            EXPECT_EQ (f.inputPeakR.load(), d.inputPeakR.load());
            EXPECT_EQ (f.outputPeakL.load(), d.outputPeakL.load());
            EXPECT_EQ (f.outputPeakR.load(), d.outputPeakR.load());
            EXPECT_EQ (f.grHoldDb.load(), d.grHoldDb.load());
            if (frames > 1)   // the programme starts from silence
            {
                EXPECT_GT (f.outputPeakL.load(), 0.1);
            }
        }
}
