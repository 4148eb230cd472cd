// The AVX2 kernel: four lanes of vector maths (EngineKernelX86.h). Compiled with -mavx2 -mfma and
// run only where the processor has both.

#include "EngineWavefront.h"
#include "EngineKernelX86.h"

namespace korvel::dsp
{
    namespace
    {
        struct Avx2Ops
        {
            using Vec = __m256d;
            static constexpr int width = 4;

            static Vec load (const double* p) { return _mm256_load_pd (p); }
            static Vec loadu (const double* p) { return _mm256_loadu_pd (p); }
            static void store (double* p, Vec v) { _mm256_store_pd (p, v); }
            static Vec gather (const double* p) { return _mm256_setr_pd (p[0], p[1], p[2], p[3]); }
            static Vec pair (double a, double b) { return _mm256_setr_pd (a, b, 0.0, 0.0); }
            // The mask -0.0 has only the sign bit set, so andnot clears the sign and keeps every
            // other bit of each lane.
            static Vec abs (Vec x) { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), x); }
            static Vec exp (Vec x) { return korvel::x86::expLanes4 (x); }
            static Vec log10 (Vec x) { return korvel::x86::log10Lanes4 (x); }
            static double last (Vec v) { return v[3]; }

            // { prev[3], cur[0], cur[1], cur[2] }
            static Vec shiftIn (Vec prev, Vec cur) { return _mm256_shuffle_pd (_mm256_permute2f128_pd (prev, cur, 0x21), cur, 0x5); }

            static bool anyQuiet (Vec v)
            {
                // The ordered less-than is false for NaN, so a NaN lane never counts as quiet; the
                // result is true when any of the four magnitudes lies below silenceFloor.
                return _mm256_movemask_pd (_mm256_cmp_pd (abs (v), _mm256_set1_pd (korvel::gain::silenceFloor), _CMP_LT_OQ)) != 0;
            }

            static void exp8 (double (&v)[8])
            {
                // Eight values go through as two four-lane packs, v[0..3] and v[4..7], and are
                // written back in the same order.
                const Vec lo = exp (_mm256_setr_pd (v[0], v[1], v[2], v[3]));
                const Vec hi = exp (_mm256_setr_pd (v[4], v[5], v[6], v[7]));
                for (int i = 0; i < 4; ++i)
                {
                    v[i] = lo[i];
                    v[i + 4] = hi[i];
                }
            }

            // Unused lanes of a short last pack hold fillers with finite results: exp (0) is 1 and
            // log10 (1) is 0.
            static void expValues (double* v, int count) { korvel::x86::inPacks<korvel::x86::Packs4> (v, count, 0.0, korvel::x86::expLanes4); }
            static void log10Values (double* v, int count) { korvel::x86::inPacks<korvel::x86::Packs4> (v, count, 1.0, korvel::x86::log10Lanes4); }
        };
    }

    // Both entries come from the same RunProcessor instantiation over these four-lane operations.
    const EngineKernel avx2Kernel { "avx2", &RunProcessor<Avx2Ops>::process, &RunProcessor<Avx2Ops>::outputGain };
}
