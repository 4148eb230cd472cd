#pragma once

// exp and log10 on two lanes of Advanced SIMD, for the NEON kernel. A general vector library
// handles every input and calls out for each pair, which cost the kernel more than its own work;
// these are inline, branch-free and cover what the engine hands them: exp from expLowest to
// expHighest, log10 of positive normal numbers. Within that range each stays within a few units in
// the last place of the exact value (tests/engine/NeonMathsTests.cpp holds them to their bounds).
//
// The coefficients are near-minimax fits (Chebyshev interpolation at high precision), rounded to
// double; scripts/arm64/fit-neon-maths.py prints them.

#include <arm_neon.h>

#include <cstdint>

namespace korvel::dsp::neon
{
    // exp gives 0 below expLowest (where its exact value is under 3.4e-308, no longer a normal
    // number) and exp (expHighest) above expHighest.
    inline constexpr double expLowest = -708.0;
    inline constexpr double expHighest = 709.0;

    namespace detail
    {
        inline float64x2_t splat (double x) { return vdupq_n_f64 (x); }

        // Horner's scheme, highest coefficient first: c[0] t^(n-1) + ... + c[n-1].
        template <int n>
        inline float64x2_t polynomial (float64x2_t t, const double (&c)[n])
        {
            float64x2_t p = splat (c[0]);
            for (int i = 1; i < n; ++i)
                p = vfmaq_f64 (splat (c[i]), p, t);
            return p;
        }

        // exp (r) = 1 + r + r^2 q (r) for |r| <= ln 2 / 2; q's coefficients, highest first.
        inline constexpr double expTail[] = {
            0x1.af389ecfc4b9cp-26, 0x1.28917c89a43a7p-22, 0x1.71de0db2f6b19p-19, 0x1.a019b9149a41cp-16,
            0x1.a01a01a7c2efep-13, 0x1.6c16c17889ef1p-10, 0x1.11111111109b5p-7,  0x1.5555555553d68p-5,
            0x1.5555555555556p-3,  0x1.0000000000001p-1,
        };

        // log10 m = s (2 log10 e + z P (z)), s = (m - 1) / (m + 1), z = s^2, for m from sqrt(1/2)
        // to sqrt(2); P's coefficients, highest first.
        inline constexpr double logTail[] = {
            0.06347843443230874, 0.06658482089198381, 0.07896728412159812, 0.09650983671530503,
            0.12408413792353762, 0.1737177927608643,  0.289529654602168,
        };

        // ln 2, log10 2 and 2 log10 e split in two, the high part first; 1 / ln 2.
        inline constexpr double ln2Hi = 0.6931471805599453, ln2Lo = 2.3190468138462996e-17;
        inline constexpr double log10TwoHi = 0.3010299956639812, log10TwoLo = -2.8037281277851704e-18;
        inline constexpr double twoLog10EHi = 0.8685889638065036, twoLog10ELo = 2.19663930043353e-17;
        inline constexpr double invLn2 = 1.4426950408889634;

        // The bits of sqrt(1/2): the mantissas of log10's input are brought between it and sqrt(2).
        inline constexpr int64_t sqrtHalfBits = 0x3fe6a09e667f3bcd;
    }

    // e^x: x = k ln 2 + r with |r| <= ln 2 / 2, then e^r times 2^k, the latter put straight into
    // the exponent bits.
    inline float64x2_t exp (float64x2_t x)
    {
        using namespace detail;
        const float64x2_t capped = vminq_f64 (x, splat (expHighest));
        const float64x2_t k = vrndnq_f64 (vmulq_f64 (capped, splat (invLn2)));
        const float64x2_t r = vfmsq_f64 (vfmsq_f64 (capped, k, splat (ln2Hi)), k, splat (ln2Lo));

        float64x2_t p = polynomial (r, expTail);
        p = vfmaq_f64 (splat (1.0), p, r);
        p = vfmaq_f64 (splat (1.0), p, r);

        const int64x2_t scaled = vaddq_s64 (vreinterpretq_s64_f64 (p), vshlq_n_s64 (vcvtq_s64_f64 (k), 52));
        const uint64x2_t normal = vcgeq_f64 (x, splat (expLowest));
        return vreinterpretq_f64_u64 (vandq_u64 (vreinterpretq_u64_s64 (scaled), normal));
    }

    // log10 x for positive normal x: x = 2^k m with m from sqrt(1/2) to sqrt(2), then
    // k log10 2 + log10 m.
    inline float64x2_t log10 (float64x2_t x)
    {
        using namespace detail;
        const int64x2_t bits = vreinterpretq_s64_f64 (x);
        const int64x2_t k = vshrq_n_s64 (vsubq_s64 (bits, vdupq_n_s64 (sqrtHalfBits)), 52);
        const float64x2_t m = vreinterpretq_f64_s64 (vsubq_s64 (bits, vshlq_n_s64 (k, 52)));

        // m - 1 is exact for m in that range.
        const float64x2_t f = vsubq_f64 (m, splat (1.0));
        const float64x2_t s = vdivq_f64 (f, vaddq_f64 (f, splat (2.0)));
        const float64x2_t z = vmulq_f64 (s, s);
        // s times the high part of 2 log10 e last, rounded once: near m = 1 only that term counts.
        const float64x2_t small = vmulq_f64 (s, vfmaq_f64 (splat (twoLog10ELo), polynomial (z, logTail), z));
        const float64x2_t log10M = vfmaq_f64 (small, s, splat (twoLog10EHi));

        // The large term last: |log10 m| is at most half of |k log10 2| where k is not 0.
        const float64x2_t kf = vcvtq_f64_s64 (k);
        return vfmaq_f64 (vfmaq_f64 (log10M, kf, splat (log10TwoLo)), kf, splat (log10TwoHi));
    }
}
