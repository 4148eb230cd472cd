#include "EngineStimulus.h"
#include "ReferenceEngine.h"
#include "dsp/CDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    using korvel::reference::Settings;

    struct Frame { double l, r; };

    // Runs the engine over a signal with fixed settings.
    std::vector<Frame> runEngine (CDSP& dsp, const korvel::testing::StereoSignal& in, double fs, const Settings& s)
    {
        std::vector<Frame> out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            double l = 0.0, r = 0.0;
            dsp.DoProcess (in.left[i], s.mono ? in.left[i] : in.right[i], &l, s.mono ? &l : &r, fs,
                           s.input, s.output, s.maximize, s.release, s.softknee, s.softclip, s.chLink,
                           s.ms, s.monitor, s.safe, s.mono);
            out[i] = { l, s.mono ? 0.0 : r };
        }
        return out;
    }

    std::vector<Frame> runEngine (const korvel::testing::StereoSignal& in, double fs, const Settings& s)
    {
        CDSP dsp;
        dsp.prepare (fs);
        return runEngine (dsp, in, fs, s);
    }

    std::vector<Frame> runReference (const korvel::testing::StereoSignal& in, double fs, const Settings& s)
    {
        korvel::reference::Engine ref (fs);
        std::vector<Frame> out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            double l, r;
            ref.process (in.left[i], s.mono ? in.left[i] : in.right[i], s, l, r);
            out[i] = { l, s.mono ? 0.0 : r };
        }
        return out;
    }

    bool closeRelative (double a, double b, double tolerance)
    {
        return std::abs (a - b) <= tolerance * std::max (std::abs (a), std::abs (b)) + 1e-300;
    }

    double peakOf (const std::vector<Frame>& v)
    {
        double p = 0.0;
        for (auto& f : v) p = std::max ({ p, std::abs (f.l), std::abs (f.r) });
        return p;
    }

    Settings neutral()
    {
        Settings s;
        s.softknee = 0.0; s.softclip = 0.0; s.maximize = 0.0; s.input = 1.0; s.output = 1.0;
        return s;
    }
}

// The engine against the plain second implementation, over a varied programme and a table of
// settings that reach every path: heavy limiting, safe mode, mid/side, mono, monitor.
TEST (EngineGolden, MatchesReferenceForEverySettingsSet)
{
    struct Case { const char* name; Settings s; double fs; };
    auto with = [] (auto edit) { Settings s; s.maximize = 0.75; s.output = 0.995f; edit (s); return s; };

    const Case cases[] = {
        { "heavy",         with ([] (Settings&) {}), 48000.0 },
        { "safe",          with ([] (Settings& s) { s.safe = true; s.softknee = 0.0; }), 48000.0 },
        { "safe-soft",     with ([] (Settings& s) { s.safe = true; s.softclip = 0.8; s.release = 0.9; }), 44100.0 },
        { "mid-side",      with ([] (Settings& s) { s.ms = true; s.chLink = 0.3; }), 48000.0 },
        { "mono",          with ([] (Settings& s) { s.mono = true; }), 48000.0 },
        { "monitor",       with ([] (Settings& s) { s.monitor = true; s.output = 0.2; }), 96000.0 },
        { "unlinked-hard", with ([] (Settings& s) { s.chLink = 0.0; s.softknee = 0.0; s.softclip = 0.0; s.maximize = 1.0; }), 48000.0 },
        { "quiet-input",   with ([] (Settings& s) { s.input = 0.4; s.release = 0.0; s.softknee = 1.0; }), 22050.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = korvel::testing::makeProgramme (c.fs, 4000);
        const auto got = runEngine (in, c.fs, c.s);
        const auto want = runReference (in, c.fs, c.s);

        ASSERT_GT (peakOf (want), 0.1) << "the stimulus must drive the engine";
        for (size_t i = 0; i < got.size(); ++i)
        {
            ASSERT_TRUE (closeRelative (got[i].l, want[i].l, 1e-12)) << "frame " << i << ": " << got[i].l << " vs " << want[i].l;
            ASSERT_TRUE (closeRelative (got[i].r, want[i].r, 1e-12)) << "frame " << i << ": " << got[i].r << " vs " << want[i].r;
        }
    }
}

TEST (EngineGolden, FollowsParameterChangesAtTheNextFrame)
{
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 3000);
    CDSP dsp;
    dsp.prepare (fs);
    korvel::reference::Engine ref (fs);

    for (size_t i = 0; i < in.size(); ++i)
    {
        Settings s;
        s.maximize = (double) (i % 1000) / 1000.0;
        s.release = i < 1500 ? 0.1 : 0.9;
        s.safe = i > 2000;
        s.ms = (i / 700) % 2 == 1;
        double l, r, wl, wr;
        dsp.DoProcess (in.left[i], in.right[i], &l, &r, fs, s.input, s.output, s.maximize, s.release, s.softknee,
                       s.softclip, s.chLink, s.ms, s.monitor, s.safe, s.mono);
        ref.process (in.left[i], in.right[i], s, wl, wr);
        ASSERT_TRUE (closeRelative (l, wl, 1e-12)) << "frame " << i;
        ASSERT_TRUE (closeRelative (r, wr, 1e-12)) << "frame " << i;
    }
}

