#include "Parameters.h"

#include <algorithm>
#include <cmath>

namespace korvel::params
{
    bool approximatelyEqual (float a, float b) noexcept
    {
        if (! std::isfinite (a) || ! std::isfinite (b))
            return a == b;

        const float diff = std::abs (a - b);
        return diff <= 1.17549435e-38f
            || diff <= std::max (std::abs (a), std::abs (b)) * 1.1920929e-7f;
    }
}
