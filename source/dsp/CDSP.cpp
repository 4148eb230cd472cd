#include "CDSP.h"
#include "GainMath.h"

#include <algorithm>
#include <cmath>

using namespace korvel::gain;

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double halfLn2TimesBandwidth = 0.1039720770839918;   // ln 2 / 2 * 0.3 octave

    // Gain change of the soft-knee curve for a level v (dB); never positive.
    inline double kneeGainChange (double v, double threshold, double halfWidth, double ratio,
                                  double slopeMinusOne) noexcept
    {
        double curve;

        if (v <= threshold - halfWidth)
            curve = v;
        else if (v > threshold + halfWidth)
            curve = threshold + (v - threshold) / ratio;
        else
        {
            const double d = v - threshold + halfWidth;
            curve = v + slopeMinusOne * d * d / (4.0 * halfWidth);
        }

        return curve - v;
    }

    // The smaller of two gain changes; the second one when the first is not a number.
    inline double smallerGain (double g0, double g1) noexcept { return g0 < g1 ? g0 : g1; }
}

void CDSP::prepare (double sampleRate)
{
    for (auto* arr : { &a0, &a1, &a2, &b0, &b1, &b2, &x1, &x2, &y1, &y2, &bandOut })
        for (auto& band : *arr)
            band.fill (0.0);

    for (auto& lane : gainState)
        lane.fill (0.0);

    for (int b = 0; b < numBands; ++b)
    {
        const double w = bandFreq[(size_t) b] * twoPi / sampleRate;
        const double sinW = std::sin (w);
        const double alpha = sinW * std::sinh (halfLn2TimesBandwidth * w / sinW);

        for (int lane = 0; lane < 2; ++lane)
        {
            b0[(size_t) b][(size_t) lane] = alpha;
            b1[(size_t) b][(size_t) lane] = 0.0;
            b2[(size_t) b][(size_t) lane] = -alpha;
            a0[(size_t) b][(size_t) lane] = 1.0 + alpha;
            a1[(size_t) b][(size_t) lane] = -2.0 * std::cos (w);
            a2[(size_t) b][(size_t) lane] = 1.0 - alpha;
        }
    }

    hasWindow = false;
    remakeWindowIfNeeded (sampleRate);
}

void CDSP::remakeWindowIfNeeded (double sampleRate)
{
    if (hasWindow && windowRate == sampleRate)
        return;

    // assign() reuses the vector's storage when the new window fits, so only a larger
    // window than any before allocates.
    window.assign ((size_t) (int) (0.4 * sampleRate), 0.0);
    hasWindow = true;
    windowRate = sampleRate;
    windowSum = 0.0;
    windowIndex = 0;
}

void CDSP::smoothLinked (int stage, double level0, double level1, const Stage& curve, double chLink)
{
    const double g0 = kneeGainChange (level0, curve.threshold, curve.kneeHalfWidth, curve.ratio, curve.slopeMinusOne);
    const double g1 = kneeGainChange (level1, curve.threshold, curve.kneeHalfWidth, curve.ratio, curve.slopeMinusOne);
    const double m = smallerGain (g0, g1);
    const double targets[2] = { g0 * (1.0 - chLink) + m * chLink,
                                g1 * (1.0 - chLink) + m * chLink };

    for (int lane = 0; lane < 2; ++lane)
    {
        double& s = gainState[(size_t) lane][(size_t) stage];
        const double t = targets[lane];
        const double c = s > t ? attackCoef : releaseCoef;
        s = (s - t) * c + t;
    }
}

