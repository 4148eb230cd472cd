#pragma once

// The engine's work for one sample frame, written once over a small set of vector operations
// (Ops) and built by each kernel unit for its own instruction set.
//
// Only the kernel units include this file, each with its Ops type in an unnamed namespace. That
// keeps every instantiation inside its unit: a shared copy compiled for AVX-512 must never be
// picked by the linker for code that runs on a processor without it. For the same reason the
// kernels use only the constants of GainMath.h, not its inline functions.
//
// Ops provides:
// - Vec, a double or a vector of `width` doubles, with load and store of aligned rows, gather
//   (a vector from `width` values held one by one), pair (two values in a vector), abs, exp,
//   log10, sum of its elements, and anyQuiet (some element below the silence floor);
// - expPair, log10Pair and exp8: a few single values through one vector call, kept in registers.

#include "EngineKernel.h"
#include "GainMath.h"

#include <cmath>

namespace korvel::dsp
{
    template <class Ops>
    struct FrameProcessor
    {
        using Vec = typename Ops::Vec;
        static constexpr int width = Ops::width;

        static_assert (numBands % width == 0, "the bands must fill whole vectors");

        static constexpr double floor = korvel::gain::silenceFloor;

        // dB of gain state to the exponent of its factor: exp (s * dbToExponent) = 10^(s / 20).
        static constexpr double dbToExponent = korvel::gain::ln10c / 20.0;

        // A soft-knee gain curve, with its divisions turned into multiplications once per call.
        struct Curve
        {
            double threshold, halfWidth, invRatio, slopeMinusOne, invFourHalfWidth;

            Curve (double th, double w, double ratio, double slope)
                : threshold (th), halfWidth (w), invRatio (1.0 / ratio), slopeMinusOne (slope),
                  invFourHalfWidth (1.0 / (4.0 * w))   // infinite when w is 0, where the knee is never taken
            {}
        };

        template <class V>
        static V splat (double x) { return V {} + x; }

        // C(v) - v for a level v in dB: 0 below the knee, the ratio above it, the quadratic between.
        template <class V>
        static V gainChange (V v, const Curve& c)
        {
            const V th = splat<V> (c.threshold);
            const V above = th + (v - th) * c.invRatio;
            const V d = v - th + c.halfWidth;
            const V knee = v + splat<V> (c.slopeMinusOne) * d * d * c.invFourHalfWidth;
            const V lower = splat<V> (c.threshold - c.halfWidth);
            const V upper = splat<V> (c.threshold + c.halfWidth);
            const V curve = v <= lower ? v : (v > upper ? above : knee);
            return curve - v;
        }

        // Links a pair of gain changes and moves the pair of states toward the linked targets:
        // attack while the gain must fall, release otherwise.
        template <class V>
        static void smoothLinked (V g0, V g1, V& s0, V& s1, double chLink, double attack, double release)
        {
            const V m = g0 < g1 ? g0 : g1;   // g1 when g0 is not a number
            const V keep = splat<V> (1.0 - chLink);
            const V link = splat<V> (chLink);
            const V t0 = g0 * keep + m * link;
            const V t1 = g1 * keep + m * link;
            const V att = splat<V> (attack), rel = splat<V> (release);
            const V c0 = s0 > t0 ? att : rel;
            const V c1 = s1 > t1 ? att : rel;
            s0 = (s0 - t0) * c0 + t0;
            s1 = (s1 - t1) * c1 + t1;
        }

        // 20 log10 |x|, and -160 dB below the silence floor.
        static Vec levelsDb (Vec x)
        {
            const Vec a = Ops::abs (x);
            const auto audible = a >= splat<Vec> (floor);
            const Vec logs = Ops::log10 (audible ? a : splat<Vec> (1.0));   // no special cases for the maths library
            return audible ? logs * 20.0 : splat<Vec> (korvel::gain::silenceDb);
        }

        // Per frame: the products of every band's history and its coefficients, the parts of its
        // output that do not wait for its input.
        struct BandFrame
        {
            alignas (64) double b2x2[numLanes][numBands], a1y1[numLanes][numBands], a2y2[numLanes][numBands];
        };

