/*
 * Runs the plug-in through the VST3 host helpers and checks its audio. The output must be
 * independent of block schedule at three sample rates, must stay under full scale, must make a
 * quiet mono track louder, and must be bit-exact under host bypass. Each test loads a fresh
 * instance, prepares it for a channel count, rate and maximum block size, sets parameters by id,
 * and then processes the buffer in place through processInBlocks.
 */
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel::host;

namespace
{
    // A loud, dense stereo signal well past full scale, so every stage works hard.
    juce::AudioBuffer<float> loudSignal (int frames, double fs)
    {
        // The signal is deterministic because the Random is seeded with 7. Left is an 80 Hz tone
        // at amplitude 1.6 under an envelope that restarts every 0.125 s, plus noise. Right is a
        // 3100 Hz tone at 1.4 plus noise shaped by the same envelope.
        juce::AudioBuffer<float> b (2, frames);
        juce::Random random (7);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / fs;
            const double beat = std::exp (-std::fmod (t, 0.125) * 40.0);
            b.setSample (0, i, (float) (1.6 * std::sin (6.283185307179586 * 80.0 * t) * beat + 0.6 * (random.nextFloat() - 0.5)));
            b.setSample (1, i, (float) (1.4 * std::sin (6.283185307179586 * 3100.0 * t) + 0.8 * beat * (random.nextFloat() - 0.5)));
        }
        return b;
    }
}

TEST (Vst3Host, BlockSizesAndRatesGiveTheSameSafeOutputAsOneBigBlock)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        // 0.75 s gives 33075, 36000 and 72000 frames at the three rates.
        const int frames = (int) (fs * 0.75);
        const auto input = loudSignal (frames, fs);

        // The reference instance is prepared with the whole length as its maximum block and
        // processes everything in one call.
        auto whole = load (fs, frames);
        ASSERT_NE (whole, nullptr);
        ASSERT_TRUE (prepare (*whole, 2, fs, frames));
        findParameter (*whole, "dbMaximize")->setValueNotifyingHost (0.8f);
        auto expected = input;
        processInBlocks (*whole, expected, { frames });

        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < frames; ++i)
            {
                ASSERT_TRUE (std::isfinite (expected.getSample (ch, i)));
                peak = std::max (peak, std::abs (expected.getSample (ch, i)));
            }
        // A peak in the range (0.9, 1.0] shows that the ceiling holds and that the output is not
        // just attenuated.
        EXPECT_LE (peak, 1.0f) << fs;
        EXPECT_GT (peak, 0.9f) << fs;

        const std::vector<std::vector<int>> schedules { { 1 }, { 64 }, { 512 }, { 4096 }, { 17, 512, 1, 300, 4096, 64, 999 } };
        for (const auto& schedule : schedules)
        {
            // Each schedule gets its own instance, prepared with the largest block size the
            // schedule uses.
            const int maxBlock = *std::max_element (schedule.begin(), schedule.end());
            auto plugin = load (fs, maxBlock);
            ASSERT_NE (plugin, nullptr);
            ASSERT_TRUE (prepare (*plugin, 2, fs, maxBlock));
            findParameter (*plugin, "dbMaximize")->setValueNotifyingHost (0.8f);
            auto got = input;
            processInBlocks (*plugin, got, schedule);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < frames; ++i)
                    ASSERT_EQ (got.getSample (ch, i), expected.getSample (ch, i))
                        << "rate " << fs << ", first block " << schedule[0] << ", channel " << ch << ", frame " << i;
        }
    }
}

TEST (Vst3Host, MonoTrackIsMaximizedToo)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, 1, 48000.0, 512));
    findParameter (*plugin, "dbMaximize")->setValueNotifyingHost (0.5f);

    juce::AudioBuffer<float> signal (1, 48000);
    for (int i = 0; i < 48000; ++i)
        signal.setSample (0, i, 0.05f * (float) std::sin (6.283185307179586 * 440.0 * i / 48000.0));
    processInBlocks (*plugin, signal, { 512 });

    // Only the second half is measured, frames 24000 to 47999, leaving out the start.
    const float peak = signal.getMagnitude (0, 24000, 24000);
    // +10 dB is about 3.16×, so a 0.05 sine must peak above 0.15.
    EXPECT_GT (peak, 0.05f * 3.0f) << "+10 dB of maximize must make it louder";
    EXPECT_LE (peak, 1.0f);
}

TEST (Vst3Host, HostBypassPassesTheSignalUntouched)
{
    auto plugin = load (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, 2, 48000.0, 512));
    findParameter (*plugin, "dbMaximize")->setValueNotifyingHost (1.0f);
    // Maximize is set to its highest value so that any processing that leaked through bypass would
    // show as a difference.
    auto* enable = findParameter (*plugin, "dbEnable");
    enable->setValueNotifyingHost (0.0f);

    const auto input = loudSignal (4096, 48000.0);
    auto got = input;
    processInBlocks (*plugin, got, { 512 });
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (got.getSample (ch, i), input.getSample (ch, i));
}
