#include "EngineStimulus.h"
#include "ReferenceEngine.h"
#include "dsp/CDSP.h"
#include "dsp/GainMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    using korvel::dsp::EngineKernel;
    using korvel::dsp::SettingScales;
    using korvel::reference::Settings;
    using korvel::testing::StereoSignal;

    struct Frame { double l, r; };

    // Settings for each frame, so that a run can change them at every sample.
    using Automation = std::function<Settings (size_t frame)>;

    // The units the reference engine reads its settings in, which the plug-in gives the engine too:
    // Input and Output -20 to 0 dB, Maximize 0 to +20 dB, Release 100 to 1500 ms.
    constexpr SettingScales referenceScales { { -20.0, 20.0 }, { -20.0, 20.0 }, { 0.0, 20.0 }, { 100.0, 1400.0 } };

    Automation fixed (const Settings& s) { return [s] (size_t) { return s; }; }

    // One frame through the engine: a block of one frame, which is what DoProcess makes of its
    // arguments. In mono outR is not written.
    void processFrame (CDSP& dsp, double inL, double inR, double* outL, double* outR, double fs, const Settings& s)
    {
        dsp.processBlock (&inL, &inR, outL, outR, 1, fs, &s, s.mono);
    }

    std::vector<Frame> runEngine (CDSP& dsp, const StereoSignal& in, double fs, const Automation& at)
    {
        std::vector<Frame> out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            const Settings s = at (i);
            double l = 0.0, r = 0.0;
            processFrame (dsp, in.left[i], s.mono ? in.left[i] : in.right[i], &l, &r, fs, s);
            out[i] = { l, s.mono ? 0.0 : r };
        }
        return out;
    }

    std::vector<Frame> runReference (const StereoSignal& in, double fs, const Automation& at)
    {
        korvel::reference::Engine ref (fs);
        std::vector<Frame> out (in.size());
        for (size_t i = 0; i < in.size(); ++i)
        {
            const Settings s = at (i);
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

    // The engine may round differently from the reference (vector maths, another order of sums)
    // but must sound the same: every sample within 1e-9 of the reference's, relative to the larger
    // of the two or to -60 dBFS for quieter samples, and nearly all samples identical once rounded
    // to the single precision that reaches the host.
    //
    // The floor is needed because near a zero crossing a sample is a small difference of much
    // larger band outputs: a last-bit difference in one of their gains is more than 1e-9 of it.
    constexpr double maxRelativeDeviation = 1e-9;
    constexpr double quietestScale = 1e-3;
    constexpr double minIdenticalFloats = 0.999;

    struct Deviation
    {
        double maxRelative = 0.0;
        size_t worstSample = 0, samples = 0, identicalFloats = 0;

        void add (double got, double want)
        {
            const double scale = std::max ({ std::abs (got), std::abs (want), quietestScale });
            const double relative = std::abs (got - want) / scale;
            if (! (relative <= maxRelative))   // a NaN is the worst of all
            {
                maxRelative = relative;
                worstSample = samples;
            }
            identicalFloats += (float) got == (float) want ? 1 : 0;
            ++samples;
        }

        double identicalShare() const { return samples == 0 ? 1.0 : (double) identicalFloats / (double) samples; }
    };

    // Samples are counted left, right, left, right...; in mono only the left ones.
    Deviation deviationOf (const std::vector<Frame>& got, const std::vector<Frame>& want, bool mono)
    {
        Deviation d;
        for (size_t i = 0; i < got.size(); ++i)
        {
            d.add (got[i].l, want[i].l);
            if (! mono)
                d.add (got[i].r, want[i].r);
        }
        return d;
    }

    void expectSameSound (const Deviation& d, const std::string& label)
    {
        std::cout << "[ deviation] " << label << ": max relative " << d.maxRelative << ", identical floats "
                  << 100.0 * d.identicalShare() << " % of " << d.samples << " samples\n";
        EXPECT_LE (d.maxRelative, maxRelativeDeviation) << label << ", worst at sample " << d.worstSample;
        EXPECT_GE (d.identicalShare(), minIdenticalFloats) << label;
    }

    // Each EngineBehaviour test runs once on each kernel that this processor can run; the
    // EngineGolden tests run every kernel against one run of the reference.
    class KernelTest : public testing::TestWithParam<const EngineKernel*>
    {
    protected:
        CDSP prepared (double fs) const
        {
            CDSP dsp (referenceScales, *GetParam());
            dsp.prepare (fs);
            return dsp;
        }

        std::vector<Frame> run (const StereoSignal& in, double fs, const Automation& at) const
        {
            CDSP dsp = prepared (fs);
            return runEngine (dsp, in, fs, at);
        }

        std::vector<Frame> run (const StereoSignal& in, double fs, const Settings& s) const { return run (in, fs, fixed (s)); }
    };

    class EngineBehaviour : public KernelTest {};

    std::vector<const EngineKernel*> runnable()
    {
        const auto list = korvel::dsp::runnableKernels();
        return { list.begin(), list.end() };
    }

    std::string kernelName (const testing::TestParamInfo<const EngineKernel*>& info) { return info.param->name; }

    // Runs a programme through every runnable kernel and checks each against the reference's
    // output for the same programme.
    void expectEveryKernelSoundsLike (const std::vector<Frame>& want, const StereoSignal& in, double fs,
                                      const Automation& at, bool mono, const std::string& name)
    {
        for (const auto* kernel : runnable())
        {
            CDSP dsp (referenceScales, *kernel);
            dsp.prepare (fs);
            expectSameSound (deviationOf (runEngine (dsp, in, fs, at), want, mono), std::string (kernel->name) + " " + name);
        }
    }

    // The lists that name every field of a frame's settings: the automations below walk them, so
    // a new field is moved too.
    using korvel::dsp::frameAmounts;
    using korvel::dsp::frameSwitches;
    constexpr size_t settingCount = std::size (frameAmounts) + std::size (frameSwitches);

    // A value from 0 to 1 for a setting; Input keeps to its upper half (-10 to 0 dB), where the
    // programme still drives the engine.
    double valueFor (double korvel::dsp::FrameSettings::* field, double v)
    {
        return field == &korvel::dsp::FrameSettings::input ? 0.5 + 0.5 * v : v;
    }

    // Every setting moves at every sample, touching its ends; the switches flip every few
    // switchPeriod frames.
    Automation everyParameterMoving (size_t switchPeriod)
    {
        // Each amount's sine period in frames, and each switch's: on in the frames where
        // i / (multiple * switchPeriod + offset) % modulus is 1. In the order of the lists.
        static constexpr double periods[] = { 9000.0, 7000.0, 20000.0, 3100.0, 5300.0, 4100.0, 6100.0 };
        struct Flips { long multiple, offset, modulus; };
        static constexpr Flips flips[] = { { 3, 1, 2 }, { 7, 1, 3 }, { 5, -1, 2 } };
        static_assert (std::size (periods) == std::size (frameAmounts) && std::size (flips) == std::size (frameSwitches),
                       "every setting moves");

        return [switchPeriod] (size_t i) {
            Settings s;
            for (size_t k = 0; k < std::size (frameAmounts); ++k)
            {
                const double sweep = 0.5 + 0.6 * std::sin (6.283185307179586 * (double) i / periods[k] + (double) k);
                s.*frameAmounts[k] = valueFor (frameAmounts[k], std::clamp (sweep, 0.0, 1.0));
            }
            for (size_t k = 0; k < std::size (frameSwitches); ++k)
                s.*frameSwitches[k] = ((long) i / (flips[k].multiple * (long) switchPeriod + flips[k].offset)) % flips[k].modulus == 1;
            return s;
        };
    }

    // One setting at a time changes, every `period` frames, in turn: each change comes alone.
    Automation oneParameterAtATime (size_t period)
    {
        return [period] (size_t i) {
            Settings s;
            s.maximize = 0.75; s.chLink = 0.5;
            const size_t segment = i / period;
            const double v = 0.1 + 0.8 * (double) (segment % 7) / 6.0;
            for (size_t p = 0; p < settingCount; ++p)
            {
                // Setting p has changed once more at every segment that is p + 1 modulo the count.
                if ((segment + settingCount - 1 - p) / settingCount % 2 == 0)
                    continue;
                if (p < std::size (frameAmounts))
                {
                    s.*frameAmounts[p] = valueFor (frameAmounts[p], v);
                }
                else
                {
                    const auto field = frameSwitches[p - std::size (frameAmounts)];
                    s.*field = ! (s.*field);
                }
            }
            return s;
        };
    }

    Settings heavy (void (*edit) (Settings&) = nullptr)
    {
        Settings s;
        s.maximize = 0.75; s.output = 0.995f;
        if (edit != nullptr)
            edit (s);
        return s;
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels, EngineBehaviour, testing::ValuesIn (runnable()), kernelName);

TEST (EngineKernels, TheGenericKernelIsAlwaysRunnableAndTheDefaultIsTheFirst)
{
    const auto list = korvel::dsp::runnableKernels();
    ASSERT_GE (list.size, 1);
    EXPECT_EQ (list.kernels[list.size - 1], &korvel::dsp::genericKernel);
    EXPECT_STREQ (CDSP (referenceScales).getKernelName(), list.kernels[0]->name);
}

// The engine against the plain second implementation, over a varied programme and a table of
// settings that reach every path: heavy limiting, safe mode, mid/side, mono, monitor.
TEST (EngineGolden, MatchesReferenceForEverySettingsSet)
{
    struct Case { const char* name; Settings s; double fs; };
    const Case cases[] = {
        { "heavy",         heavy(), 48000.0 },
        { "safe",          heavy ([] (Settings& s) { s.safe = true; s.softknee = 0.0; }), 48000.0 },
        { "safe-soft",     heavy ([] (Settings& s) { s.safe = true; s.softclip = 0.8; s.release = 0.9; }), 44100.0 },
        { "mid-side",      heavy ([] (Settings& s) { s.msMode = true; s.chLink = 0.3; }), 48000.0 },
        { "mono",          heavy ([] (Settings& s) { s.mono = true; }), 48000.0 },
        { "monitor",       heavy ([] (Settings& s) { s.monitor = true; s.output = 0.2; }), 96000.0 },
        { "unlinked-hard", heavy ([] (Settings& s) { s.chLink = 0.0; s.softknee = 0.0; s.softclip = 0.0; s.maximize = 1.0; }), 48000.0 },
        { "quiet-input",   heavy ([] (Settings& s) { s.input = 0.4; s.release = 0.0; s.softknee = 1.0; }), 22050.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = korvel::testing::makeProgramme (c.fs, 4000);
        const auto want = runReference (in, c.fs, fixed (c.s));
        ASSERT_GT (peakOf (want), 0.1) << "the stimulus must drive the engine";
        expectEveryKernelSoundsLike (want, in, c.fs, fixed (c.s), c.s.mono, c.name);
    }
}

// Seconds of programme, long enough for every gain to attack, settle, release and for the
// loudness window to wrap several times, at the common rates and at the ends of the range.
TEST (EngineGolden, LongProgrammesAtSeveralRatesSoundLikeTheReference)
{
    struct Case { const char* name; Settings s; double fs; double seconds; };
    const Case cases[] = {
        { "heavy 44.1k",          heavy(), 44100.0, 1.5 },
        { "safe 48k",             heavy ([] (Settings& s) { s.safe = true; s.release = 0.2; }), 48000.0, 1.5 },
        { "mid-side 96k",         heavy ([] (Settings& s) { s.msMode = true; s.chLink = 0.0; }), 96000.0, 1.0 },
        { "mono 88.2k",           heavy ([] (Settings& s) { s.mono = true; s.release = 1.0; }), 88200.0, 1.0 },
        { "hard monitor 22.05k",  heavy ([] (Settings& s) { s.monitor = true; s.softknee = 0.0; s.softclip = 0.0; s.maximize = 1.0; }), 22050.0, 2.0 },
        { "soft safe m/s 192k",   heavy ([] (Settings& s) { s.safe = true; s.msMode = true; s.softknee = 1.0; s.softclip = 1.0; }), 192000.0, 0.6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = korvel::testing::makeProgramme (c.fs, (int) (c.seconds * c.fs));
        expectEveryKernelSoundsLike (runReference (in, c.fs, fixed (c.s)), in, c.fs, fixed (c.s), c.s.mono, c.name);
    }
}

// After loud programme the bands ring down through the silence floor, where an output below
// 1e-8 becomes 0; at high rates the low and middle bands ring longest and amplify rounding most,
// so this is where an engine that rounds differently would drift from the reference.
TEST (EngineGolden, RingDownsAtHighRatesSoundLikeTheReference)
{
    Settings s = heavy();
    s.safe = true; s.msMode = true; s.softknee = 1.0; s.softclip = 1.0;

    for (const double fs : { 96000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        auto in = korvel::testing::makeProgramme (fs, (int) (0.15 * fs));
        in.left.resize ((size_t) (0.5 * fs), 0.0);
        in.right.resize (in.left.size(), 0.0);
        expectEveryKernelSoundsLike (runReference (in, fs, fixed (s)), in, fs, fixed (s), false, "ring-down");
    }
}

// Every parameter moves at every sample, touching its ends, and the switches flip now and then:
// nothing derived from the parameters may linger from one frame to the next.
TEST (EngineGolden, ParameterChangesAtEverySampleSoundLikeTheReference)
{
    const Automation automation = everyParameterMoving (1000);
    for (const double fs : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (fs);
        const auto in = korvel::testing::makeProgramme (fs, (int) (1.5 * fs));
        expectEveryKernelSoundsLike (runReference (in, fs, automation), in, fs, automation, false, "automated");
    }
}

// One setting at a time changes, the switches included: a frame whose settings differ from the
// frame before in one field alone must not take over that frame's constants.
TEST (EngineGolden, EachSettingChangedAloneSoundsLikeTheReference)
{
    const Automation automation = oneParameterAtATime (2000);
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, (int) (1.5 * fs));
    expectEveryKernelSoundsLike (runReference (in, fs, automation), in, fs, automation, false, "one at a time");
}

TEST_P (EngineBehaviour, NeutralSettingsPassAQuietSineUnchangedFromTheFirstSample)
{
    const double fs = 48000.0;
    StereoSignal sine;
    for (int i = 0; i < 4800; ++i)
    {
        sine.left.push_back (0.1 * std::sin (6.283185307179586 * 997.0 * i / fs));
        sine.right.push_back (0.1 * std::cos (6.283185307179586 * 440.0 * i / fs));
    }

    const auto out = run (sine, fs, neutral());
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_NEAR (out[i].l, sine.left[i], 1e-13) << "frame " << i;
        ASSERT_NEAR (out[i].r, sine.right[i], 1e-13) << "frame " << i;
    }
}

TEST_P (EngineBehaviour, SilenceGivesExactZeros)
{
    CDSP dsp = prepared (44100.0);
    Settings s;
    s.output = 0.995; s.maximize = 1.0; s.safe = true;
    for (int i = 0; i < 100; ++i)
    {
        double l = 1.0, r = 1.0;
        processFrame (dsp, 0.0, 0.0, &l, &r, 44100.0, s);
        ASSERT_EQ (l, 0.0);
        ASSERT_EQ (r, 0.0);
    }
}

TEST_P (EngineBehaviour, MidSideWithIdenticalInputsProcessesTheMidAlone)
{
    const double fs = 48000.0;
    auto in = korvel::testing::makeProgramme (fs, 3000);
    in.right = in.left;

    for (double link : { 0.0, 0.5, 1.0 })
    {
        Settings s;
        s.maximize = 0.8; s.msMode = true; s.chLink = link;
        const auto out = run (in, fs, s);

        Settings alone = s;
        alone.chLink = 0.0;
        const auto reference = run (in, fs, alone);

        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_EQ (out[i].l, out[i].r) << "frame " << i;
            ASSERT_TRUE (closeRelative (out[i].l, reference[i].l, 1e-12)) << "link " << link << " frame " << i;
        }
    }
}

TEST_P (EngineBehaviour, LinkZeroKeepsLanesIndependentAndLinkOneTiesThem)
{
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 3000);
    auto leftOnly = in;
    std::fill (leftOnly.right.begin(), leftOnly.right.end(), 0.0);

    Settings s;
    s.maximize = 0.8; s.chLink = 0.0;
    const auto both = run (in, fs, s);
    const auto alone = run (leftOnly, fs, s);
    for (size_t i = 0; i < both.size(); ++i)
        ASSERT_EQ (both[i].l, alone[i].l) << "frame " << i;

    s.chLink = 1.0;
    CDSP dsp = prepared (fs);
    runEngine (dsp, in, fs, fixed (s));
    for (int stage = 0; stage <= CDSP::ceilingStage; ++stage)
        EXPECT_EQ (dsp.getGainState (0, stage), dsp.getGainState (1, stage)) << "stage " << stage;
    EXPECT_LT (dsp.getGainState (0, CDSP::residualStage), 0.0);
}

TEST_P (EngineBehaviour, MonoWritesOnlyTheLeftOutputAndMatchesALoneLane)
{
    const double fs = 48000.0;
    auto in = korvel::testing::makeProgramme (fs, 2000);
    in.right = in.left;

    Settings s;
    s.maximize = 0.9;
    Settings monoSettings = s;
    monoSettings.mono = true;
    CDSP mono = prepared (fs), stereo = prepared (fs);

    for (size_t i = 0; i < in.size(); ++i)
    {
        double l = 0.0, untouched = 12345.0, sl = 0.0, sr = 0.0;
        processFrame (mono, in.left[i], in.left[i], &l, &untouched, fs, monoSettings);
        processFrame (stereo, in.left[i], in.left[i], &sl, &sr, fs, s);
        ASSERT_EQ (untouched, 12345.0);
        ASSERT_EQ (l, sl) << "frame " << i;
    }
}

TEST_P (EngineBehaviour, MonitorRemovesTheMaximizeGainWhateverTheOutputSetting)
{
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 2000);
    Settings plain;
    plain.maximize = 0.6; plain.output = 1.0;
    const auto heard = run (in, fs, plain);
    const double maximizeGain = std::pow (10.0, 20.0 * 0.6 / 20.0);

    for (double output : { 0.0, 0.5, 1.0 })
    {
        Settings monitored = plain;
        monitored.monitor = true;
        monitored.output = output;
        const auto out = run (in, fs, monitored);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_TRUE (closeRelative (out[i].l * maximizeGain, heard[i].l, 1e-12) || std::abs (heard[i].l) < 1e-7) << "frame " << i;
            ASSERT_TRUE (closeRelative (out[i].r * maximizeGain, heard[i].r, 1e-12) || std::abs (heard[i].r) < 1e-7) << "frame " << i;
        }
    }
}

