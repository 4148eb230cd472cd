#pragma once

// The engine's maths, written once over a small set of vector operations (Ops) and built by each
// kernel unit for its own instruction set: the formulas of every stage, and the engine's work
// frame by frame. EngineWavefront.h arranges the same formulas for runs of many frames.
//
// Only the kernel units include this file, each with its Ops type in an unnamed namespace. That
// keeps every instantiation inside its unit: a shared copy compiled for AVX-512 must never be
// picked by the linker for code that runs on a processor without it. For the same reason the
// kernels use no inline library templates, and the functions of GainMath.h are static.
//
// Ops provides:
// - Vec, a double or a vector of `width` doubles, with load and store of aligned rows, loadu (any
//   address), gather (a vector from `width` values held one by one), pair (two values in a
//   vector), abs, exp, log10, anyQuiet (some element below the silence floor), last (the last
//   element) and shiftIn (the last element of one vector, then all but the last of another);
// - exp8, eight single values through one vector call, kept in registers;
// - expValues and log10Values, any number of single values in place. Each value always goes
//   through the same vector function, whatever else travels with it, so one value gets the same
//   result alone or among others.

#include "EngineKernel.h"
#include "EngineTuning.h"
#include "GainMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace korvel::dsp
{
    template <class Ops>
    struct FrameProcessor
    {
        using Vec = typename Ops::Vec;
        static constexpr int width = Ops::width;
        static constexpr int bandVectors = numBands / width;

        static_assert (numBands % width == 0, "the bands must fill whole vectors");

        static constexpr double floor = korvel::gain::silenceFloor;
        static constexpr double silenceDb = korvel::gain::silenceDb;

        // dB of gain state to the exponent of its factor: exp (s * dbToExponent) = 10^(s / 20).
        static constexpr double dbToExponent = korvel::gain::ln10c / 20.0;

        template <class V>
        static V splat (double x) { return V {} + x; }

        //==============================================================================================
        // The formulas, for single values (V = double) or vectors of them.

        // A frame's value (double) or a vector of them, one per band (Vec).
        template <bool vector, class = void>
        struct Value { using Type = double; };
        template <class Unused>
        struct Value<true, Unused> { using Type = Vec; };

        // A soft-knee gain curve, with its divisions turned into multiplications once per frame.
        template <bool vector>
        struct Curve
        {
            using V = typename Value<vector>::Type;
            V threshold, halfWidth, invRatio, slopeMinusOne, invFourHalfWidth, lower, upper;
        };

        static constexpr Curve<false> curve (double th, double w, double ratio, double slope)
        {
            // invFourHalfWidth is infinite when w is 0, where the knee is never taken.
            return { th, w, 1.0 / ratio, slope, 1.0 / (4.0 * w), th - w, th + w };
        }

        static Curve<true> splatCurve (const Curve<false>& c)
        {
            return { splat<Vec> (c.threshold), splat<Vec> (c.halfWidth), splat<Vec> (c.invRatio), splat<Vec> (c.slopeMinusOne),
                     splat<Vec> (c.invFourHalfWidth), splat<Vec> (c.lower), splat<Vec> (c.upper) };
        }

        // C(v) - v for a level v in dB: 0 below the knee, the ratio above it, the quadratic between.
        template <class V, bool vector>
        static V gainChange (V v, const Curve<vector>& c)
        {
            const V above = c.threshold + (v - c.threshold) * c.invRatio;
            const V d = v - c.threshold + c.halfWidth;
            const V knee = v + c.slopeMinusOne * d * d * c.invFourHalfWidth;
            const V shaped = v <= c.lower ? v : (v > c.upper ? above : knee);
            return shaped - v;
        }

        // What a linked stage takes from a frame's settings: its curve, the link and the smoothing.
        template <bool vector>
        struct Limits
        {
            using V = typename Value<vector>::Type;
            Curve<vector> curve;
            V keep, link, attack, release;   // keep is 1 - link
        };

        static Limits<true> splatLimits (const Limits<false>& p)
        {
            return { splatCurve (p.curve), splat<Vec> (p.keep), splat<Vec> (p.link), splat<Vec> (p.attack), splat<Vec> (p.release) };
        }

        // Links a pair of gain changes: each lane's target moves toward the smaller change.
        template <class V, bool vector>
        static void linkedTargets (V g0, V g1, V& t0, V& t1, const Limits<vector>& p)
        {
            const V m = g0 < g1 ? g0 : g1;   // g1 when g0 is not a number
            t0 = g0 * p.keep + m * p.link;
            t1 = g1 * p.keep + m * p.link;
        }

        // Moves a gain state toward its target: attack while the gain must fall, release otherwise.
        template <class V>
        static V smoothToward (V s, V t, V attack, V release)
        {
            const V c = s > t ? attack : release;
            return (s - t) * c + t;
        }

        template <class V, bool vector>
        static void smoothLinked (V g0, V g1, V& s0, V& s1, const Limits<vector>& p)
        {
            V t0, t1;
            linkedTargets (g0, g1, t0, t1, p);
            s0 = smoothToward (s0, t0, p.attack, p.release);
            s1 = smoothToward (s1, t1, p.attack, p.release);
        }

        // Tiny values become exact zeros.
        template <class V>
        static V flushTiny (V x)
        {
            if constexpr (std::is_same_v<V, double>)
                return korvel::gain::flushTiny (x);
            else
                return Ops::abs (x) < splat<V> (floor) ? splat<V> (0.0) : x;
        }

        // 20 log10 |x| of a vector, and -160 dB below the silence floor.
        static Vec levelsDb (Vec x)
        {
            const Vec a = Ops::abs (x);
            const auto audible = a >= splat<Vec> (floor);
            const Vec logs = Ops::log10 (audible ? a : splat<Vec> (1.0));   // no special cases for the maths library
            return audible ? logs * 20.0 : splat<Vec> (silenceDb);
        }

        // The same for any number of single values.
        static void levelsDb (const double* x, double* levels, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                const double a = std::fabs (x[i]);
                levels[i] = a >= floor ? a : 1.0;
            }
            Ops::log10Values (levels, count);
            for (int i = 0; i < count; ++i)
                levels[i] = std::fabs (x[i]) >= floor ? 20.0 * levels[i] : silenceDb;
        }

        // The parts of a band's output that do not wait for its input: its history times its
        // coefficients (b2 is -b0).
        template <class V>
        static void historyTerms (V b0, V a1, V a2, V x2, V y1, V y2, V& b2x2, V& a1y1, V& a2y2)
        {
            b2x2 = -b0 * x2;
            a1y1 = a1 * y1;
            a2y2 = a2 * y2;
        }

        // A band's output for its input r: (b0 r + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0, in this
        // order of roundings, like the plain formula. Every band repeats its arithmetic rounding for
        // rounding: the bands' resonances amplify any difference, and near the silence floor a
        // difference can decide whether a band rings on or falls silent. b1 is 0, so its term could
        // change only the sign of a zero, which the silence floor clears.
        template <class V>
        static V bandOutput (V b0, V a0, V r, V b2x2, V a1y1, V a2y2)
        {
            return (((b0 * r + b2x2) - a1y1) - a2y2) / a0;
        }

        //==============================================================================================
        // What a frame's settings give, worked out once for each run of equal settings.

        // A setting in its unit. Written out here rather than as a function of SettingScale, whose
        // one copy the linker might take from another instruction set's unit (see above).
        static double inUnit (const SettingScale& scale, double v) { return scale.offset + scale.factor * v; }

        struct FrameConstants
        {
            double inputGain, maximizeGain, outputGain, makeup, fastRelease;
            double safeFullRelease, safeReleaseScale;   // safe mode's ceiling release before the crest factor
            Limits<false> bands;                        // the band and residual stages
            Curve<false> ceiling;
            bool msMode, monitor, safe;
        };

        static double outputExponent (const SettingScales& scales, double output)
        {
            return korvel::gain::gainExponent (inUnit (scales.output, output));
        }

        // The factor Output multiplies the engine's last sample by, as constantsFor works it out
        // (each lane of the vector exponential stands alone). A renderer that kept a render made
        // at 0 dB makes any other Output from it with this, to the bit.
        static double outputGain (const SettingScales& scales, double output)
        {
            double e[8] = { outputExponent (scales, output), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
            Ops::exp8 (e);
            return e[0];
        }

        static FrameConstants constantsFor (const FrameSettings& s, double fs, const SettingScales& scales)
        {
            using namespace korvel::gain;
            using namespace tuning;
            FrameConstants c;

            const double k = s.safe ? safeKneeFloor + safeKneeSpan * s.softknee : s.softknee;

            // The gains ahead of the band split come from the C library's exp, as the plain
            // formulas do: the bands repeat the plain arithmetic bit for bit only when their input
            // does.
            c.inputGain = dbToFactor (inUnit (scales.input, s.input));
            c.maximizeGain = dbToFactor (inUnit (scales.maximize, s.maximize));

            // The other gains and smoothing coefficients, with one vector exponential.
            double e[8] = {
                outputExponent (scales, s.output),
                smoothingExponent (attackMs, fs),
                smoothingExponent (inUnit (scales.release, s.release), fs),
                smoothingExponent (fastReleaseMs, fs),
                gainExponent (makeupPerKneeDb * k),
                0.0, 0.0, 0.0
            };
            Ops::exp8 (e);
            c.outputGain = e[0];
            c.fastRelease = e[3];
            c.makeup = e[4];
            c.bands = { curve (bandThresholdPerKneeDb * k + bandThresholdHardKneeDb, bandKneeHalfWidthPerKneeDb * k, bandRatio,
                               bandKneeSlope),
                        1.0 - s.chLink, s.chLink, e[1], e[2] };

            c.safeFullRelease = safeReleasePerReleaseMs * s.release + safeReleaseBaseMs;
            c.safeReleaseScale = 1.0 - safeReleaseSoftclipShortening * s.softclip;
            c.ceiling = curve (ceilingThresholdDb, ceilingKneeHalfWidthPerSoftclipDb * s.softclip, ceilingRatio, ceilingKneeSlope);
            c.msMode = s.msMode;
            c.monitor = s.monitor;
            c.safe = s.safe;
            return c;
        }

        static bool same (double x, double y)
        {
            uint64_t bx, by;
            std::memcpy (&bx, &x, sizeof bx);
            std::memcpy (&by, &y, sizeof by);
            return bx == by;
        }

        // Whether two frames' settings are the same to the bit, so that one's constants serve both:
        // every field of the lists in EngineSettings.h, which name them all.
        static bool sameSettings (const FrameSettings& a, const FrameSettings& b)
        {
            for (const auto field : frameAmounts)
                if (! same (a.*field, b.*field))
                    return false;
            for (const auto field : frameSwitches)
                if (a.*field != b.*field)
                    return false;
            return true;
        }

        // A frame's constants, taken over from the frame before when its settings and rate were the
        // same, be it in this run or the run before.
        static FrameConstants constantsOf (EngineState& st, const FrameSettings& s, double fs, const SettingScales& scales)
        {
            static_assert (sizeof (FrameConstants) <= sizeof (st.lastConstants), "the constants must fit");
            FrameConstants c;
            if (st.lastValid && same (st.lastRate, fs) && sameSettings (st.lastSettings, s))
            {
                std::memcpy (&c, st.lastConstants, sizeof c);
                return c;
            }

            c = constantsFor (s, fs, scales);
            std::memcpy (st.lastConstants, &c, sizeof c);
            st.lastSettings = s;
            st.lastRate = fs;
            st.lastValid = true;
            return c;
        }

        // The lanes of a frame: its input with the input and maximize gains, in mid/side when asked.
        static void lanes (const FrameConstants& c, double inL, double inR, double* r)
        {
            const double p0 = inL * c.inputGain * c.maximizeGain;
            const double p1 = inR * c.inputGain * c.maximizeGain;
            r[0] = c.msMode ? (p1 + p0) * 0.5 : p0;
            r[1] = c.msMode ? (p0 - p1) * 0.5 : p1;
        }

        //==============================================================================================
        // The band stage of one frame.

        struct BandFrame
        {
            alignas (64) double b2x2[numLanes][numBands], a1y1[numLanes][numBands], a2y2[numLanes][numBands];
        };

        static void historyTerms (const EngineState& st, BandFrame& f)
        {
            for (int lane = 0; lane < numLanes; ++lane)
                for (int b = 0; b < numBands; b += width)
                {
                    Vec b2x2, a1y1, a2y2;
                    historyTerms (Ops::load (st.b0 + b), Ops::load (st.a1 + b), Ops::load (st.a2 + b), Ops::load (st.x2[lane] + b),
                                  Ops::load (st.y1[lane] + b), Ops::load (st.y2[lane] + b), b2x2, a1y1, a2y2);
                    Ops::store (f.b2x2[lane] + b, b2x2);
                    Ops::store (f.a1y1[lane] + b, a1y1);
                    Ops::store (f.a2y2[lane] + b, a2y2);
                }
        }

        static double bandOutput (const EngineState& st, const BandFrame& f, int lane, int b, double r)
        {
            return bandOutput (st.b0[b], st.a0[b], r, f.b2x2[lane][b], f.a1y1[lane][b], f.a2y2[lane][b]);
        }

        // Splits the bands off the running signal r, one band after another, each from what the
        // bands before it left; r ends as the residual. A band output below the silence floor is 0
        // and leaves r as it was; that is rare in sound, so the split first runs without that test
        // on its serial path, and a lane runs again with it when any of its outputs fell below the
        // floor. Finally every band's history moves on.
        //
        // The outputs are gathered into vectors in registers: wide loads of values just stored one
        // by one would wait for those stores.
        static void splitBands (EngineState& st, const BandFrame& f, double (&r)[numLanes], Vec (&y)[numLanes][bandVectors])
        {
            const double input[numLanes] = { r[0], r[1] };
            double in[numLanes][numBands], out[numLanes][numBands];

            for (int b = 0; b < numBands; ++b)
                for (int lane = 0; lane < numLanes; ++lane)
                {
                    in[lane][b] = r[lane];
                    out[lane][b] = bandOutput (st, f, lane, b, r[lane]);
                    r[lane] -= out[lane][b];
                }

            for (int lane = 0; lane < numLanes; ++lane)
            {
                bool quiet = false;
                for (int v = 0; v < bandVectors; ++v)
                {
                    y[lane][v] = Ops::gather (out[lane] + v * width);
                    quiet = quiet || Ops::anyQuiet (y[lane][v]);
                }

                if (quiet)
                {
                    r[lane] = input[lane];
                    for (int b = 0; b < numBands; ++b)
                    {
                        in[lane][b] = r[lane];
                        out[lane][b] = flushTiny (bandOutput (st, f, lane, b, r[lane]));
                        r[lane] -= out[lane][b];
                    }

                    for (int v = 0; v < bandVectors; ++v)
                        y[lane][v] = Ops::gather (out[lane] + v * width);
                }

                for (int v = 0; v < bandVectors; ++v)
                {
                    const int b = v * width;
                    Ops::store (st.x2[lane] + b, Ops::load (st.x1[lane] + b));
                    Ops::store (st.x1[lane] + b, Ops::gather (in[lane] + b));
                    Ops::store (st.y2[lane] + b, Ops::load (st.y1[lane] + b));
                    Ops::store (st.y1[lane] + b, y[lane][v]);
                }
            }
        }

        // Limits the bands, both lanes and all bands at once, and returns the per-lane sums of
        // their gained outputs, added band after band. The maths library calls come in runs, with
        // little else alive across them.
        static void limitBands (EngineState& st, const Vec (&y)[numLanes][bandVectors], const Limits<false>& settings,
                                double (&sums)[numLanes])
        {
            const Limits<true> p = splatLimits (settings);

            Vec levels[numLanes][bandVectors];
            for (int v = 0; v < bandVectors; ++v)
                for (int lane = 0; lane < numLanes; ++lane)
                    levels[lane][v] = levelsDb (y[lane][v]);

            Vec factors[numLanes][bandVectors];
            for (int v = 0; v < bandVectors; ++v)
            {
                const int b = v * width;
                Vec s0 = Ops::load (st.bandGain[0] + b);
                Vec s1 = Ops::load (st.bandGain[1] + b);
                smoothLinked (gainChange (levels[0][v], p.curve), gainChange (levels[1][v], p.curve), s0, s1, p);
                Ops::store (st.bandGain[0] + b, s0);
                Ops::store (st.bandGain[1] + b, s1);
                factors[0][v] = s0 * dbToExponent;
                factors[1][v] = s1 * dbToExponent;
            }

            for (int v = 0; v < bandVectors; ++v)
                for (int lane = 0; lane < numLanes; ++lane)
                    factors[lane][v] = Ops::exp (factors[lane][v]);

            for (int lane = 0; lane < numLanes; ++lane)
            {
                alignas (64) double gained[numBands];
                for (int v = 0; v < bandVectors; ++v)
                    Ops::store (gained + v * width, y[lane][v] * factors[lane][v]);

                double sum = 0.0;
                for (int b = 0; b < numBands; ++b)
                    sum += gained[b];
                sums[lane] = sum;
            }
        }

        //==============================================================================================
        // The stages after the bands, for a run of frames whose band stage is done.

        static const Curve<false>& twoToOneCurve()
        {
            using namespace tuning;
            static constexpr Curve<false> c = curve (twoToOneThresholdDb, twoToOneKneeHalfWidthDb, twoToOneRatio, twoToOneKneeSlope);
            return c;
        }

        // The targets of a linked stage for a frame's two levels: the curve takes both at once
        // (with vectors, without the branches that a level near a knee edge would keep guessing
        // wrong), then the link.
        static void pairTargets (const double* level, const Curve<false>& curve, const Limits<false>& link, double* targets)
        {
            double g0, g1;
            if constexpr (width > 1)
            {
                const Vec g = gainChange (Ops::pair (level[0], level[1]), splatCurve (curve));
                g0 = g[0];
                g1 = g[1];
            }
            else
            {
                g0 = gainChange (level[0], curve);
                g1 = gainChange (level[1], curve);
            }
            linkedTargets (g0, g1, targets[0], targets[1], link);
        }

        // A stage's pair of states moves toward a frame's targets; with vectors both lanes at once,
        // without branches.
        static void smoothPairState (double (&state)[numLanes], const double* targets, double attack, double release)
        {
            if constexpr (width > 1)
            {
                const Vec s = smoothToward (Ops::pair (state[0], state[1]), Ops::pair (targets[0], targets[1]),
                                            splat<Vec> (attack), splat<Vec> (release));
                state[0] = s[0];
                state[1] = s[1];
            }
            else
            {
                state[0] = smoothToward (state[0], targets[0], attack, release);
                state[1] = smoothToward (state[1], targets[1], attack, release);
            }
        }

        // Recombination of a frame's residual (with its factors) and band sums, the makeup gain,
        // mid/side decoding, and the loudness window: a 0.4 s ring of squared peaks. In safe mode
        // the ceiling's release follows the crest factor over the window: then the exponent of its
        // coefficient goes to safeExponent, and the answer is true.
        static bool mixFrame (EngineState& st, const Run& run, const FrameConstants& c, const double* res, const double* g,
                              const double* sums, double* signal, double& safeExponent)
        {
            const double s0 = (res[0] * g[0] + sums[0]) * c.makeup;
            const double s1 = run.mono ? 0.0 : (res[1] * g[1] + sums[1]) * c.makeup;
            const double L = c.msMode ? s0 + s1 : s0;
            const double R = c.msMode ? s0 - s1 : s1;
            signal[0] = L;
            signal[1] = R;

            const double absL = std::fabs (L), absR = std::fabs (R);
            const double peak = absL > absR ? absL : absR;
            const double remaining = st.windowSum - run.window[st.windowIndex];
            st.windowSum = (0.0 < remaining ? remaining : 0.0) + peak * peak;
            run.window[st.windowIndex] = peak * peak;
            if (++st.windowIndex >= run.windowLength)
                st.windowIndex = 0;

            if (! c.safe)
                return false;

            using namespace tuning;
            const double rms = std::sqrt (st.windowSum / run.windowLength) + crestFloor;
            const double pk = peak + crestFloor;
            const double full = c.safeFullRelease;
            const double t = pk < rms ? full : rms / pk * (full - fastReleaseMs) + fastReleaseMs;
            safeExponent = korvel::gain::smoothingExponent (t * c.safeReleaseScale, run.sampleRate);
            return true;
        }

        // The ceiling's input level: the 2:1 stage's input level plus its gain (R is silent after
        // the 2:1 stage in mono).
        static double ceilingLevel (double level, double twoToOneGain, bool silent)
        {
            const double v = level + twoToOneGain;
            return silent ? silenceDb : (v > silenceDb ? v : silenceDb);
        }

        // Output gain, or in monitor mode the maximize gain taken off again.
        static void writeFrame (const Run& run, int f, const FrameConstants& c, const double* signal, const double* factors)
        {
            const double L = signal[0] * factors[0];
            const double R = signal[1] * factors[1];
            run.outL[f] = flushTiny (c.monitor ? L / c.maximizeGain : L * c.outputGain);
            if (! run.mono)
                run.outR[f] = flushTiny (c.monitor ? R / c.maximizeGain : R * c.outputGain);
        }

        // The stages after the bands for one frame: residual, recombination, 2:1 stage around 0 dB
        // releasing in 1.6 ms, the ceiling just under 0 dBFS with its knee width set by the
        // soft-clip amount, and the output. Both the 2:1 stage's and the ceiling's gains are applied
        // at once.
        static void finishFrame (EngineState& st, const Run& run, int f, const FrameConstants& c, const double* residual,
                                 const double* sums)
        {
            double levels[numLanes], targets[numLanes], factors[numLanes], signal[numLanes];
            levelsDb (residual, levels, numLanes);
            pairTargets (levels, c.bands.curve, c.bands, targets);
            smoothPairState (st.residualGain, targets, c.bands.attack, c.bands.release);
            factors[0] = st.residualGain[0] * dbToExponent;
            factors[1] = st.residualGain[1] * dbToExponent;
            Ops::expValues (factors, numLanes);

            double ceilingRelease = c.fastRelease;
            if (mixFrame (st, run, c, residual, factors, sums, signal, ceilingRelease))
                Ops::expValues (&ceilingRelease, 1);

            levelsDb (signal, levels, numLanes);
            pairTargets (levels, twoToOneCurve(), c.bands, targets);
            smoothPairState (st.twoToOneGain, targets, c.bands.attack, c.fastRelease);

            for (int lane = 0; lane < numLanes; ++lane)
                levels[lane] = ceilingLevel (levels[lane], st.twoToOneGain[lane], lane == 1 && run.mono);
            pairTargets (levels, c.ceiling, c.bands, targets);
            smoothPairState (st.ceilingGain, targets, c.bands.attack, ceilingRelease);

            factors[0] = (st.twoToOneGain[0] + st.ceilingGain[0]) * dbToExponent;
            factors[1] = (st.twoToOneGain[1] + st.ceilingGain[1]) * dbToExponent;
            Ops::expValues (factors, numLanes);
            writeFrame (run, f, c, signal, factors);
        }

        // Room for finishFrames: two values per frame (lane 0, lane 1) in each array but the last
        // two, which hold one.
        struct FinishWork
        {
            double* signal;
            double* levels;
            double* targets;
            double* factors;
            double* twoToOne;
            double* ceilingRelease;
            double* safeRelease;
        };

        // A stage's pair of states moves toward its targets frame after frame, as smoothPairState
        // does, but with the states kept in registers; each frame's states go to `use`.
        template <class Release, class Use>
        static void smoothStates (double (&state)[numLanes], const double* targets, int count, const FrameConstants* c,
                                  Release releaseOf, Use use)
        {
            if constexpr (width > 1)
            {
                Vec s = Ops::pair (state[0], state[1]);
                for (int f = 0; f < count; ++f)
                {
                    s = smoothToward (s, Ops::pair (targets[numLanes * f], targets[numLanes * f + 1]),
                                      splat<Vec> (c[f].bands.attack), splat<Vec> (releaseOf (f)));
                    use (f, s[0], s[1]);
                }
                state[0] = s[0];
                state[1] = s[1];
            }
            else
            {
                for (int f = 0; f < count; ++f)
                {
                    smoothPairState (state, targets + numLanes * f, c[f].bands.attack, releaseOf (f));
                    use (f, state[0], state[1]);
                }
            }
        }

        // finishFrame for frames first .. first + count - 1 of a run, with residual, bandSums and c
        // from the first of them on. Each stage's states move frame after frame; everything else,
        // the levels and factors from the maths library included, is worked out for all frames at
        // once, which gives every frame what finishFrame gives it.
        static void finishFrames (EngineState& st, const Run& run, int first, int count, const FrameConstants* c,
                                  const double* residual, const double* bandSums, const FinishWork& w)
        {
            const int values = numLanes * count;

            levelsDb (residual, w.levels, values);
            for (int f = 0; f < count; ++f)
                pairTargets (w.levels + numLanes * f, c[f].bands.curve, c[f].bands, w.targets + numLanes * f);
            smoothStates (st.residualGain, w.targets, count, c, [c] (int f) { return c[f].bands.release; },
                          [&w] (int f, double s0, double s1) {
                              w.factors[numLanes * f] = s0 * dbToExponent;
                              w.factors[numLanes * f + 1] = s1 * dbToExponent;
                          });
            Ops::expValues (w.factors, values);

            int safeFrames = 0;
            for (int f = 0; f < count; ++f)
                if (mixFrame (st, run, c[f], residual + numLanes * f, w.factors + numLanes * f, bandSums + numLanes * f,
                              w.signal + numLanes * f, w.safeRelease[safeFrames]))
                    ++safeFrames;
            Ops::expValues (w.safeRelease, safeFrames);

            safeFrames = 0;
            for (int f = 0; f < count; ++f)
                w.ceilingRelease[f] = c[f].safe ? w.safeRelease[safeFrames++] : c[f].fastRelease;

            levelsDb (w.signal, w.levels, values);
            for (int f = 0; f < count; ++f)
                pairTargets (w.levels + numLanes * f, twoToOneCurve(), c[f].bands, w.targets + numLanes * f);
            smoothStates (st.twoToOneGain, w.targets, count, c, [c] (int f) { return c[f].fastRelease; },
                          [&w] (int f, double s0, double s1) {
                              w.twoToOne[numLanes * f] = s0;
                              w.twoToOne[numLanes * f + 1] = s1;
                          });

            for (int i = 0; i < values; ++i)
                w.levels[i] = ceilingLevel (w.levels[i], w.twoToOne[i], i % numLanes == 1 && run.mono);
            for (int f = 0; f < count; ++f)
                pairTargets (w.levels + numLanes * f, c[f].ceiling, c[f].bands, w.targets + numLanes * f);
            smoothStates (st.ceilingGain, w.targets, count, c, [&w] (int f) { return w.ceilingRelease[f]; },
                          [&w] (int f, double s0, double s1) {
                              w.factors[numLanes * f] = (w.twoToOne[numLanes * f] + s0) * dbToExponent;
                              w.factors[numLanes * f + 1] = (w.twoToOne[numLanes * f + 1] + s1) * dbToExponent;
                          });
            Ops::expValues (w.factors, values);

            for (int f = 0; f < count; ++f)
                writeFrame (run, first + f, c[f], w.signal + numLanes * f, w.factors + numLanes * f);
        }

        //==============================================================================================
        // Frames first .. first + count - 1 of a run, one after another.
        static void processFrames (EngineState& st, const Run& run, int first, int count)
        {
            for (int f = first; f < first + count; ++f)
            {
                const FrameConstants c = constantsOf (st, run.settings[f], run.sampleRate, run.scales);

                double r[numLanes];
                lanes (c, run.inL[f], run.inR[f], r);

                BandFrame terms;
                historyTerms (st, terms);
                Vec y[numLanes][bandVectors];
                splitBands (st, terms, r, y);

                double sums[numLanes];
                limitBands (st, y, c.bands, sums);

                finishFrame (st, run, f, c, r, sums);
            }
        }
    };
}