        static void historyTerms (const EngineState& st, BandFrame& f)
        {
            for (int lane = 0; lane < numLanes; ++lane)
                for (int b = 0; b < numBands; b += width)
                {
                    Ops::store (f.b2x2[lane] + b, -Ops::load (st.b0 + b) * Ops::load (st.x2[lane] + b));
                    Ops::store (f.a1y1[lane] + b, Ops::load (st.a1 + b) * Ops::load (st.y1[lane] + b));
                    Ops::store (f.a2y2[lane] + b, Ops::load (st.a2 + b) * Ops::load (st.y2[lane] + b));
                }
        }

        // A band's output for its input r: (b0 r + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0, in this
        // order of roundings, like the plain formula. Every band repeats its arithmetic rounding for
        // rounding: the bands' resonances amplify any difference, and near the silence floor a
        // difference can decide whether a band rings on or falls silent. b1 is 0, so its term could
        // change only the sign of a zero, which the silence floor clears.
        static double bandOutput (const EngineState& st, const BandFrame& f, int lane, int b, double r)
        {
            return (((st.b0[b] * r + f.b2x2[lane][b]) - f.a1y1[lane][b]) - f.a2y2[lane][b]) / st.a0[b];
        }

        static constexpr int bandVectors = numBands / width;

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
                        const double v = bandOutput (st, f, lane, b, r[lane]);
                        out[lane][b] = std::fabs (v) < floor ? 0.0 : v;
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
        // their gained outputs. The maths library calls come in runs, with little else alive
        // across them.
        static void limitBands (EngineState& st, const Vec (&y)[numLanes][bandVectors], const Curve& curve,
                                double chLink, double attack, double release, double (&sums)[numLanes])
        {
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
                smoothLinked (gainChange (levels[0][v], curve), gainChange (levels[1][v], curve), s0, s1,
                              chLink, attack, release);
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
                Vec sum = y[lane][0] * factors[lane][0];
                for (int v = 1; v < bandVectors; ++v)
                    sum += y[lane][v] * factors[lane][v];
                sums[lane] = Ops::sum (sum);
            }
        }

        // Levels in dB of a pair of samples, with one call of the vector logarithm.
        static void pairLevelsDb (double x0, double x1, double (&levels)[numLanes])
        {
            const double a0 = std::fabs (x0), a1 = std::fabs (x1);
            double logs[2] = { a0 >= floor ? a0 : 1.0, a1 >= floor ? a1 : 1.0 };
            Ops::log10Pair (logs);
            levels[0] = a0 >= floor ? 20.0 * logs[0] : korvel::gain::silenceDb;
            levels[1] = a1 >= floor ? 20.0 * logs[1] : korvel::gain::silenceDb;
        }

        // One linked stage on a pair of levels: the curve, the link and the smoothing of its states.
        // With vectors the curve takes both levels at once, without branches: a level near a knee
        // edge would keep a branch guessing wrong.
        static void smoothPair (double (&state)[numLanes], const double (&levels)[numLanes], const Curve& curve,
                                double chLink, double attack, double release)
        {
            double g0, g1;
            if constexpr (width > 1)
            {
                const Vec g = gainChange (Ops::pair (levels[0], levels[1]), curve);
                g0 = g[0];
                g1 = g[1];
            }
            else
            {
                g0 = gainChange (levels[0], curve);
                g1 = gainChange (levels[1], curve);
            }

            smoothLinked (g0, g1, state[0], state[1], chLink, attack, release);
        }

        static double flushTiny (double x) { return std::fabs (x) < floor ? 0.0 : x; }

