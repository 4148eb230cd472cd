/*
 * Checks the processor's metering: the two static functions that turn a level or a gain-reduction
 * ratio into an LED count, the start values of the atomic peak, hold and LED fields, and how
 * processing blocks through ProcessorHarness moves them. Peaks and LED counts describe only the
 * last block processed. The hold fields keep their maximum across blocks until something writes
 * them directly. The tests depend on that split and on prepareToPlay leaving the holds alone. Each
 * test builds its own harness, so no meter state passes from one test to the next.
 */
#include "Parameters.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>

using korvel::testing::ProcessorHarness;

// Neighbouring cases bracket each step of the ladder: the lower value keeps the previous count and
// the next one reaches the new count, so a threshold moved by a rounding error fails here. The
// comparison at 1.0 is strict, since 1.0 stays at 9 and only 1.001 reaches 10. Zero, negative and
// NaN levels light nothing, and infinity gives the top count of 11.
TEST (Meters, LevelLadderIsStrictFromTheTopDown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double level; int leds; };
    const Case cases[] = {
        { 0.0, 0 }, { 9.99e-6, 0 }, { 1e-5, 1 }, { 0.00398, 2 }, { 0.0158, 2 }, { 0.01584, 3 },
        { 0.06309, 4 }, { 0.12589, 5 }, { 0.25118, 6 }, { 0.35481, 7 }, { 0.5, 7 }, { 0.50118, 8 },
        { 0.70794, 9 }, { 1.0, 9 }, { 1.001, 10 }, { 1.41252, 10 }, { 1.41253, 11 }, { 100.0, 11 },
        { inf, 11 }, { nan, 0 }, { -1.0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KorvelAudioProcessor::getNumOfLEDs (c.level), c.leds) << c.level;
}

