#pragma once

#include <cstddef>
#include <vector>

// The pitch of a steady tone, for checking that audio plays at its own speed.
namespace korvel::testing
{
    // Cycles per second of a tone sampled at rate: from its first and last rising zero crossings
    // (placed between samples by interpolation) and the whole cycles between them. 0 when the
    // samples hold fewer than two.
    inline double toneFrequency (const std::vector<float>& samples, double rate)
    {
        double first = -1.0, last = -1.0;
        int cycles = -1;
        for (size_t i = 1; i < samples.size(); ++i)
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            {
                const double at = (double) (i - 1) + (double) samples[i - 1] / (double) (samples[i - 1] - samples[i]);
                if (first < 0.0)
                    first = at;
                last = at;
                ++cycles;
            }
        return cycles > 0 ? cycles * rate / (last - first) : 0.0;
    }
}
