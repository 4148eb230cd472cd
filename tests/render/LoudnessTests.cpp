#include "Loudness.h"
#include "LoudnessSearch.h"
#include "support/FilesAndPrograms.h"

#include <gtest/gtest.h>

using namespace korvel::render;
using korvel::testing::Audio;
using korvel::testing::sine;

namespace
{
    LoudnessFigures measure (const Audio& a)
    {
        LoudnessMeter meter (a.channels, a.sampleRate);
        meter.add (a.samples.data(), (size_t) a.frames());
        return meter.figures();
    }

    Audio concat (Audio a, const Audio& b)
    {
        a.samples.insert (a.samples.end(), b.samples.begin(), b.samples.end());
        return a;
    }

    double dbToAmplitude (double db) { return std::pow (10.0, db / 20.0); }
}

// Reference signals with known loudness (ITU-R BS.1770, EBU Tech 3341 and 3342 cases).
TEST (Loudness, IntegratedLoudnessAndRangeOfReferenceSignals)
{
    struct Case { const char* name; Audio signal; double lufs; double lufsTolerance; double lu; };
    const Case cases[] = {
        { "997 Hz full scale, one channel", sine (1, 10.0, 1.0, 997.0), -3.01, 0.05, -1.0 },
        { "3341 case 1: 1 kHz at -23 dBFS, stereo", sine (2, 20.0, dbToAmplitude (-23.0), 1000.0), -23.0, 0.1, -1.0 },
        { "3341 case 2: 1 kHz at -33 dBFS, stereo", sine (2, 20.0, dbToAmplitude (-33.0), 1000.0), -33.0, 0.1, -1.0 },
        { "3341 case 1 at 44.1 kHz", sine (2, 20.0, dbToAmplitude (-23.0), 1000.0, 44100), -23.0, 0.1, -1.0 },
        { "3342 case 1: -20 then -30 dBFS", concat (sine (2, 20.0, dbToAmplitude (-20.0), 1000.0),
                                                    sine (2, 20.0, dbToAmplitude (-30.0), 1000.0)), -22.6, 0.5, 10.0 },
        { "3342 case 2: -20 then -15 dBFS", concat (sine (2, 20.0, dbToAmplitude (-20.0), 1000.0),
                                                    sine (2, 20.0, dbToAmplitude (-15.0), 1000.0)), -16.8, 0.5, 5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto f = measure (c.signal);
        EXPECT_NEAR (f.integratedLufs, c.lufs, c.lufsTolerance);
        if (c.lu >= 0.0)
        {
            EXPECT_NEAR (f.rangeLu, c.lu, 1.0);
        }
    }
}

// EBU Tech 3341 true-peak cases: a quarter-rate sine whose samples miss its crests by 45
// degrees. The sample peak reads 3 dB low; the BS.1770 true peak finds the crest (+0.2 / -0.4
// dB). Korvel's reading is never below it, and finds the crest (plus its allowance) within
// hundredths of a dB once the tone fades in and out; starting and stopping at full level from silence, the waveform really
// does ring over its crest at the two edges, and Korvel's reading says so.
TEST (Loudness, TruePeakFindsCrestsBetweenSamples)
{
    struct Case { double crestDb; double samplePeakDb; };
    const Case cases[] = { { -6.0, -9.01 }, { 0.0, -3.01 }, { 3.01, 0.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.crestDb);
        auto signal = sine (2, 2.0, dbToAmplitude (c.crestDb), 12000.0, 48000, 0.785398163397448);
        const auto f = measure (signal);
        EXPECT_NEAR (f.samplePeakDb, c.samplePeakDb, 0.01);
        EXPECT_GE (f.bs1770TruePeakDb, c.crestDb - 0.4);
        EXPECT_LE (f.bs1770TruePeakDb, c.crestDb + 0.2);
        EXPECT_GE (f.truePeakDb, f.bs1770TruePeakDb);
        EXPECT_GT (f.truePeakDb, c.crestDb + 0.2) << "the ringing at the abrupt edges";

        const int64_t fade = 480;
        for (int64_t i = 0; i < signal.frames(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                signal.samples[(size_t) (i * 2 + ch)] *= (float) std::min (1.0, (double) std::min (i, signal.frames() - 1 - i) / fade);
        const auto faded = measure (signal);
        EXPECT_GE (faded.truePeakDb, c.crestDb);
        EXPECT_LE (faded.truePeakDb, c.crestDb + waveformUnderReadDb + 0.02);
        EXPECT_GE (faded.truePeakDb, faded.bs1770TruePeakDb);
    }
}

TEST (Loudness, SilenceHasNoLoudnessAndNoPeak)
{
    const auto f = measure (sine (2, 5.0, 0.0));
    EXPECT_EQ (f.integratedLufs, -HUGE_VAL);
    EXPECT_EQ (f.samplePeakDb, -HUGE_VAL);
    EXPECT_EQ (f.truePeakDb, -HUGE_VAL);
}

//==============================================================================
namespace
{
    struct Probe
    {
        std::function<double (int)> curve;
        std::vector<int> asked;
        double operator() (int step) { asked.push_back (step); return curve (step); }
    };

    // A maximizer-like curve: +1 dB per dB of Maximize at first, flattening as limiting bites.
    double limited (int step) { const double db = 20.0 * step / 1000.0; return -24.0 + 12.0 * std::tanh (db / 12.0); }
}

TEST (LoudnessSearch, LandsWithinToleranceOnTheGridInFewRenders)
{
    for (const double target : { -23.0, -16.0, -13.0 })
    {
        SCOPED_TRACE (target);
        Probe probe { limited, {} };
        const auto r = searchMaximize (std::ref (probe), target, 0.1, 0);
        EXPECT_EQ (r.kind, SearchOutcome::reached);
        EXPECT_LE (std::abs (r.lufs - target), 0.1);
        EXPECT_EQ (r.lufs, limited (r.step)) << "the reported loudness belongs to the reported step";
        EXPECT_EQ (r.renders, (int) probe.asked.size());
        EXPECT_LE (r.renders, 8);
        for (int s : probe.asked)
            EXPECT_TRUE (s >= 0 && s <= 1000);
    }
}

// A dip in the curve (limiting that pumps) may put several crossings in the bracket; the
// search must still end on one of them rather than wander off.
TEST (LoudnessSearch, FindsACrossingOfANonMonotoneCurve)
{
    const auto wavy = [] (int step) { return -20.0 + 10.0 * step / 1000.0 + 1.5 * std::sin (step / 40.0); };
    for (const int guess : { 0, 300, 1000 })
    {
        const auto r = searchMaximize (wavy, -15.0, 0.05, guess);
        EXPECT_EQ (r.kind, SearchOutcome::reached) << guess;
        EXPECT_LE (std::abs (wavy (r.step) + 15.0), 0.05) << guess;
    }
}

TEST (LoudnessSearch, ReportsTargetsOutOfReachWithTheNearestSetting)
{
    const auto tooQuiet = searchMaximize (limited, -10.0, 0.1, 500);
    EXPECT_EQ (tooQuiet.kind, SearchOutcome::tooQuiet);
    EXPECT_EQ (tooQuiet.step, 1000);

    const auto tooLoud = searchMaximize (limited, -30.0, 0.1, 500);
    EXPECT_EQ (tooLoud.kind, SearchOutcome::tooLoud);
    EXPECT_EQ (tooLoud.step, 0);

    const auto silence = searchMaximize ([] (int) { return -HUGE_VAL; }, -14.0, 0.1, 500);
    EXPECT_EQ (silence.kind, SearchOutcome::tooQuiet);

    // Adjacent grid points 0.2 LU apart cannot meet a 0.01 LU tolerance between them.
    const auto coarse = [] (int step) { return -30.0 + 0.2 * step; };
    const auto r = searchMaximize (coarse, -20.1, 0.01, 0);
    EXPECT_EQ (r.kind, SearchOutcome::notWithinTolerance);
    EXPECT_NEAR (r.lufs, -20.1, 0.1 + 1e-9);
}

// The least step meeting every condition, on shortfalls that fall as Maximize rises: smooth, with
// a local bump near the crossing, with a flat stretch, and two conditions that cross at different
// slopes, as a target's loudness and its peak-to-loudness ratio do. The step found meets them all
// and the one below it was rendered and fails; on smooth conditions that takes a few renders.
TEST (LeastMaximizeSearch, FindsTheLeastStepAndChecksTheOneBelow)
{
    const auto one = [] (std::function<double (int)> f) { return [f] (int s) { return Shortfalls { f (s) }; }; };
    // Loudness of at least L and PLR (falling 0.1 dB per dB of Maximize from 14 dB) of at most P.
    const auto loudAndPeak = [] (double lufs, double plr)
    {
        return [=] (int s) { return Shortfalls { lufs - limited (s), 14.0 - 0.1 * maximizeDb (s) - plr }; };
    };
    struct Case { const char* name; std::function<Shortfalls (int)> shortfalls; int guess, mostRenders; };
    const Case cases[] = {
        { "smooth",         one ([] (int s) { return 4.0 - 8.0 * std::tanh (s / 400.0); }),           100, 6 },
        { "bump",           one ([] (int s) { return 2.0 - s / 250.0 + 0.3 * std::sin (s / 9.0); }),   900, 14 },
        { "flat then fall", one ([] (int s) { return s < 600 ? 1.0 : 1.0 - (s - 600) / 50.0; }),        0, 10 },
        { "from the top",   one ([] (int s) { return 0.5 - s / 1000.0; }),                           1000, 5 },
        { "met at zero",    one ([] (int s) { return -1.0 - s; }),                                     300, 2 },
        { "loudness binds", loudAndPeak (-17.0, 13.5),                                                 350, 5 },
        { "PLR binds",      loudAndPeak (-17.0, 13.0),                                                 350, 5 },
        { "guess too high", loudAndPeak (-17.0, 13.5),                                                 600, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> asked;
        const auto r = searchLeastMaximize ([&] (int s) { asked.push_back (s); return c.shortfalls (s); }, c.guess);
        const auto meets = [&] (int s) { const auto v = c.shortfalls (s); return std::all_of (v.begin(), v.end(), [] (double x) { return x <= 0.0; }); };
        ASSERT_EQ (r.kind, LeastStep::found);
        EXPECT_TRUE (meets (r.step));
        if (r.step > 0)
        {
            EXPECT_FALSE (meets (r.step - 1));
            EXPECT_NE (std::find (asked.begin(), asked.end(), r.step - 1), asked.end()) << "the step below was rendered";
        }
        EXPECT_EQ (r.renders, (int) asked.size());
        EXPECT_LE (r.renders, c.mostRenders);
    }

    const auto never = searchLeastMaximize ([] (int s) { return Shortfalls { 3.0 - s / 1000.0 }; }, 400);
    EXPECT_EQ (never.kind, LeastStep::never);
    EXPECT_EQ (never.step, 1000);
    EXPECT_EQ (searchLeastMaximize ([] (int) { return Shortfalls { NAN }; }, 400).kind, LeastStep::never) << "silence never meets it";
}
