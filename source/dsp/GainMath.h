#pragma once

#include <cmath>

// The small pieces of gain arithmetic that the engine and the meters share.
namespace korvel::gain
{
    constexpr double ln10c = 2.302585092994046;
    constexpr double lnOnePercent = -4.605170185988091;   // ln 0.01
    constexpr double silenceFloor = 1e-8;                 // below this a sample counts as silence
    constexpr double silenceDb = -160.0;

    // A gain of d dB as a factor: exp(d / 20 * ln 10).
    inline double dbToFactor (double db) noexcept { return std::exp (db / 20.0 * ln10c); }

    // Level of a sample in dB, with everything below the silence floor at -160 dB.
    inline double levelDb (double x) noexcept
    {
        const double a = std::abs (x);
        return a >= silenceFloor ? 20.0 * std::log10 (a) : silenceDb;
    }

    // Tiny values become exact zeros.
    inline double flushTiny (double x) noexcept { return std::abs (x) < silenceFloor ? 0.0 : x; }

    // Smoothing coefficient that covers 99 % of the way to a target in timeMs.
    inline double smoothingCoef (double timeMs, double sampleRate) noexcept
    {
        return std::exp (lnOnePercent / (timeMs * sampleRate * 0.001));
    }
}