        static void process (EngineState& st, const Frame& f)
        {
            using namespace korvel::gain;
            const double fs = f.sampleRate;
            const auto coefExponent = [fs] (double ms) { return lnOnePercent / (ms * fs * 0.001); };

            // Knee amount; safe mode keeps it between 0.8 and 1.
            const double k = f.safe ? 0.8 + 0.2 * f.softknee : f.softknee;

            // The gains ahead of the band split come from the C library's exp, as the plain
            // formulas do: the bands repeat the plain arithmetic bit for bit only when their input
            // does.
            const double inputGain = std::exp ((20.0 * f.input - 20.0) / 20.0 * ln10c);
            const double maximizeGain = std::exp (20.0 * f.maximize / 20.0 * ln10c);

            // Lanes, in mid/side when asked.
            const double p0 = f.inL * inputGain * maximizeGain;
            const double p1 = f.inR * inputGain * maximizeGain;
            const double r[numLanes] = { f.msMode ? (p1 + p0) * 0.5 : p0, f.msMode ? (p0 - p1) * 0.5 : p1 };

            // The other gains and smoothing coefficients, with one vector exponential.
            double e[8] = {
                (20.0 * f.output - 20.0) / 20.0 * ln10c,
                coefExponent (0.01),
                coefExponent (100.0 + 1400.0 * f.release),
                coefExponent (1.6),
                9.0 * k / 20.0 * ln10c,
                0.0, 0.0, 0.0
            };
            Ops::exp8 (e);
            const double outputGain = e[0], attack = e[1], bandRelease = e[2], fastRelease = e[3], makeup = e[4];

            // Bands, split and limited; then the residual, with the same curve.
            BandFrame bands;
            historyTerms (st, bands);
            double residual[numLanes] = { r[0], r[1] };
            Vec y[numLanes][bandVectors];
            splitBands (st, bands, residual, y);

            const Curve bandCurve (10.0 * k - 10.0, 80.0 * k, 1000.0, -0.999);
            double sums[numLanes];
            limitBands (st, y, bandCurve, f.chLink, attack, bandRelease, sums);

            double levels[numLanes];
            pairLevelsDb (residual[0], residual[1], levels);
            smoothPair (st.residualGain, levels, bandCurve, f.chLink, attack, bandRelease);
            double res[2] = { st.residualGain[0] * dbToExponent, st.residualGain[1] * dbToExponent };
            Ops::expPair (res);

            // Recombination with the makeup gain, and mid/side decoding.
            const double s0 = (residual[0] * res[0] + sums[0]) * makeup;
            const double s1 = f.mono ? 0.0 : (residual[1] * res[1] + sums[1]) * makeup;
            double L = f.msMode ? s0 + s1 : s0;
            double R = f.msMode ? s0 - s1 : s1;

            // Loudness window: a 0.4 s ring of squared peaks.
            const double absL = std::fabs (L), absR = std::fabs (R);
            const double peak = absL > absR ? absL : absR;
            const double remaining = st.windowSum - f.window[st.windowIndex];
            st.windowSum = (0.0 < remaining ? remaining : 0.0) + peak * peak;
            f.window[st.windowIndex] = peak * peak;
            if (++st.windowIndex >= f.windowLength)
                st.windowIndex = 0;

            // Safe mode: the ceiling's release follows the crest factor over the window.
            double ceilingRelease = fastRelease;
            if (f.safe)
            {
                const double rms = std::sqrt (st.windowSum / f.windowLength) + 1e-5;
                const double pk = peak + 1e-5;
                const double full = 250.0 * f.release + 100.0;
                const double t = pk < rms ? full : rms / pk * (full - 1.6) + 1.6;
                ceilingRelease = std::exp (coefExponent (t * (1.0 - 0.5 * f.softclip)));
            }

            // 2:1 stage around 0 dB, releasing in 1.6 ms.
            pairLevelsDb (L, R, levels);
            smoothPair (st.twoToOneGain, levels, Curve (0.0, 10.0, 2.0, -0.5), f.chLink, attack, fastRelease);

            // Ceiling just under 0 dBFS, its knee width set by the soft-clip amount. Its input is
            // the 2:1 stage's output, whose levels are the 2:1 stage's input levels plus its gain
            // (R is silent after the 2:1 stage in mono); both stages' gains are then applied at once.
            const auto afterTwoToOne = [] (double level, double gain) {
                const double v = level + gain;
                return v > korvel::gain::silenceDb ? v : korvel::gain::silenceDb;
            };
            const double ceilingLevels[numLanes] = {
                afterTwoToOne (levels[0], st.twoToOneGain[0]),
                f.mono ? korvel::gain::silenceDb : afterTwoToOne (levels[1], st.twoToOneGain[1])
            };
            smoothPair (st.ceilingGain, ceilingLevels, Curve (-1e-5, 12.0 * f.softclip, 10000.0, -0.9999), f.chLink,
                        attack, ceilingRelease);

            double g[2] = { (st.twoToOneGain[0] + st.ceilingGain[0]) * dbToExponent,
                            (st.twoToOneGain[1] + st.ceilingGain[1]) * dbToExponent };
            Ops::expPair (g);
            L *= g[0];
            R *= g[1];

            // Output gain, or in monitor mode the maximize gain taken off again.
            *f.outL = flushTiny (f.monitor ? L / maximizeGain : L * outputGain);
            if (! f.mono)
                *f.outR = flushTiny (f.monitor ? R / maximizeGain : R * outputGain);
        }
    };
}
