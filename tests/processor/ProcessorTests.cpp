/*
 * Checks what a host sees of KorvelAudioProcessor: the bus layouts it accepts, the fixed
 * declaration of its parameters, how host and typed values are clamped and snapped, its fixed host
 * properties and single program, and how processBlock treats bypass, non-finite input, tiny input
 * and arbitrary block sizes. The audio tests run float blocks through ProcessorHarness and compare
 * the output sample for sample. Each test owns its processor, so the tests do not depend on their
 * order.
 */
#include "Parameters.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <iterator>

using korvel::testing::ProcessorHarness;

TEST (Processor, AcceptsMonoAndStereoOnlyWithEqualInputAndOutput)
{
    using CS = juce::AudioChannelSet;
    struct Case { const char* name; CS in; CS out; bool hasInput; bool accepted; };
    const Case cases[] = {
        { "stereo/stereo", CS::stereo(), CS::stereo(), true, true },
        { "mono/mono", CS::mono(), CS::mono(), true, true },
        { "mono/stereo", CS::mono(), CS::stereo(), true, false },
        { "stereo/mono", CS::stereo(), CS::mono(), true, false },
        { "5.1/5.1", CS::create5point1(), CS::create5point1(), true, false },
        { "quad/stereo", CS::quadraphonic(), CS::stereo(), true, false },
        { "none/stereo", CS::disabled(), CS::stereo(), false, false },
        { "disabled/disabled", CS::disabled(), CS::disabled(), true, false },
    };

    KorvelAudioProcessor p;
    for (const auto& c : cases)
    {
        // A layout with no input bus is made by leaving inputBuses empty. Only identical mono or
        // stereo pairs are accepted, so mixed, surround and disabled layouts all fail.
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInput)
            layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.name;
    }
}

TEST (Processor, DeclaresItsParametersWithFixedIdsNamesDefaultsAndText)
{
    // What hosts and saved projects know of each parameter, in the host's order.
    struct Row { const char* id; const char* name; bool toggle; float def; const char* text; };
    const Row rows[] = {
        { "dbEnable", "Enable", true, 1.0f, "On" },
        { "dbChannel_mode", "Channel Mode", true, 0.0f, "Off" },
        { "dbSafe_mode", "Safe Mode", true, 0.0f, "Off" },
        { "dbMonitor", "Monitor", true, 0.0f, "Off" },
        { "dbMaximize", "Maximize", false, 0.0f, "0.00" },
        { "dbRelease", "Release", false, 0.5f, "0.50" },
        { "dbSoftknee", "Softknee", false, 0.2f, "0.20" },
        { "dbCH_link", "CH Link", false, 0.7f, "0.70" },
        { "dbSoftclip", "Softclip", false, 0.1f, "0.10" },
        { "dbInput", "Input", false, 1.0f, "1.00" },
        { "dbOutput", "Output", false, 0.995f, "1.00" },
    };

    KorvelAudioProcessor p;
    const auto& params = p.getParameters();
    // Both size checks come first, so the loop below can index rows and params by the same i
    // without reading past either.
    ASSERT_EQ (params.size(), korvel::params::count);
    ASSERT_EQ (std::size (rows), (size_t) korvel::params::count) << "each parameter has its row here";

    for (int i = 0; i < korvel::params::count; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getParameterIndex(), i);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        // Default and current value must agree on a fresh processor, so construction changes no
        // parameter.
        EXPECT_FLOAT_EQ (ranged->getDefaultValue(), row.def);
        EXPECT_FLOAT_EQ (ranged->getValue(), row.def);
        if (auto* knob = dynamic_cast<juce::AudioParameterFloat*> (ranged))
        {
            EXPECT_EQ (knob->get(), row.def) << "the default is the single-precision value itself";
        }
        // Output's default of 0.995 shows as "1.00" because the text keeps two decimals, while the
        // stored value stays 0.995.
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.text);
        EXPECT_EQ (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr, row.toggle);

        if (! row.toggle)
        {
            // Continuous knobs use a linear range with 0.001 steps, which gives the 1001 steps the
            // parameter tests walk through.
            EXPECT_FLOAT_EQ (ranged->getNormalisableRange().interval, 0.001f);
            EXPECT_EQ (ranged->getNormalisableRange().skew, 1.0f);
        }
    }

    // The typed pointers reach the same objects, in the same order.
    const juce::AudioProcessorParameter* typed[] = { p.enableParam, p.channelModeParam, p.safeModeParam, p.monitorParam,
                                                     p.maximizeParam, p.releaseParam, p.softkneeParam, p.chLinkParam,
                                                     p.softclipParam, p.inputParam, p.outputParam };
    static_assert (std::size (typed) == korvel::params::count, "each parameter has its typed pointer");
    // Compares addresses, so each typed pointer must be the very object the host list holds at
    // that position.
    for (size_t i = 0; i < std::size (typed); ++i)
        EXPECT_EQ (typed[i], params[(int) i]);
}