TEST_P (EngineBehaviour, SafeModeKneeAndMakeup)
{
    // Steady gain of a quiet sine after the bands have settled.
    const auto settledGain = [this] (const Settings& s, double amplitude) {
        const double fs = 48000.0;
        StereoSignal sine;
        for (int i = 0; i < 9600; ++i)
        {
            const double v = amplitude * std::sin (6.283185307179586 * 1000.0 * i / fs);
            sine.left.push_back (v);
            sine.right.push_back (v);
        }
        const auto out = run (sine, fs, s);
        double inPeak = 0.0, outPeak = 0.0;
        for (size_t i = 4800; i < out.size(); ++i)
        {
            inPeak = std::max (inPeak, std::abs (sine.left[i]));
            outPeak = std::max (outPeak, std::abs (out[i].l));
        }
        return outPeak / inPeak;
    };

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
        const double gainDb = 20.0 * std::log10 (settledGain (s, c.amplitude));
        if (c.belowKnee)
            EXPECT_NEAR (gainDb, c.expectedGainDb, 0.02) << "safe " << c.safe << " amplitude " << c.amplitude;
        else
            EXPECT_LT (gainDb, c.expectedGainDb - 0.5) << "safe " << c.safe << " amplitude " << c.amplitude;
    }
}

TEST_P (EngineBehaviour, ReleaseSpansOneHundredToFifteenHundredMilliseconds)
{
    const double fs = 48000.0;
    struct Case { double release; double ms; };
    for (const Case c : { Case { 0.0, 100.0 }, Case { 1.0, 1500.0 }, Case { 0.5, 800.0 } })
    {
        CDSP dsp = prepared (fs);
        Settings s;
        s.maximize = 1.0; s.release = c.release;
        double l, r;
        auto process = [&] (double amplitude, int frames) {
            for (int i = 0; i < frames; ++i)
            {
                const double v = amplitude * std::sin (6.283185307179586 * 1822.0 * i / fs);
                processFrame (dsp, v, v, &l, &r, fs, s);
            }
        };

        process (0.9, 4800);                            // deep band limiting
        process (1e-6, 9600);                           // bands ring down far below the knee
        const double before = dsp.getGainState (0, 20);
        process (1e-6, (int) (c.ms * fs * 0.001));      // pure release toward 0 dB
        const double after = dsp.getGainState (0, 20);

        ASSERT_LT (before, 0.0);
        EXPECT_NEAR (after / before, 0.01, 1e-6) << "release " << c.release;
    }
}

