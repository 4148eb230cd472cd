/*
 * Compares floats within one rounding unit: an absolute tolerance near zero, a relative one
 * elsewhere.
 */
#include "Parameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel::params
{
    bool approximatelyEqual (float a, float b) noexcept
    {
        // Infinities match only when they have the same sign, and NaN matches nothing.
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        // The smallest normal single-precision value, and the single-precision epsilon.
        const float diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
            || diff <= std::max (std::abs (a), std::abs (b)) * std::numeric_limits<float>::epsilon();
    }
}
