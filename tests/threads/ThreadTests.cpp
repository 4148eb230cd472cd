#include "Parameters.h"
#include "Player.h"
#include "PluginEditor.h"
#include "SongResampler.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

// One thread processes audio, as a host's audio thread does, while another automates every
// parameter, reads the meters, resets the holds, saves and restores the state, and runs the
// open editor's timer and paint (whose update check answers from a thread of its own), as the
// host's message thread does. Run under ThreadSanitizer this proves the shared values
// race-free; in any build the output must stay finite.
TEST (Threads, AutomationMetersAndStateCallsDuringProcessing)
{
    korvel::testing::ProcessorHarness h (2, 48000.0, 256);
    auto& p = *h.processor;
    std::atomic<bool> done { false };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&] {
        juce::MidiBuffer midi;
        for (int block = 0; block < 400; ++block)
        {
            auto buffer = korvel::testing::sineBlock (2, 256, 0.8f, 220.0, 48000.0, block * 256);
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (ch, i)))
                        allFinite = false;
        }
        done = true;
    });

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    auto& face = dynamic_cast<KorvelAudioProcessorEditor&> (*editor);

    juce::Random random (42);
    long meterSum = 0;
    for (int round = 0; ! done; ++round)
    {
        if (round % 8 == 0)
        {
            face.timerCallback();
            face.createComponentSnapshot (face.getLocalBounds());
        }

        const int index = random.nextInt (korvel::params::count);
        if (index != korvel::params::enable)
            p.getParameters()[index]->setValueNotifyingHost (random.nextFloat());

        meterSum += p.inputLedsL + p.inputLedsR + p.outputLedsL + p.outputLedsR + p.grLeds;
        meterSum += (long) (p.inputHoldDb + p.outputHoldDb + p.grHoldDb);
        if (random.nextInt (10) == 0)
        {
            p.inputHold = 0.0;
            p.outputHold = 0.0;
            p.grHold = 1.0;
        }

        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.setStateInformation (state.getData(), (int) state.getSize());
    }
    audio.join();
    p.editorBeingDeleted (editor.get());
    editor.reset();

    EXPECT_TRUE (allFinite.load());
    EXPECT_GE (meterSum, 0) << "meters are counts and finite readouts";
}

// The app's player: one thread plays the song a block at a time, straight and through the
// resampler in turn, as the device's callback does, while another swaps songs (each new, so the
// one it replaces is freed), seeks, loops, pauses and stops, as the window does. Every song holds
// one value throughout, so a block read from a song already freed, or from two songs at once,
// shows as a value that is neither that song's nor silence.
TEST (Threads, SongPlayerSwapSeekLoopAndStopDuringPlayback)
{
    constexpr int block = 256;
    const auto songOf = [] (float value, int frames, double rate)
    {
        auto song = std::make_shared<korvel::app::Song>();
        song->info.channels = 1 + frames % 2;
        song->info.sampleRate = rate;
        song->info.frames = frames;
        song->samples.setSize (song->info.channels, frames);
        for (int ch = 0; ch < song->info.channels; ++ch)
            juce::FloatVectorOperations::fill (song->samples.getWritePointer (ch), value, frames);
        return song;
    };

    korvel::app::Player player;
    korvel::app::SongResampler resampler;
    resampler.prepare (block);
    std::atomic<bool> done { false }, clean { true };

    std::thread audio ([&] {
        std::vector<float> left (block), right (block);
        float* channels[] { left.data(), right.data() };
        for (int b = 0; b < 4000; ++b)
        {
            if (b % 2 == 0)
            {
                player.render (channels, 2, block);
                for (int i = 0; i < block; ++i)
                    if (left[(size_t) i] != right[(size_t) i] || (left[(size_t) i] != 0.0f && left[(size_t) i] != left.front() && left.front() != 0.0f))
                        clean = false;
            }
            else if (const double rate = player.songRate(); rate > 0.0)
            {
                resampler.render (player, rate / 48000.0, channels, 2, block);
                for (int i = 0; i < block; ++i)
                    if (! std::isfinite (left[(size_t) i]) || std::abs (left[(size_t) i]) > 2.0f)
                        clean = false;
            }
        }
        done = true;
    });

    juce::Random random (31);
    for (int round = 0; ! done; ++round)
    {
        switch (random.nextInt (7))
        {
            case 0: player.setSong (random.nextInt (5) == 0 ? nullptr
                                                             : songOf (0.1f + 0.1f * (float) random.nextInt (8), 100 + random.nextInt (3000),
                                                                       random.nextBool() ? 48000.0 : 44100.0));
                    break;
            case 1: player.seek (random.nextInt (4000) - 500); break;
            case 2: player.setLooping (random.nextBool()); break;
            case 3: player.play(); break;
            case 4: player.pause(); break;
            case 5: player.stop(); break;
            default: player.togglePlay(); break;
        }
        (void) player.position();
        (void) player.isPlaying();
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_TRUE (clean.load()) << "a block held a value of no single song";
}