// The engine reads its settings in the units its caller gave it: an engine told other units
// sounds, to the bit, like one with the reference units at the values that mean the same there.
// Safe mode is off, where Release also sets the ceiling's release from its plain value.
TEST_P (EngineBehaviour, ReadsItsSettingsInTheUnitsItWasGiven)
{
    struct Case
    {
        const char* name;
        korvel::dsp::SettingScale SettingScales::* unit;
        korvel::dsp::SettingScale given;
        double Settings::* setting;
        double value;               // in the given unit
        double referenceValue;      // the same in the reference unit
    };
    const Case cases[] = {
        { "input -5 dB", &SettingScales::input, { -10.0, 10.0 }, &Settings::input, 0.5, 0.75 },
        { "output -10 dB", &SettingScales::output, { -40.0, 40.0 }, &Settings::output, 0.75, 0.5 },
        { "maximize +15 dB", &SettingScales::maximize, { 5.0, 20.0 }, &Settings::maximize, 0.5, 0.75 },
        { "release 800 ms", &SettingScales::release, { 400.0, 1600.0 }, &Settings::release, 0.25, 0.5 },
    };

    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 4000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Settings s;
        s.maximize = 0.75;
        s.*c.setting = c.referenceValue;
        const auto want = run (in, fs, s);

        SettingScales units = referenceScales;
        units.*c.unit = c.given;
        CDSP dsp (units, *GetParam());
        dsp.prepare (fs);
        s.*c.setting = c.value;
        const auto got = runEngine (dsp, in, fs, fixed (s));
        for (size_t i = 0; i < in.size(); ++i)
        {
            ASSERT_EQ (got[i].l, want[i].l) << "frame " << i;
            ASSERT_EQ (got[i].r, want[i].r) << "frame " << i;
        }
    }
}

