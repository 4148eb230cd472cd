#pragma once

#include "Parameters.h"

#include <functional>

// Finds the Maximize setting, on the parameter's 0.001 grid, at which a render's integrated
// loudness meets a target. Loudness rises with Maximize almost everywhere, but limiting can make
// it dip locally, so the search keeps a bracket [below target, above target] and only ever
// narrows it: false-position steps, with bisection whenever a step fails to halve the bracket.
// Any bracket holds a crossing, monotone or not.
namespace korvel::render
{
    // Grid points 0..1000 are Maximize values 0.000..1.000, the parameter's own steps.
    inline constexpr int maximizeSteps = (int) (1.0f / params::step + 0.5f);

    inline float maximizeValue (int step) noexcept { return (float) step / maximizeSteps; }
    inline double maximizeDb (int step) noexcept { return params::inUnit (params::maximize, maximizeValue (step)); }

    struct SearchOutcome
    {
        enum Kind { reached, tooQuiet, tooLoud, notWithinTolerance };

        Kind kind;
        int step;       // the best setting found: within tolerance, or else the nearest
        double lufs;    // its loudness
        int renders;    // loudness evaluations made
    };

    // loudnessAt(step) renders at Maximize = maximizeValue (step) and returns the integrated loudness
    // (minus infinity for silence). firstGuess is where the search starts.
    SearchOutcome searchMaximize (const std::function<double (int)>& loudnessAt,
                                  double targetLufs, double tolerance, int firstGuess);
}
