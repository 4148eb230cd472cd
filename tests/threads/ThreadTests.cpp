#include "Parameters.h"
#include "PluginEditor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <atomic>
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