// DoProcess takes a frame's settings one argument each, and each must reach its own setting: with
// every amount different from the others and each switch on alone, it gives what the same
// settings give by name.
TEST_P (EngineBehaviour, DoProcessHandsEveryArgumentToItsOwnSetting)
{
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 2000);

    Settings distinct;
    for (size_t k = 0; k < std::size (frameAmounts); ++k)
        distinct.*frameAmounts[k] = valueFor (frameAmounts[k], 0.3 + 0.08 * (double) k);
    std::vector<Settings> cases { distinct };
    for (const auto field : frameSwitches)
    {
        cases.push_back (distinct);
        cases.back().*field = true;
    }
    cases.push_back (distinct);
    cases.back().mono = true;

    for (const auto& s : cases)
    {
        const auto want = run (in, fs, s);
        ASSERT_GT (peakOf (want), 0.1) << "the stimulus must drive the engine";
        CDSP dsp = prepared (fs);
        for (size_t i = 0; i < in.size(); ++i)
        {
            double l = 0.0, r = 0.0;
            dsp.DoProcess (in.left[i], s.mono ? in.left[i] : in.right[i], &l, &r, fs, s.input, s.output, s.maximize, s.release,
                           s.softknee, s.softclip, s.chLink, s.msMode, s.monitor, s.safe, s.mono);
            ASSERT_EQ (l, want[i].l) << "frame " << i << " ms " << s.msMode << " monitor " << s.monitor << " safe " << s.safe;
            if (! s.mono)
            {
                ASSERT_EQ (r, want[i].r) << "frame " << i << " ms " << s.msMode << " monitor " << s.monitor << " safe " << s.safe;
            }
        }
    }
}