TEST (Meters, GainReductionLadderIsStrictFromTheTopDown)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { double ratio; int leds; };
    const Case cases[] = {
        { 1.0, 0 }, { 1.0999, 0 }, { 1.1, 1 }, { 1.41253, 2 }, { 1.99526, 3 }, { 2.81838, 4 }, { 3.98107, 5 },
        { 5.62341, 6 }, { 7.94328, 7 }, { 11.22018, 8 }, { 15.84893, 9 }, { 22.38721, 10 }, { 31.62276, 10 },
        { 31.62277, 11 }, { 40.0, 11 }, { inf, 11 }, { nan, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (KorvelAudioProcessor::getNumOfLEDsGR (c.ratio), c.leds) << c.ratio;
}

// On a fresh processor with no block processed, the dB holds start at -99.9 rather than minus
// infinity. The ratio hold starts at 1, meaning no reduction, with 0 dB.
TEST (Meters, StartValues)
{
    KorvelAudioProcessor p;
    EXPECT_EQ (p.inputHoldDb.load(), -99.9);
    EXPECT_EQ (p.outputHoldDb.load(), -99.9);
    EXPECT_EQ (p.grHoldDb.load(), 0.0);
    EXPECT_EQ (p.grHold.load(), 1.0);
    EXPECT_EQ (p.inputHold.load(), 0.0);
    for (auto* leds : { &p.inputLedsL, &p.inputLedsR, &p.outputLedsL, &p.outputLedsR, &p.grLeds })
        EXPECT_EQ (leds->load(), 0);
    EXPECT_FALSE (p.maximizeReadoutInDb);
}

TEST (Meters, InputMeterReadsAfterTheInputGainAndHoldsItsPeak)
{
    ProcessorHarness h;
    h.set (korvel::params::input, 0.7f);   // -6 dB
    auto block = korvel::testing::sineBlock (2, 480, 0.5f, 100.0);
    const double peakL = block.getMagnitude (0, 0, 480);
    h.process (block);

    // Worked through: at input 0.7 the gain is exp((14 - 20) / 20 · ln10) = exp(-0.3 · ln10),
    // about 0.501, so a 0.5 peak meters near 0.25. The formula is repeated here so the comparison
    // can be exact.
    const double inputGain = std::exp ((20.0 * (double) h.processor->inputParam->get() - 20.0) / 20.0 * 2.302585092994046);
    EXPECT_DOUBLE_EQ (h.processor->inputPeakL.load(), peakL * inputGain);
    EXPECT_EQ (h.processor->inputLedsL.load(), KorvelAudioProcessor::getNumOfLEDs (peakL * inputGain));
    // The hold takes the louder of this block's two channel peaks, and its dB field is 20 · log10
    // of that same value.
    const double held = std::max (h.processor->inputPeakL.load(), h.processor->inputPeakR.load());
    EXPECT_EQ (h.processor->inputHold.load(), held);
    EXPECT_EQ (h.processor->inputHoldDb.load(), 20.0 * std::log10 (held));

    // A quieter block keeps the hold.
    const double hold = h.processor->inputHold;
    // A 0.01 sine stays well below the held peak, so the hold must not fall, while the LEDs, which
    // follow only the current block, drop.
    auto quiet = korvel::testing::sineBlock (2, 480, 0.01f);
    h.process (quiet);
    EXPECT_EQ (h.processor->inputHold.load(), hold);
    EXPECT_LT (h.processor->inputLedsL.load(), KorvelAudioProcessor::getNumOfLEDs (peakL * inputGain));
}

TEST (Meters, AnEmptyBlockZeroesPeaksAndLedsButKeepsHolds)
{
    ProcessorHarness h;
    h.set (korvel::params::maximize, 1.0f);
    auto loud = korvel::testing::sineBlock (2, 512, 0.9f);
    h.process (loud);
    // Guards that the loud block really caused gain reduction, so the holds compared below are not
    // just start values.
    ASSERT_GT (h.processor->grLeds.load(), 0);
    const double holds[] = { h.processor->inputHold, h.processor->outputHold, h.processor->grHold,
                             h.processor->inputHoldDb, h.processor->outputHoldDb, h.processor->grHoldDb };

    // A zero-length block still updates the meters. It clears every peak and LED count, while all
    // six holds stay exactly as the loud block left them.
    juce::AudioBuffer<float> empty (2, 0);
    h.process (empty);
    for (auto* v : { &h.processor->inputPeakL, &h.processor->inputPeakR, &h.processor->outputPeakL, &h.processor->outputPeakR })
        EXPECT_EQ (v->load(), 0.0);
    for (auto* leds : { &h.processor->inputLedsL, &h.processor->inputLedsR, &h.processor->outputLedsL,
                        &h.processor->outputLedsR, &h.processor->grLeds })
        EXPECT_EQ (leds->load(), 0);
    const double after[] = { h.processor->inputHold, h.processor->outputHold, h.processor->grHold,
                             h.processor->inputHoldDb, h.processor->outputHoldDb, h.processor->grHoldDb };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (after[i], holds[i]) << i;
}

TEST (Meters, MonoProcessesChannelZeroOnly)
{
    ProcessorHarness h (1);
    h.set (korvel::params::maximize, 0.5f);
    auto block = korvel::testing::sineBlock (1, 512, 0.5f);
    h.process (block);
    EXPECT_GT (h.processor->inputLedsL.load(), 0);
    EXPECT_GT (h.processor->outputLedsL.load(), 0);
    // In mono only the left-channel fields move; the right ones stay at zero instead of copying
    // the left.
    EXPECT_EQ (h.processor->inputPeakR.load(), 0.0);
    EXPECT_EQ (h.processor->outputPeakR.load(), 0.0);
    EXPECT_EQ (h.processor->inputLedsR.load(), 0);
    EXPECT_EQ (h.processor->outputLedsR.load(), 0);
}

TEST (Meters, MonitorScalesTheOutputLedsButNotTheHeldReadout)
{
    ProcessorHarness h;
    h.set (korvel::params::maximize, 1.0f);
    h.set (korvel::params::monitor, 1.0f);
    auto block = korvel::testing::sineBlock (2, 2048, 0.05f, 300.0);
    h.process (block);

    // The peak is measured on the processed block itself, so the output meter reports what the
    // host receives. With monitor on, the LEDs follow ten times that peak, while the held dB
    // readout uses the unscaled peaks.
    const double delivered = block.getMagnitude (0, 0, 2048);
    EXPECT_NEAR (h.processor->outputPeakL.load(), delivered, 1e-6);
    EXPECT_EQ (h.processor->outputLedsL.load(), KorvelAudioProcessor::getNumOfLEDs (h.processor->outputPeakL * 10.0));
    EXPECT_NEAR (h.processor->outputHoldDb.load(),
                 20.0 * std::log10 (std::max (h.processor->outputPeakL.load(), h.processor->outputPeakR.load())), 1e-9);
}

TEST (Meters, GainReductionHoldRisesAndResetsToOne)
{
    ProcessorHarness h;
    h.set (korvel::params::maximize, 1.0f);
    auto loud = korvel::testing::sineBlock (2, 2048, 0.9f);
    h.process (loud);
    // The hold is a ratio above 1: a 0.9 sine at full maximize must give more than 2, and grHoldDb
    // is its 20 · log10.
    const double ratio = h.processor->grHold;
    EXPECT_GT (ratio, 2.0);
    EXPECT_NEAR (h.processor->grHoldDb.load(), 20.0 * std::log10 (ratio), 1e-12);
    EXPECT_GT (h.processor->grLeds.load(), 0);

    // Once the limiter has recovered, a reset from the editor followed by a block without
    // reduction leaves the hold at 1; the next block with reduction raises it again.
    h.set (korvel::params::maximize, 0.0f);
    auto quiet = korvel::testing::sineBlock (2, 2048, 0.001f);
    for (int i = 0; i < 70; ++i)
        h.process (quiet);
    // The direct write is what the processor sees from the editor's reset. The quiet block that
    // follows has ratio 1, so the hold stays at 1 and 0 dB.
    h.processor->grHold = 1.0;
    h.process (quiet);
    EXPECT_EQ (h.processor->grHold.load(), 1.0);
    EXPECT_EQ (h.processor->grHoldDb.load(), 0.0);

    h.set (korvel::params::maximize, 1.0f);
    auto loudAgain = korvel::testing::sineBlock (2, 2048, 0.9f);
    h.process (loudAgain);
    EXPECT_GT (h.processor->grHold.load(), 2.0);

    // Silence is 0 / 0: no LEDs, the hold stays.
    h.processor->grHold = 3.0;
    // Forty cleared blocks: with input and output both zero no ratio can be formed, so the 3.0
    // written above must survive rather than be replaced.
    for (int i = 0; i < 40; ++i)
    {
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        h.process (silence);
    }
    EXPECT_EQ (h.processor->grLeds.load(), 0);
    EXPECT_EQ (h.processor->grHold.load(), 3.0);
}

TEST (Meters, PrepareKeepsMeterValues)
{
    ProcessorHarness h;
    auto block = korvel::testing::sineBlock (2, 512, 0.5f);
    h.process (block);
    const double hold = h.processor->outputHold;
    // Preparing again at a different rate and block size leaves the output hold unchanged.
    h.processor->prepareToPlay (44100.0, 256);
    EXPECT_EQ (h.processor->outputHold.load(), hold);
}