TEST (EngineBehaviour, NeutralSettingsPassAQuietSineUnchangedFromTheFirstSample)
{
    const double fs = 48000.0;
    korvel::testing::StereoSignal sine;
    for (int i = 0; i < 4800; ++i)
    {
        sine.left.push_back (0.1 * std::sin (6.283185307179586 * 997.0 * i / fs));
        sine.right.push_back (0.1 * std::cos (6.283185307179586 * 440.0 * i / fs));
    }

    const auto out = runEngine (sine, fs, neutral());
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_NEAR (out[i].l, sine.left[i], 1e-13) << "frame " << i;
        ASSERT_NEAR (out[i].r, sine.right[i], 1e-13) << "frame " << i;
    }
}

TEST (EngineBehaviour, SilenceGivesExactZeros)
{
    CDSP dsp;
    dsp.prepare (44100.0);
    for (int i = 0; i < 100; ++i)
    {
        double l = 1.0, r = 1.0;
        dsp.DoProcess (0.0, 0.0, &l, &r, 44100.0, 1.0, 0.995, 1.0, 0.5, 0.2, 0.1, 0.7, false, false, true, false);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
    }
}

TEST (EngineBehaviour, MidSideWithIdenticalInputsProcessesTheMidAlone)
{
    const double fs = 48000.0;
    auto in = korvel::testing::makeProgramme (fs, 3000);
    in.right = in.left;

    for (double link : { 0.0, 0.5, 1.0 })
    {
        Settings s;
        s.maximize = 0.8; s.ms = true; s.chLink = link;
        CDSP dsp;
        dsp.prepare (fs);
        const auto out = runEngine (dsp, in, fs, s);

        Settings alone = s;
        alone.chLink = 0.0;
        const auto reference = runEngine (in, fs, alone);

        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_EQ (out[i].l, out[i].r) << "frame " << i;
            ASSERT_TRUE (closeRelative (out[i].l, reference[i].l, 1e-12)) << "link " << link << " frame " << i;
        }
    }
}

TEST (EngineBehaviour, LinkZeroKeepsLanesIndependentAndLinkOneTiesThem)
{
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 3000);
    auto leftOnly = in;
    std::fill (leftOnly.right.begin(), leftOnly.right.end(), 0.0);

    Settings s;
    s.maximize = 0.8; s.chLink = 0.0;
    const auto both = runEngine (in, fs, s);
    const auto alone = runEngine (leftOnly, fs, s);
    for (size_t i = 0; i < both.size(); ++i)
        ASSERT_EQ (both[i].l, alone[i].l) << "frame " << i;

    s.chLink = 1.0;
    CDSP dsp;
    dsp.prepare (fs);
    runEngine (dsp, in, fs, s);
    for (int stage = 0; stage <= CDSP::ceilingStage; ++stage)
        EXPECT_EQ (dsp.getGainState (0, stage), dsp.getGainState (1, stage)) << "stage " << stage;
    EXPECT_LT (dsp.getGainState (0, CDSP::residualStage), 0.0);
}

TEST (EngineBehaviour, MonoWritesOnlyTheLeftOutputAndMatchesALoneLane)
{
    const double fs = 48000.0;
    auto in = korvel::testing::makeProgramme (fs, 2000);
    in.right = in.left;

    Settings s;
    s.maximize = 0.9;
    CDSP mono, stereo;
    mono.prepare (fs);
    stereo.prepare (fs);

    for (size_t i = 0; i < in.size(); ++i)
    {
        double l = 0.0, untouched = 12345.0, sl = 0.0, sr = 0.0;
        mono.DoProcess (in.left[i], in.left[i], &l, &untouched, fs, s.input, s.output, s.maximize, s.release,
                        s.softknee, s.softclip, s.chLink, false, false, false, true);
        stereo.DoProcess (in.left[i], in.left[i], &sl, &sr, fs, s.input, s.output, s.maximize, s.release,
                          s.softknee, s.softclip, s.chLink, false, false, false, false);
        ASSERT_EQ (untouched, 12345.0);
        ASSERT_EQ (l, sl) << "frame " << i;
    }
}