TEST (EngineWindow, ANewSampleRateRemakesTheLoudnessWindow)
{
    CDSP dsp (referenceScales);
    dsp.prepare (48000.0);
    EXPECT_EQ (dsp.getWindowLength(), 19200);

    Settings s;
    s.maximize = 0.5; s.safe = true;
    double l, r;
    processFrame (dsp, 0.5, 0.5, &l, &r, 44100.0, s);
    EXPECT_EQ (dsp.getWindowLength(), 17640);
    EXPECT_EQ (dsp.getWindowRate(), 44100.0);

    dsp.prepare (96000.0);
    EXPECT_EQ (dsp.getWindowLength(), 38400);
}

// Blocks through processBlock against the same frames one at a time, on every kernel: the
// doubles must be the same to the bit, and so must the engine's state afterwards.
namespace
{
    using korvel::dsp::FrameSettings;

    // Every kernel built in; the ones this processor cannot run are skipped by name.
    std::vector<const EngineKernel*> builtKernels()
    {
#if KORVEL_X86_KERNELS
        return { &korvel::dsp::avx512Kernel, &korvel::dsp::avx2Kernel, &korvel::dsp::genericKernel };
#elif KORVEL_NEON_KERNEL
        return { &korvel::dsp::neonKernel, &korvel::dsp::genericKernel };
#else
        return { &korvel::dsp::genericKernel };
#endif
    }

    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    // The settings stay for `frames` frames at a time, so that runs of equal settings meet changes.
    Automation heldFor (size_t frames, Automation at)
    {
        return [frames, at] (size_t i) { return at (i - i % frames); };
    }

