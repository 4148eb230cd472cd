// The NEON kernel's own exp and log10 against the exact values, taken from the long double
// functions (IEEE quadruple precision on AArch64, 113 bits), over everything the engine can hand
// them: every binary exponent of their domain, the ends of each reduction interval, and dense
// sweeps. Their error bound is what keeps the NEON kernel within the engine's tolerance of the
// plain reference.

#if KORVEL_NEON_KERNEL

#include "dsp/NeonMaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
    namespace neon = korvel::dsp::neon;

    static_assert (std::numeric_limits<long double>::digits >= 106, "the exact values need more than twice double's precision");

    // The bounds, in units in the last place of the nearest double. The engine's tolerance would
    // allow far more; they are held just above what was measured, so that a change to the maths
    // that costs precision shows here first.
    constexpr double maxExpUlps = 1.0;
    constexpr double maxLog10Ulps = 2.5;

    double ulpsOff (double got, long double exact)
    {
        if (exact == 0.0L)
            return got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
        const int e = std::ilogb ((double) exact);
        return (double) (std::fabs ((long double) got - exact) / std::ldexp (1.0L, e - 52));
    }

    // Runs values through a two-lane function in pairs; the second lane gets each value of the
    // list reversed, so that each lane sees every value.
    template <class Function>
    std::vector<double> inPairs (const std::vector<double>& x, Function function)
    {
        std::vector<double> out (x.size());
        const size_t n = x.size();
        for (size_t i = 0; i < n; ++i)
        {
            const float64x2_t r = function (float64x2_t { x[i], x[n - 1 - i] });
            out[i] = vgetq_lane_f64 (r, 0);
            if (i >= n / 2)
            {
                const double other = vgetq_lane_f64 (r, 1);
                EXPECT_EQ (std::memcmp (&other, &out[n - 1 - i], sizeof (double)), 0)
                    << "lane 1 differs from lane 0 for " << x[n - 1 - i];
            }
        }
        return out;
    }

    struct WorstCase
    {
        double ulps = 0.0, at = 0.0;
        void add (double u, double x)
        {
            if (! (u <= ulps))
            {
                ulps = u;
                at = x;
            }
        }
    };

    // n values spread evenly from a to b, both ends included.
    void sweep (std::vector<double>& x, double a, double b, int n)
    {
        for (int i = 0; i < n; ++i)
            x.push_back (a + (b - a) * i / (n - 1));
    }

    // A few values on either side of v, a step of a few units in the last place apart.
    void around (std::vector<double>& x, double v)
    {
        double below = v, above = v;
        x.push_back (v);
        for (int i = 0; i < 4; ++i)
        {
            below = std::nextafter (below, -INFINITY);
            above = std::nextafter (above, INFINITY);
            x.push_back (below);
            x.push_back (above);
        }
    }

    template <class Function, class Exact>
    WorstCase worstOver (const std::vector<double>& x, Function function, Exact exact)
    {
        const auto got = inPairs (x, function);
        WorstCase w;
        for (size_t i = 0; i < x.size(); ++i)
            w.add (ulpsOff (got[i], exact ((long double) x[i])), x[i]);
        return w;
    }
}

TEST (NeonMaths, ExpStaysWithinItsBoundOverTheEngineRange)
{
    std::vector<double> x;
    // Every reduction interval, at both its ends and across it.
    const double ln2 = 0.6931471805599453;
    for (int k = (int) std::floor (neon::expLowest / ln2); k <= (int) std::ceil (neon::expHighest / ln2); ++k)
    {
        around (x, (k - 0.5) * ln2);
        sweep (x, (k - 0.5) * ln2, (k + 0.5) * ln2, 41);
    }
    // The arguments the engine uses most, gains down to -200 dB and smoothing coefficients, densely.
    sweep (x, -23.0, 1.0, 100001);
    around (x, 0.0);
    around (x, neon::expLowest);
    around (x, neon::expHighest);
    x.erase (std::remove_if (x.begin(), x.end(), [] (double v) { return v < neon::expLowest || v > neon::expHighest; }), x.end());

    const WorstCase w = worstOver (x, neon::exp, [] (long double v) { return expl (v); });
    std::cout << "[ exp      ] " << x.size() << " arguments, worst " << w.ulps << " ulp at " << w.at << "\n";
    EXPECT_LE (w.ulps, maxExpUlps) << "at " << w.at;
}