void CDSP::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate,
                      double input, double output, double maximize, double release,
                      double softknee, double softclip, double chLink,
                      bool msMode, bool monitor, bool safe, bool mono)
{
    // 1. Gains.
    const double inputGain = inputFactor (input);
    const double maximizeGain = maximizeFactor (maximize);
    const double outputGain = outputFactor (output);

    // 2. Lanes, in mid/side when asked.
    const double p0 = inL * inputGain * maximizeGain;
    const double p1 = inR * inputGain * maximizeGain;
    double r[2];
    if (msMode)
    {
        r[0] = (p1 + p0) * 0.5;
        r[1] = (p0 - p1) * 0.5;
    }
    else
    {
        r[0] = p0;
        r[1] = p1;
    }

    // 3. Knee amount; safe mode keeps it between 0.8 and 1.
    const double k = safe ? 0.8 + 0.2 * softknee : softknee;

    // 4. Smoothing for the band and residual stages.
    attackCoef = smoothingCoef (0.01, sampleRate);
    releaseCoef = smoothingCoef (100.0 + 1400.0 * release, sampleRate);

    const Stage bandCurve { 10.0 * k - 10.0, 80.0 * k, 1000.0, -0.999 };

    // 5. Band stage: each band is split off what the earlier bands left.
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        double y[2];
        for (size_t lane = 0; lane < 2; ++lane)
        {
            double v = (b0[b][lane] * r[lane] + b1[b][lane] * x1[b][lane] + b2[b][lane] * x2[b][lane]
                        - a1[b][lane] * y1[b][lane] - a2[b][lane] * y2[b][lane]) / a0[b][lane];
            v = flushTiny (v);
            x2[b][lane] = x1[b][lane];
            x1[b][lane] = r[lane];
            y2[b][lane] = y1[b][lane];
            y1[b][lane] = v;
            y[lane] = v;
        }

        smoothLinked ((int) b, levelDb (y[0]), levelDb (y[1]), bandCurve, chLink);

        bandOut[b][0] = y[0] * dbToFactor (gainState[0][b]);
        if (! mono)
            bandOut[b][1] = y[1] * dbToFactor (gainState[1][b]);

        r[0] -= y[0];
        r[1] -= y[1];
    }

    // 6. Residual stage.
    smoothLinked (residualStage, levelDb (r[0]), levelDb (r[1]), bandCurve, chLink);
    const double res0 = r[0] * dbToFactor (gainState[0][residualStage]);
    const double res1 = mono ? 0.0 : r[1] * dbToFactor (gainState[1][residualStage]);

    // 7. Recombination, makeup and mid/side decoding.
    double s0 = res0;
    double s1 = res1;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        s0 += bandOut[b][0];
        s1 += bandOut[b][1];
    }

    const double makeup = dbToFactor (9.0 * k);
    s0 *= makeup;
    s1 *= makeup;

    double L = msMode ? s0 + s1 : s0;
    double R = msMode ? s0 - s1 : s1;

    // 8. Loudness window: a 0.4 s ring of squared peaks.
    const double absL = std::abs (L);
    const double absR = std::abs (R);
    const double peak = absL > absR ? absL : absR;
    const int windowLength = (int) (0.4 * sampleRate);

    remakeWindowIfNeeded (sampleRate);
    const double old = window[(size_t) windowIndex];
    windowSum = std::max (0.0, windowSum - old) + peak * peak;
    window[(size_t) windowIndex] = peak * peak;
    if (++windowIndex >= windowLength)
        windowIndex = 0;

    // 9.-10. The 2:1 stage releases in 1.6 ms.
    releaseCoef = smoothingCoef (1.6, sampleRate);
    smoothLinked (twoToOneStage, levelDb (L), levelDb (R), Stage { 0.0, 10.0, 2.0, -0.5 }, chLink);
    L *= dbToFactor (gainState[0][twoToOneStage]);
    R = mono ? 0.0 : R * dbToFactor (gainState[1][twoToOneStage]);

    // 11. Safe mode: the ceiling's release follows the crest factor over the window.
    if (safe)
    {
        const double rms = std::sqrt (windowSum / windowLength) + 1e-5;
        const double pk = peak + 1e-5;
        const double full = 250.0 * release + 100.0;
        const double t = pk < rms ? full : rms / pk * (full - 1.6) + 1.6;
        releaseCoef = smoothingCoef (t * (1.0 - 0.5 * softclip), sampleRate);
    }

    // 12. Ceiling stage, its knee width set by the soft-clip amount.
    smoothLinked (ceilingStage, levelDb (L), levelDb (R), Stage { -1e-5, 12.0 * softclip, 10000.0, -0.9999 }, chLink);
    L *= dbToFactor (gainState[0][ceilingStage]);
    if (! mono)
        R *= dbToFactor (gainState[1][ceilingStage]);

    // 13. Output gain, or in monitor mode the maximize gain taken off again.
    *outL = flushTiny (monitor ? L / maximizeGain : L * outputGain);
    if (! mono)
        *outR = flushTiny (monitor ? R / maximizeGain : R * outputGain);
}