    struct BlockCase
    {
        const char* name;
        double fs;
        StereoSignal in;
        Automation at;
        bool mono;
        std::vector<int> blockSizes;   // used in turn
        int preparedBlock;             // what prepare is told to expect
    };

    const std::vector<int> mixedBlocks { 512, 1, 33, 7, 4096, 8, 100, 31, 32, 2, 700 };

    class EngineBlocks : public testing::TestWithParam<const EngineKernel*>
    {
    protected:
        void SetUp() override
        {
            const auto list = korvel::dsp::runnableKernels();
            if (std::find (list.begin(), list.end(), GetParam()) == list.end())
                GTEST_SKIP() << "this processor cannot run the " << GetParam()->name << " kernel";
        }

        void expectSameAsFrameByFrame (const BlockCase& c) const
        {
            SCOPED_TRACE (c.name);
            const size_t n = c.in.size();

            CDSP frames (referenceScales, *GetParam());
            frames.prepare (c.fs, c.preparedBlock);
            const auto want = runEngine (frames, c.in, c.fs, c.at);

            CDSP blocks (referenceScales, *GetParam());
            blocks.prepare (c.fs, c.preparedBlock);
            std::vector<FrameSettings> settings (n);
            for (size_t i = 0; i < n; ++i)
                settings[i] = c.at (i);

            // In place, as the processor does it.
            std::vector<double> left = c.in.left, right = c.mono ? c.in.left : c.in.right;
            size_t pos = 0;
            for (size_t k = 0; pos < n; ++k)
            {
                const int len = (int) std::min ((size_t) c.blockSizes[k % c.blockSizes.size()], n - pos);
                blocks.processBlock (&left[pos], c.mono ? &left[pos] : &right[pos], &left[pos], c.mono ? nullptr : &right[pos],
                                     len, c.fs, &settings[pos], c.mono);
                pos += (size_t) len;
            }

            ASSERT_GT (peakOf (want), 0.1) << "the stimulus must drive the engine";
            for (size_t i = 0; i < n; ++i)
            {
                ASSERT_TRUE (sameBits (left[i], want[i].l)) << "frame " << i << ": " << left[i] << " instead of " << want[i].l;
                if (! c.mono)
                {
                    ASSERT_TRUE (sameBits (right[i], want[i].r)) << "frame " << i << ": " << right[i] << " instead of " << want[i].r;
                }
            }

            for (int lane = 0; lane < 2; ++lane)
                for (int stage = 0; stage <= CDSP::ceilingStage; ++stage)
                    EXPECT_TRUE (sameBits (blocks.getGainState (lane, stage), frames.getGainState (lane, stage)))
                        << "lane " << lane << " stage " << stage;
        }
    };

