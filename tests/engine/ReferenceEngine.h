/*
 * A plain per-frame model of a multiband maximizer. Each frame is scaled by the input and maximize
 * gains and, optionally, turned into mid and side. It is then split by 32 bandpass biquads into
 * bands plus a residual, and each part passes a linked, smoothed gain stage. The parts are summed
 * with makeup gain, then pass a second stage and a final clipping stage, whose release in safe
 * mode follows a 0.4 second running RMS. Filter histories, smoothed gains and the RMS ring all
 * live in the Engine, so frames must arrive in order at the rate it was built with.
 */
#pragma once

// A second, deliberately plain implementation of the maximizer's signal path, written from the
// formulas alone and sharing nothing with the engine but the settings a frame is given. The
// engine's tests compare against it, so any later optimisation of the engine is held to this sound.

#include "dsp/EngineSettings.h"

#include <cmath>
#include <vector>

namespace korvel::reference
{
    // A frame's settings, as the engine takes them, and whether the track is mono.
    struct Settings : korvel::dsp::FrameSettings
    {
        bool mono = false;

        Settings() : FrameSettings {}
        {
            // With input and output at 1.0, their gains below come to 20 * 1 - 20 = 0 dB, which is
            // unity.
            input = 1.0; output = 1.0; maximize = 0.0; release = 0.5;
            softknee = 0.2; softclip = 0.1; chLink = 0.7;
        }
    };

    class Engine
    {
    public:
        explicit Engine (double sampleRate) : fs (sampleRate)
        {
            const double freqs[32] = { 76, 89, 104, 122, 142, 166, 196, 230, 270, 318, 371, 436, 510, 597, 701, 823,
                                       962, 1130, 1325, 1553, 1822, 2134, 2508, 2935, 3439, 4037, 4740, 5551,
                                       6509, 7632, 8949, 10500 };
            for (int b = 0; b < 32; ++b)
            {
                const double w = freqs[b] * 6.283185307179586 / fs;
                const double alpha = std::sin (w) * std::sinh (0.1039720770839918 * w / std::sin (w));
                // b1 is zero and b2 is -b0, so each band passes nothing at DC; the coefficients
                // are left unnormalised, and process divides by a0.
                band[b] = { alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos (w), 1.0 - alpha };
            }
        }

