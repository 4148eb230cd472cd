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
// - exp4, log10x4 and exp8: a few single values through one vector call, kept in registers;
// - mulAdd (a * b + c, fused where the unit has FMA) of doubles and of Vecs, for the band split.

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

        // Per frame: the parts of every band's output that its history alone decides, in the
        // form the band uses.
        struct BandFrame
        {
            alignas (64) double b2x2[numLanes][numBands], a1y1[numLanes][numBands], a2y2[numLanes][numBands];
            alignas (64) double fromHistory[numLanes][numBands];
        };

        static constexpr int bandVectors = numBands / width;

        // Vectors holding an exact band use the products of the plain form; vectors holding any
        // other band use the history part divided by a0.
        static constexpr int exactTermsEnd = (exactBands + width - 1) / width * width;
        static constexpr int fastTermsStart = exactBands / width * width;

        static void exactTerms (const EngineState& st, BandFrame& f)
        {
            for (int lane = 0; lane < numLanes; ++lane)
                for (int b = 0; b < exactTermsEnd; b += width)
                {
                    Ops::store (f.b2x2[lane] + b, -Ops::load (st.b0 + b) * Ops::load (st.x2[lane] + b));
                    Ops::store (f.a1y1[lane] + b, Ops::load (st.a1 + b) * Ops::load (st.y1[lane] + b));
                    Ops::store (f.a2y2[lane] + b, Ops::load (st.a2 + b) * Ops::load (st.y2[lane] + b));
                }
        }

        static void fastTerms (const EngineState& st, BandFrame& f)
        {
            for (int lane = 0; lane < numLanes; ++lane)
                for (int b = fastTermsStart; b < numBands; b += width)
                    Ops::store (f.fromHistory[lane] + b,
                                (-Ops::load (st.b0n + b) * Ops::load (st.x2[lane] + b)
                                     - Ops::load (st.a1n + b) * Ops::load (st.y1[lane] + b))
                                    - Ops::load (st.a2n + b) * Ops::load (st.y2[lane] + b));
        }

        // An exact band's output for its input r: the plain expression
        // (b0 r + b1 x1 + b2 x2 - a1 y1 - a2 y2) / a0 in its order of roundings. b1 is 0, so its
        // term could change only the sign of a zero, which the silence floor clears.
        static double exactOutput (const EngineState& st, const BandFrame& f, int lane, int b, double r)
        {
            return (((st.b0[b] * r + f.b2x2[lane][b]) - f.a1y1[lane][b]) - f.a2y2[lane][b]) / st.a0[b];
        }

        // The band split: each band's input is what the bands before it left. A band output
        // below the silence floor is 0 and leaves its input as it was; that is rare in sound, so
        // the split first runs without that test and runs again with it, band by band, when any
        // output fell below the floor.
        //
        // The exact bands run one after another, first, as they set the pace of a frame. Every
        // later band b takes (1 - b0) r - h of its input r, with h from its history alone, so
        // the input of band b is an affine function of what the exact bands left,
        // r(b) = A(b) r - B(b): A is fixed by the filters, and B runs band by band from the
        // histories alongside the exact bands. All later bands and the residual then follow at
        // once in vectors.
        //
        // Values computed one by one are gathered into vectors in registers: wide loads of values
        // just stored one by one would wait for those stores.
        struct ExactBands
        {
            double in[numLanes][exactTermsEnd + 1], out[numLanes][exactTermsEnd + 1];   // + 1: never empty
            double left[numLanes];
        };

        static ExactBands splitExactBands (const EngineState& st, const BandFrame& f, const double (&input)[numLanes])
        {
            ExactBands e;
            double r[numLanes] = { input[0], input[1] };
            for (int band = 0; band < exactBands; ++band)
                for (int lane = 0; lane < numLanes; ++lane)
                {
                    e.in[lane][band] = r[lane];
                    e.out[lane][band] = exactOutput (st, f, lane, band, r[lane]);
                    r[lane] -= e.out[lane][band];
                }

            e.left[0] = r[0];
            e.left[1] = r[1];
            return e;
        }

        static void splitBands (EngineState& st, const BandFrame& f, const double (&input)[numLanes],
                                const ExactBands& e, Vec (&y)[numLanes][bandVectors], double (&residual)[numLanes])
        {
            double offset[numLanes][numBands + 1];
            for (int lane = 0; lane < numLanes; ++lane)
            {
                double b = 0.0;
                for (int band = exactBands; band < numBands; ++band)
                {
                    offset[lane][band] = b;
                    b = Ops::mulAdd (st.oneMinusB0n[band], b, f.fromHistory[lane][band]);
                }
                offset[lane][numBands] = b;
            }

            for (int lane = 0; lane < numLanes; ++lane)
            {
                const double r = e.left[lane];
                bool quiet = false;
                for (int v = 0; v < bandVectors; ++v)
                {
                    const int b = v * width;
                    Vec x, out;
                    if (b >= exactBands)
                    {
                        x = Ops::mulAdd (Ops::load (st.fastScale + b), splat<Vec> (r), -Ops::gather (offset[lane] + b));
                        out = Ops::mulAdd (Ops::load (st.b0n + b), x, Ops::load (f.fromHistory[lane] + b));
                    }
                    else
                    {
                        double xs[width], ys[width];
                        for (int j = 0; j < width; ++j)
                        {
                            const int band = b + j;
                            xs[j] = band < exactBands ? e.in[lane][band] : Ops::mulAdd (st.fastScale[band], r, -offset[lane][band]);
                            ys[j] = band < exactBands ? e.out[lane][band] : Ops::mulAdd (st.b0n[band], xs[j], f.fromHistory[lane][band]);
                        }
                        x = Ops::gather (xs);
                        out = Ops::gather (ys);
                    }

                    moveHistory (st, lane, b, x, out);
                    y[lane][v] = out;
                    quiet = quiet || Ops::anyQuiet (out);
                }

                residual[lane] = Ops::mulAdd (st.fastScale[numBands], r, -offset[lane][numBands]);

                if (quiet)
                    splitBandByBand (st, f, lane, input[lane], y[lane], residual[lane]);
            }
        }

        // The split of one lane band by band with the silence floor, for the rare frames that
        // need it. The lane's history has already moved on; this sets the newest entries again.
        static void splitBandByBand (EngineState& st, const BandFrame& f, int lane, double input,
                                     Vec (&y)[bandVectors], double& residual)
        {
            double r = input;
            for (int band = 0; band < numBands; ++band)
            {
                const bool exact = band < exactBands;
                const double out = exact ? exactOutput (st, f, lane, band, r)
                                         : Ops::mulAdd (st.b0n[band], r, f.fromHistory[lane][band]);
                st.x1[lane][band] = r;
                if (std::fabs (out) < floor)
                {
                    st.y1[lane][band] = 0.0;
                }
                else
                {
                    st.y1[lane][band] = out;
                    r = exact ? r - out : Ops::mulAdd (st.oneMinusB0n[band], r, -f.fromHistory[lane][band]);
                }
            }

            residual = r;
            for (int v = 0; v < bandVectors; ++v)
                y[v] = Ops::gather (st.y1[lane] + v * width);
        }

        // Moves the history of `width` bands of a lane on by their newest input and output.
        static void moveHistory (EngineState& st, int lane, int b, Vec in, Vec out)
        {
            Ops::store (st.x2[lane] + b, Ops::load (st.x1[lane] + b));
            Ops::store (st.x1[lane] + b, in);
            Ops::store (st.y2[lane] + b, Ops::load (st.y1[lane] + b));
            Ops::store (st.y1[lane] + b, out);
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

            Vec exponents[numLanes][bandVectors];
            for (int v = 0; v < bandVectors; ++v)
            {
                const int b = v * width;
                Vec s0 = Ops::load (st.bandGain[0] + b);
                Vec s1 = Ops::load (st.bandGain[1] + b);
                smoothLinked (gainChange (levels[0][v], curve), gainChange (levels[1][v], curve), s0, s1,
                              chLink, attack, release);
                Ops::store (st.bandGain[0] + b, s0);
                Ops::store (st.bandGain[1] + b, s1);
                exponents[0][v] = s0 * dbToExponent;
                exponents[1][v] = s1 * dbToExponent;
            }

            for (int v = 0; v < bandVectors; ++v)
                for (int lane = 0; lane < numLanes; ++lane)
                    exponents[lane][v] = Ops::exp (exponents[lane][v]);

            for (int lane = 0; lane < numLanes; ++lane)
            {
                Vec sum = y[lane][0] * exponents[lane][0];
                for (int v = 1; v < bandVectors; ++v)
                    sum += y[lane][v] * exponents[lane][v];
                sums[lane] = Ops::sum (sum);
            }
        }

        // Levels in dB of a pair of samples, with one call of the vector logarithm.
        static void pairLevelsDb (double x0, double x1, double (&levels)[numLanes])
        {
            const double a0 = std::fabs (x0), a1 = std::fabs (x1);
            double logs[4] = { a0 >= floor ? a0 : 1.0, a1 >= floor ? a1 : 1.0, 1.0, 1.0 };
            Ops::log10x4 (logs);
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
            // formulas do: the low bands repeat the plain arithmetic bit for bit only when their
            // input does.
            const double inputGain = std::exp ((20.0 * f.input - 20.0) / 20.0 * ln10c);
            const double maximizeGain = std::exp (20.0 * f.maximize / 20.0 * ln10c);

            // Lanes, in mid/side when asked.
            const double p0 = f.inL * inputGain * maximizeGain;
            const double p1 = f.inR * inputGain * maximizeGain;
            const double r[numLanes] = { f.msMode ? (p1 + p0) * 0.5 : p0, f.msMode ? (p0 - p1) * 0.5 : p1 };

            // Bands and residual; the exact bands first, as they set the pace of a frame.
            BandFrame bands;
            exactTerms (st, bands);
            const ExactBands exact = splitExactBands (st, bands, r);
            fastTerms (st, bands);
            Vec y[numLanes][bandVectors];
            double residual[numLanes];
            splitBands (st, bands, r, exact, y, residual);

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

            const Curve bandCurve (10.0 * k - 10.0, 80.0 * k, 1000.0, -0.999);
            double sums[numLanes];
            limitBands (st, y, bandCurve, f.chLink, attack, bandRelease, sums);

            double levels[numLanes];
            pairLevelsDb (residual[0], residual[1], levels);
            smoothPair (st.residualGain, levels, bandCurve, f.chLink, attack, bandRelease);
            double res[4] = { st.residualGain[0] * dbToExponent, st.residualGain[1] * dbToExponent, 0.0, 0.0 };
            Ops::exp4 (res);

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

            double g[4] = { (st.twoToOneGain[0] + st.ceilingGain[0]) * dbToExponent,
                            (st.twoToOneGain[1] + st.ceilingGain[1]) * dbToExponent, 0.0, 0.0 };
            Ops::exp4 (g);
            L *= g[0];
            R *= g[1];

            // Output gain, or in monitor mode the maximize gain taken off again.
            *f.outL = flushTiny (f.monitor ? L / maximizeGain : L * outputGain);
            if (! f.mono)
                *f.outR = flushTiny (f.monitor ? R / maximizeGain : R * outputGain);
        }
    };
}