    Settings heavySafeMidSide()
    {
        return heavy ([] (Settings& s) { s.safe = true; s.msMode = true; s.chLink = 0.3; s.softclip = 0.8; });
    }
}

INSTANTIATE_TEST_SUITE_P (Kernels, EngineBlocks, testing::ValuesIn (builtKernels()), kernelName);

// Every rate the processor accepts, in blocks of many sizes; at the lowest rate past the length of
// the loudness window, so that safe mode's window wraps.
TEST_P (EngineBlocks, EveryRateGivesTheSameBitsAsFrameByFrame)
{
    for (const double fs : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 })
    {
        SCOPED_TRACE (fs);
        const int frames = fs == 22050.0 ? 12000 : 6000;
        const auto in = korvel::testing::makeProgramme (fs, frames);
        expectSameAsFrameByFrame ({ "heavy", fs, in, fixed (heavy()), false, mixedBlocks, 4096 });
        expectSameAsFrameByFrame ({ "safe m/s", fs, in, fixed (heavySafeMidSide()), false, mixedBlocks, 4096 });
    }
}

// After loud programme the bands ring down through the silence floor into exact zeros, where one
// output more or less below 1e-8 would change a band's future.
TEST_P (EngineBlocks, RingDownsIntoSilenceGiveTheSameBits)
{
    struct Case { double fs, programmeSeconds, totalSeconds; };
    for (const Case c : { Case { 48000.0, 0.1, 0.6 }, Case { 192000.0, 0.05, 0.4 } })
    {
        SCOPED_TRACE (c.fs);
        auto in = korvel::testing::makeProgramme (c.fs, (int) (c.programmeSeconds * c.fs));
        in.left.resize ((size_t) (c.totalSeconds * c.fs), 0.0);
        in.right.resize (in.left.size(), 0.0);
        expectSameAsFrameByFrame ({ "ring-down", c.fs, in, fixed (heavySafeMidSide()), false, mixedBlocks, 4096 });
    }
}