        // Processes one frame; returns false in mono, where only left is meaningful.
        void process (double inL, double inR, const Settings& s, double& outL, double& outR)
        {
            const double ln10c = 2.302585092994046;
            // This is 10^(d/20): d = -20 gives 0.1.
            auto db2lin = [&] (double d) { return std::exp (d / 20.0 * ln10c); };
            // Below 1e-8 the level is clamped to -160 dB, which is 20 * log10(1e-8), so silence
            // meets the floor with no jump and never reaches log10(0).
            auto level = [] (double x) { return std::fabs (x) >= 1e-8 ? 20.0 * std::log10 (std::fabs (x)) : -160.0; };
            // Since coef^N = exp(-4.605...), after ms milliseconds of samples the smoother has 1%
            // of a step left.
            auto coef = [&] (double ms) { return std::exp (-4.605170185988091 / (ms * fs * 0.001)); };
            // A negative slope pulls the level down inside the knee. With slope = 1/ratio - 1
            // (-0.999 for 1000, -0.5 for 2), the knee meets the straight line at th + w.
            auto curve = [] (double v, double th, double w, double ratio, double slope) {
                if (v <= th - w) return v;
                if (v > th + w) return th + (v - th) / ratio;
                return v + slope * (v - th + w) * (v - th + w) / (4.0 * w);
            };

            const double gIn = db2lin (20.0 * s.input - 20.0);
            const double gMax = db2lin (20.0 * s.maximize);
            const double gOut = db2lin (20.0 * s.output - 20.0);

            double a = inL * gIn * gMax, b = inR * gIn * gMax;
            double lane[2] = { a, b };
            if (s.msMode) { lane[0] = (b + a) * 0.5; lane[1] = (a - b) * 0.5; }

            // Safe mode raises the knee: softknee 0.2 gives k = 0.84.
            const double k = s.safe ? 0.8 + 0.2 * s.softknee : s.softknee;
            double attack = coef (0.01), rel = coef (100.0 + 1400.0 * s.release);

            // One linked, smoothed stage: returns the two gain factors.
            auto stage = [&] (int idx, double x0, double x1, double th, double w, double ratio, double slope,
                              double& f0, double& f1) {
                const double ga = curve (level (x0), th, w, ratio, slope) - level (x0);
                const double gb = curve (level (x1), th, w, ratio, slope) - level (x1);
                const double m = ga < gb ? ga : gb;
                // Each gain is pulled toward the larger reduction. With chLink 0.7, ga = -6 and gb
                // = 0, the targets are -6 and -4.2 dB.
                const double t[2] = { ga * (1.0 - s.chLink) + m * s.chLink, gb * (1.0 - s.chLink) + m * s.chLink };
                for (int c = 0; c < 2; ++c)
                {
                    // Smoothing runs in dB. The fast attack applies only when the gain must fall.
                    const double cc = state[c][idx] > t[c] ? attack : rel;
                    state[c][idx] = (state[c][idx] - t[c]) * cc + t[c];
                }
                f0 = db2lin (state[0][idx]);
                f1 = db2lin (state[1][idx]);
            };

            double gained[32][2] = {};
            for (int bi = 0; bi < 32; ++bi)
            {
                double y[2];
                for (int c = 0; c < 2; ++c)
                {
                    auto& h = hist[bi][c];
                    const auto& q = band[bi];
                    double v = (q.b0 * lane[c] + q.b1 * h.x1 + q.b2 * h.x2 - q.a1 * h.y1 - q.a2 * h.y2) / q.a0;
                    if (std::fabs (v) < 1e-8) v = 0.0;
                    h.x2 = h.x1; h.x1 = lane[c]; h.y2 = h.y1; h.y1 = v;
                    y[c] = v;
                }
                double f0, f1;
                // At k = 0.2 the threshold is -8 dB and the knee spans 16 dB on either side.
                stage (bi, y[0], y[1], 10.0 * k - 10.0, 80.0 * k, 1000.0, -0.999, f0, f1);
                gained[bi][0] = y[0] * f0;
                gained[bi][1] = s.mono ? 0.0 : y[1] * f1;
                // Each band is taken out of the lane, so stage 32 gets whatever no band took.
                lane[0] -= y[0];
                lane[1] -= y[1];
            }

            double f0, f1;
            stage (32, lane[0], lane[1], 10.0 * k - 10.0, 80.0 * k, 1000.0, -0.999, f0, f1);
            double sum0 = lane[0] * f0, sum1 = s.mono ? 0.0 : lane[1] * f1;
            for (int bi = 0; bi < 32; ++bi) { sum0 += gained[bi][0]; sum1 += gained[bi][1]; }
            const double makeup = db2lin (9.0 * k);
            sum0 *= makeup; sum1 *= makeup;

            double L = s.msMode ? sum0 + sum1 : sum0;
            double R = s.msMode ? sum0 - sum1 : sum1;

            const double pk = std::fabs (L) > std::fabs (R) ? std::fabs (L) : std::fabs (R);
            const int n = (int) (0.4 * fs);
            // At 48 kHz the ring holds 19200 squared peaks. It is reset only when its size no
            // longer matches.
            if ((int) ring.size() != n) { ring.assign ((size_t) n, 0.0); ringSum = 0.0; ringPos = 0; }
            // fmax keeps rounding drift from making the running sum negative.
            ringSum = std::fmax (0.0, ringSum - ring[(size_t) ringPos]) + pk * pk;
            ring[(size_t) ringPos] = pk * pk;
            ringPos = (ringPos + 1) % n;

            // Only the release changes here; the attack stays at 0.01 ms.
            rel = coef (1.6);
            stage (33, L, R, 0.0, 10.0, 2.0, -0.5, f0, f1);
            L *= f0;
            R = s.mono ? 0.0 : R * f1;

            if (s.safe)
            {
                const double rms = std::sqrt (ringSum / n) + 1e-5;
                const double full = 250.0 * s.release + 100.0;
                // With release 0.5 the full time is 225 ms; rms/peak = 0.5 gives 0.5 * 223.4 + 1.6
                // = 113.3 ms.
                const double T = (pk + 1e-5) < rms ? full : rms / (pk + 1e-5) * (full - 1.6) + 1.6;
                rel = coef (T * (1.0 - 0.5 * s.softclip));
            }

            stage (34, L, R, -1e-5, 12.0 * s.softclip, 10000.0, -0.9999, f0, f1);
            L *= f0;
            R *= f1;

            // Monitoring undoes only the maximize gain and leaves out the output gain.
            outL = s.monitor ? L / gMax : L * gOut;
            outR = s.monitor ? R / gMax : R * gOut;
            if (std::fabs (outL) < 1e-8) outL = 0.0;
            if (std::fabs (outR) < 1e-8) outR = 0.0;
        }

    private:
        struct Biquad { double b0, b1, b2, a0, a1, a2; };
        struct History { double x1 = 0, x2 = 0, y1 = 0, y2 = 0; };

        double fs;
        Biquad band[32] {};
        History hist[32][2] {};
        // Indices 0 to 34 are used: 32 bands, the residual and the two final stages.
        double state[2][64] {};
        std::vector<double> ring;
        double ringSum = 0.0;
        int ringPos = 0;
    };
}