TEST (Processor, HostValuesAreClampedAndSnappedToTheStep)
{
    KorvelAudioProcessor p;
    struct Case { float normalised; float stored; };
    // Worked cases: 0.1234 snaps to the nearest 0.001 step, 0.123; 1.5 and -0.2 clamp to the ends
    // of the range; 0.9996 rounds up to 1.0.
    for (const Case c : { Case { 0.1234f, 0.123f }, Case { 1.5f, 1.0f }, Case { -0.2f, 0.0f }, Case { 0.9996f, 1.0f } })
    {
        p.releaseParam->setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (p.releaseParam->get(), c.stored) << c.normalised;
    }

    // Typed text goes the same way.
    { juce::AudioProcessorParameter& asHostSees = *p.releaseParam; asHostSees.setValueNotifyingHost (asHostSees.getValueForText ("1.5")); }
    // Typed text passes through getValueForText and must be clamped and snapped exactly like a
    // normalised value: "1.5" gives the top and "0.4567" gives 0.457.
    EXPECT_EQ (p.releaseParam->get(), 1.0f);
    { juce::AudioProcessorParameter& asHostSees = *p.releaseParam; asHostSees.setValueNotifyingHost (asHostSees.getValueForText ("0.4567")); }
    EXPECT_FLOAT_EQ (p.releaseParam->get(), 0.457f);
}

TEST (Processor, HostPropertiesAndTheSingleProgram)
{
    KorvelAudioProcessor p;
    EXPECT_EQ (p.getName(), "Korvel");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    // Hosts are told to send float blocks only, although processBlock also has the double overload
    // the block tests use.
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    EXPECT_EQ (p.getNumPrograms(), 1);
    // There is one program: out-of-range selections and renames are ignored, the current program
    // stays 0 and every index is named "Default".
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), "Default");
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getProgramName (0), "Default");

    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST (Processor, EnableOffPassesTheBlockBitForBitAndFreezesTheMeters)
{
    ProcessorHarness h;
    h.set (korvel::params::maximize, 1.0f);
    auto warm = korvel::testing::sineBlock (2, 512, 0.9f);
    h.process (warm);
    // The meter state is read after a processed block, so the bypassed block below can be shown to
    // leave it frozen.
    const int leds = h.processor->outputLedsL;
    const double hold = h.processor->outputHold;

    h.set (korvel::params::enable, 0.0f);
    auto block = korvel::testing::sineBlock (2, 512, 0.9f);
    block.setSample (0, 10, 1.0e-30f);        // denormal-range and odd values survive untouched
    block.setSample (1, 11, -3.4e38f);
    const auto original = block;
    h.process (block);

    // ASSERT_EQ compares floats exactly, so any gain, flush or clip applied while Enable is off
    // would fail here.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (ch, i), original.getSample (ch, i));
    EXPECT_EQ (h.processor->outputLedsL, leds);
    EXPECT_EQ (h.processor->outputHold, hold);
}

TEST (Processor, NonFiniteInputBecomesSilenceInsteadOfPoisoningTheEngine)
{
    ProcessorHarness h;
    h.set (korvel::params::maximize, 0.5f);
    auto block = korvel::testing::sineBlock (2, 256, 0.5f);
    block.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    block.setSample (1, 101, std::numeric_limits<float>::infinity());
    h.process (block);

    // The bad samples were in the first block. This longer second block checks that the engine
    // state recovered, giving only finite output at a real level.
    auto after = korvel::testing::sineBlock (2, 4096, 0.5f);
    h.process (after);
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < after.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (after.getSample (ch, i)));
            peak = std::max (peak, std::abs (after.getSample (ch, i)));
        }
    EXPECT_GT (peak, 0.1f) << "the track must not go silent after one bad sample";
}

TEST (Processor, TinyInputsReachTheEngineAsExactZeros)
{
    ProcessorHarness h;
    h.set (korvel::params::maximize, 1.0f);
    juce::AudioBuffer<float> block (2, 64);
    for (int i = 0; i < 64; ++i)
    {
        // 5e-9 lies below the floor the processor flushes to zero before the engine, so even at
        // full maximize nothing is amplified and the input meter reads exactly 0.
        block.setSample (0, i, 5e-9f);
        block.setSample (1, i, -5e-9f);
    }
    h.process (block);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ (block.getSample (0, i), 0.0f);
        EXPECT_EQ (block.getSample (1, i), 0.0f);
    }
    EXPECT_EQ (h.processor->inputPeakL.load(), 0.0);
}

TEST (Processor, BlockSizeDoesNotChangeTheSound)
{
    const int total = 48000 / 4;
    // An amplitude of 1.2 exceeds full scale, so the limiter is working across every block
    // boundary.
    auto signal = korvel::testing::sineBlock (2, total, 1.2f, 120.0);

    // The reference harness is prepared for the whole 12000-frame signal, so it handles it in a
    // single block.
    ProcessorHarness whole (2, 48000.0, total);
    whole.set (korvel::params::maximize, 0.7f);
    auto once = signal;
    whole.process (once);

    ProcessorHarness pieces (2, 48000.0, 700);
    pieces.set (korvel::params::maximize, 0.7f);
    // The sizes cycle through a single frame, sizes above and below the prepared 700, and a
    // zero-length block. The zero-length block leaves pos unchanged and must change no engine
    // state.
    const int sizes[] = { 1, 64, 511, 700, 13, 0, 256 };
    int pos = 0, n = 0;
    while (pos < total)
    {
        const int len = std::min (sizes[n++ % 7], total - pos);
        juce::AudioBuffer<float> chunk (2, len);
        for (int ch = 0; ch < 2; ++ch)
            chunk.copyFrom (ch, 0, signal, ch, pos, len);
        pieces.process (chunk);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < len; ++i)
                ASSERT_EQ (chunk.getSample (ch, i), once.getSample (ch, pos + i)) << "frame " << pos + i;
        pos += len;
    }
}