// Every parameter changes inside the blocks, the switches included, at every sample and in runs
// of equal settings.
TEST_P (EngineBlocks, ParameterChangesInsideBlocksGiveTheSameBits)
{
    for (const double fs : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (fs);
        const auto in = korvel::testing::makeProgramme (fs, 20000);
        expectSameAsFrameByFrame ({ "every sample", fs, in, everyParameterMoving (12), false, mixedBlocks, 4096 });
        expectSameAsFrameByFrame ({ "held runs", fs, in, heldFor (5, everyParameterMoving (12)), false, mixedBlocks, 4096 });
        expectSameAsFrameByFrame ({ "one at a time", fs, in, oneParameterAtATime (45), false, mixedBlocks, 4096 });
    }
}

// Mono, monitor and unlinked lanes, and blocks longer than prepared, which go in pieces.
TEST_P (EngineBlocks, LayoutsModesAndLongBlocksGiveTheSameBits)
{
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 9000);
    const BlockCase cases[] = {
        { "mono", fs, in, fixed (heavy ([] (Settings& s) { s.mono = true; })), true, mixedBlocks, 4096 },
        { "mono automated", fs, in, [] (size_t i) { auto s = everyParameterMoving (12) (i); s.mono = true; return s; }, true, mixedBlocks, 4096 },
        { "monitor unlinked", fs, in, fixed (heavy ([] (Settings& s) { s.monitor = true; s.chLink = 0.0; s.output = 0.2; })), false, mixedBlocks, 4096 },
        { "pieces", fs, in, fixed (heavySafeMidSide()), false, { 1000, 39, 41, 8, 7, 2000 }, 40 },
        { "frame by frame only", fs, in, fixed (heavy()), false, { 300, 5 }, 1 },
    };
    for (const auto& c : cases)
        expectSameAsFrameByFrame (c);
}

// Output is a plain gain after every other stage: a run at Output 0 dB, each sample times the
// factor outputGain gives and then flushed if tiny, is the run at another Output to the bit, in
// every kernel. A delivery in the renderer makes its file that way from a render it kept.
TEST (EngineOutput, ARunAtZeroDbTimesOutputGainIsTheRunAtThatOutput)
{
    const double fs = 48000.0;
    const auto in = korvel::testing::makeProgramme (fs, 6000);
    const auto atZeroDb = heavy ([] (Settings& s) { s.output = 1.0; });
    for (const auto* kernel : runnable())
    {
        SCOPED_TRACE (kernel->name);
        CDSP reference (referenceScales, *kernel);
        reference.prepare (fs);
        EXPECT_EQ (reference.outputGain (1.0), 1.0) << "0 dB is the factor 1";
        const auto base = runEngine (reference, in, fs, fixed (atZeroDb));
        ASSERT_GT (peakOf (base), 0.5);

        for (const double output : { 0.0, 0.3, 0.9, 0.995, 0.999 })
        {
            SCOPED_TRACE (output);
            auto s = atZeroDb;
            s.output = output;
            CDSP dsp (referenceScales, *kernel);
            dsp.prepare (fs);
            const auto got = runEngine (dsp, in, fs, fixed (s));
            const double gain = dsp.outputGain (output);
            EXPECT_LT (gain, 1.0);
            size_t differing = 0;
            for (size_t i = 0; i < got.size(); ++i)
                differing += got[i].l != korvel::gain::flushTiny (base[i].l * gain) || got[i].r != korvel::gain::flushTiny (base[i].r * gain);
            EXPECT_EQ (differing, 0u);
        }
    }
}