TEST (NeonMaths, LogStaysWithinItsBoundOverEveryPositiveNormal)
{
    std::vector<double> x;
    uint64_t seed = 0x9e3779b97f4a7c15u;
    auto mantissa = [&seed] {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return 1.0 + (double) (seed >> 11) * 0x1p-53;
    };
    // Every binary exponent of the normal numbers: powers of two, the mantissa's ends, the
    // reduction's switch at sqrt(2), random mantissas.
    for (int e = std::numeric_limits<double>::min_exponent - 1; e < std::numeric_limits<double>::max_exponent; ++e)
    {
        x.push_back (std::ldexp (1.0, e));
        around (x, std::ldexp (1.4142135623730951, e));
        x.push_back (std::ldexp (std::nextafter (2.0, 0.0), e));
        for (int i = 0; i < 16; ++i)
            x.push_back (std::ldexp (mantissa(), e));
    }
    // Near 1, where log10 is near 0 and only relative precision counts, and the powers of ten.
    around (x, 1.0);
    sweep (x, 0.5, 2.0, 100001);
    for (int p = -300; p <= 300; ++p)
        x.push_back (std::pow (10.0, p));
    // The engine's levels: from the silence floor up, densely.
    sweep (x, 1e-8, 1e-6, 20001);
    sweep (x, 1e-6, 64.0, 100001);
    x.erase (std::remove_if (x.begin(), x.end(), [] (double v) { return ! std::isnormal (v); }), x.end());

    const WorstCase w = worstOver (x, neon::log10, [] (long double v) { return log10l (v); });
    std::cout << "[ log10    ] " << x.size() << " arguments, worst " << w.ulps << " ulp at " << w.at << "\n";
    EXPECT_LE (w.ulps, maxLog10Ulps) << "at " << w.at;
}

TEST (NeonMaths, ExactValuesAndTheEndsOfTheRange)
{
    // Exact where the exact value is a double, within the bound elsewhere.
    struct Case { const char* name; float64x2_t (*function) (float64x2_t); double x; long double want; double ulps; };
    const long double atHighest = expl (neon::expHighest);
    const Case cases[] = {
        { "exp 0", neon::exp, 0.0, 1.0L, 0.0 },
        { "exp -0", neon::exp, -0.0, 1.0L, 0.0 },
        { "exp at the bottom of its range", neon::exp, neon::expLowest, expl (neon::expLowest), maxExpUlps },
        { "exp below its range", neon::exp, std::nextafter (neon::expLowest, -INFINITY), 0.0L, 0.0 },
        { "exp far below", neon::exp, -1e300, 0.0L, 0.0 },
        { "exp of -infinity", neon::exp, -INFINITY, 0.0L, 0.0 },
        { "exp above its range", neon::exp, 1e300, atHighest, maxExpUlps },
        { "exp of infinity", neon::exp, INFINITY, atHighest, maxExpUlps },
        { "log10 1", neon::log10, 1.0, 0.0L, 0.0 },
        { "log10 of the smallest normal", neon::log10, std::numeric_limits<double>::min(),
          log10l (std::numeric_limits<double>::min()), maxLog10Ulps },
        { "log10 of the largest double", neon::log10, std::numeric_limits<double>::max(),
          log10l (std::numeric_limits<double>::max()), maxLog10Ulps },
    };
    for (const auto& c : cases)
    {
        const float64x2_t r = c.function (float64x2_t { c.x, 1.0 });
        EXPECT_LE (ulpsOff (vgetq_lane_f64 (r, 0), c.want), c.ulps) << c.name << ": " << vgetq_lane_f64 (r, 0);
        const float64x2_t swapped = c.function (float64x2_t { 1.0, c.x });
        EXPECT_EQ (vgetq_lane_f64 (swapped, 1), vgetq_lane_f64 (r, 0)) << c.name << " in the other lane";
    }
}

#endif
