#pragma once

// Lit-LED counts (0 to 11) of the level and gain-reduction meters. Each ladder holds the linear
// bound below which a count applies, from 0 LEDs up; a value equal to a bound gets the higher
// count, and a value that is not a number lies below no bound and lights nothing.
namespace korvel::meters
{
    inline constexpr double levelBounds[] {
        1e-5, 0.00398, 0.01584, 0.06309, 0.12589, 0.25118, 0.35481, 0.50118, 0.70794, 1.001, 1.41253
    };

    inline constexpr double gainReductionBounds[] {
        1.1, 1.41253, 1.99526, 2.81838, 3.98107, 5.62341, 7.94328, 11.22018, 15.84893, 22.38721, 31.62277
    };

    template <size_t N>
    constexpr int countBelow (const double (&bounds)[N], double value) noexcept
    {
        if (value != value)
            return 0;

        for (size_t i = 0; i < N; ++i)
            if (value < bounds[i])
                return (int) i;

        return (int) N;
    }

    constexpr int ledsForLevel (double level) noexcept          { return countBelow (levelBounds, level); }
    constexpr int ledsForGainReduction (double ratio) noexcept  { return countBelow (gainReductionBounds, ratio); }

    // In monitor mode the output is level-matched, divided by the Maximize gain; the meters put
    // that gain back to show what the limiter let through.
    constexpr double monitorGain (double maximizeGain, bool monitor) noexcept { return monitor ? maximizeGain : 1.0; }

    // Gain reduction as a ratio: the peak going into the limiter (the input peak, with the Input
    // gain already applied, times the Maximize gain) over the peak the limiter let through (the
    // output peak with the Output gain taken off again, and in monitor mode the level match).
    constexpr double gainReductionRatio (double inputPeak, double outputPeak, double maximizeGain,
                                         double outputGain, bool monitor) noexcept
    {
        return (inputPeak * maximizeGain) / (outputPeak / outputGain * monitorGain (maximizeGain, monitor));
    }

    // Held level readouts at or below this value stay empty; it is also their floor.
    inline constexpr double emptyReadoutDb = -99.9;
}