TEST (EngineBehaviour, MonitorRemovesTheMaximizeGainWhateverTheOutputSetting)
{
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 2000);
    Settings plain;
    plain.maximize = 0.6; plain.output = 1.0;
    const auto heard = runEngine (in, fs, plain);
    const double maximizeGain = std::pow (10.0, 20.0 * 0.6 / 20.0);

    for (double output : { 0.0, 0.5, 1.0 })
    {
        Settings monitored = plain;
        monitored.monitor = true;
        monitored.output = output;
        const auto out = runEngine (in, fs, monitored);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE (closeRelative (out[i].l * maximizeGain, heard[i].l, 1e-12) || std::abs (heard[i].l) < 1e-7) << "frame " << i;
            ASSERT_TRUE (closeRelative (out[i].r * maximizeGain, heard[i].r, 1e-12) || std::abs (heard[i].r) < 1e-7) << "frame " << i;
        }
    }
}

// Steady gain of a quiet sine after the bands have settled.
static double settledGain (const Settings& s, double amplitude)
{
    const double fs = 48000.0;
    korvel::testing::StereoSignal sine;
    for (int i = 0; i < 9600; ++i)
    {
        const double v = amplitude * std::sin (6.283185307179586 * 1000.0 * i / fs);
        sine.left.push_back (v);
        sine.right.push_back (v);
    }
    const auto out = runEngine (sine, fs, s);
    double inPeak = 0.0, outPeak = 0.0;
    for (size_t i = 4800; i < out.size(); ++i)
    {
        inPeak = std::max (inPeak, std::abs (sine.left[i]));
        outPeak = std::max (outPeak, std::abs (out[i].l));
    }
    return outPeak / inPeak;
}

TEST (EngineBehaviour, SafeModeKneeAndMakeup)
{
    const double dB = 20.0;
    struct Case { bool safe; double softknee; double amplitude; double expectedGainDb; bool belowKnee; };
    const Case cases[] = {
        { false, 0.0, 1e-5,  0.0, true },   // hard knee at -10 dB: nothing happens at -100 dB
        { false, 1.0, 1e-5,  9.0, true },   // makeup reaches +9 dB at full knee
        { true,  0.0, 1e-5,  7.2, true },   // safe mode: k = 0.8, makeup +7.2 dB, knee from -66 dB
        { true,  0.0, 1e-2,  7.2, false },  // -40 dB already lies well inside the safe knee
        { false, 0.0, 1e-2,  0.0, true },   // ...and far below the plain hard knee
    };

    for (const auto& c : cases)
    {
        Settings s = neutral();
        s.safe = c.safe;
        s.softknee = c.softknee;
        const double gainDb = dB * std::log10 (settledGain (s, c.amplitude));
        if (c.belowKnee)
            EXPECT_NEAR (gainDb, c.expectedGainDb, 0.02) << "safe " << c.safe << " amplitude " << c.amplitude;
        else
            EXPECT_LT (gainDb, c.expectedGainDb - 0.5) << "safe " << c.safe << " amplitude " << c.amplitude;
    }
}

TEST (EngineBehaviour, ReleaseSpansOneHundredToFifteenHundredMilliseconds)
{
    const double fs = 48000.0;
    struct Case { double release; double ms; };
    for (const Case c : { Case { 0.0, 100.0 }, Case { 1.0, 1500.0 }, Case { 0.5, 800.0 } })
    {
        CDSP dsp;
        dsp.prepare (fs);
        double l, r;
        auto run = [&] (double amplitude, int frames) {
            for (int i = 0; i < frames; ++i)
            {
                const double v = amplitude * std::sin (6.283185307179586 * 1822.0 * i / fs);
                dsp.DoProcess (v, v, &l, &r, fs, 1.0, 1.0, 1.0, c.release, 0.2, 0.1, 0.7, false, false, false, false);
            }
        };

        run (0.9, 4800);                            // deep band limiting
        run (1e-6, 9600);                           // bands ring down far below the knee
        const double before = dsp.getGainState (0, 20);
        run (1e-6, (int) (c.ms * fs * 0.001));      // pure release toward 0 dB
        const double after = dsp.getGainState (0, 20);

        ASSERT_LT (before, 0.0);
        EXPECT_NEAR (after / before, 0.01, 1e-6) << "release " << c.release;
    }
}

TEST (EngineBehaviour, ANewSampleRateRemakesTheLoudnessWindow)
{
    CDSP dsp;
    dsp.prepare (48000.0);
    EXPECT_EQ (dsp.getWindowLength(), 19200);

    double l, r;
    dsp.DoProcess (0.5, 0.5, &l, &r, 44100.0, 1.0, 1.0, 0.5, 0.5, 0.2, 0.1, 0.7, false, false, true, false);
    EXPECT_EQ (dsp.getWindowLength(), 17640);
    EXPECT_EQ (dsp.getWindowRate(), 44100.0);

    dsp.prepare (96000.0);
    EXPECT_EQ (dsp.getWindowLength(), 38400);
}
