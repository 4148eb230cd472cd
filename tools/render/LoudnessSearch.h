#pragma once

#include "Parameters.h"

#include <functional>
#include <vector>

// Searches on the parameters' 0.001 grid for the Maximize setting a render needs. A measure of the
// render that rises with Maximize almost everywhere (its loudness) can still dip locally where
// limiting bites, so the search keeps a bracket [below the goal, at or above it] and only ever
// narrows it: false-position steps, with bisection whenever a step fails to halve the bracket.
// Any bracket holds a crossing, monotone or not.
namespace korvel::render
{
    // Grid points 0..1000 are values 0.000..1.000, the steps every continuous parameter snaps to.
    inline constexpr int gridSteps = (int) (1.0f / params::step + 0.5f);
    inline constexpr int maximizeSteps = gridSteps;

    inline float gridValue (int step) noexcept { return (float) step / gridSteps; }
    inline float maximizeValue (int step) noexcept { return gridValue (step); }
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

    // The least Maximize step whose render meets every one of some conditions, each given as a
    // shortfall that is positive while the condition fails and that falls as Maximize rises (that
    // is assumed, not checked everywhere). The step found is checked locally: the one below it
    // was rendered and fails.
    using Shortfalls = std::vector<double>;

    struct LeastStep
    {
        enum Kind { found, never };   // never: not even the top step meets the condition

        Kind kind;
        int step;       // found: the least step; never: the top step
        int renders;
    };

    LeastStep searchLeastMaximize (const std::function<Shortfalls (int)>& shortfallsAt, int firstGuess);
}
