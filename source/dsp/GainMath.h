#pragma once

#include <cmath>

// The small pieces of gain arithmetic that the engine, the meters and the renderer share.
//
// The functions are static, not just inline: the kernel units compile this file for AVX2 and
// AVX-512, and of an inline function's copies the linker keeps one for the whole program, which
// could be such a unit's, running instructions another unit's processor lacks. Static, every unit
// keeps its own copy.
namespace korvel::gain
{
    constexpr double ln10c = 2.302585092994046;
    constexpr double lnOnePercent = -4.605170185988091;   // ln 0.01
    constexpr double silenceFloor = 1e-8;                 // below this a sample counts as silence
    constexpr double silenceDb = -160.0;

    // A gain of d dB is the factor exp (gainExponent (d)).
    static inline double gainExponent (double db) noexcept { return db / 20.0 * ln10c; }
    static inline double dbToFactor (double db) noexcept { return std::exp (gainExponent (db)); }

    // The gain in dB of a factor (a level relative to full scale, a ratio of two levels).
    static inline double factorToDb (double factor) noexcept { return 20.0 * std::log10 (factor); }

    // Tiny values become exact zeros.
    static inline double flushTiny (double x) noexcept { return std::fabs (x) < silenceFloor ? 0.0 : x; }

    // A smoothed value covers 99 % of the way to its target in timeMs with the coefficient
    // exp (smoothingExponent (timeMs, sampleRate)).
    static inline double smoothingExponent (double timeMs, double sampleRate) noexcept
    {
        return lnOnePercent / (timeMs * sampleRate * 0.001);
    }
}
