// The AVX2 kernel: four lanes of glibc's vector maths. Compiled with -mavx2 -mfma and run only
// where the processor has both.

#include "EngineFrame.h"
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
            static void store (double* p, Vec v) { _mm256_store_pd (p, v); }
            static Vec gather (const double* p) { return _mm256_setr_pd (p[0], p[1], p[2], p[3]); }
            static Vec pair (double a, double b) { return _mm256_setr_pd (a, b, 0.0, 0.0); }
            static Vec abs (Vec x) { return _mm256_andnot_pd (_mm256_set1_pd (-0.0), x); }
            static Vec exp (Vec x) { return _ZGVdN4v_exp (x); }
            static Vec log10 (Vec x) { return _ZGVdN4v_log10 (x); }
            static double sum (Vec v) { return (v[0] + v[1]) + (v[2] + v[3]); }

            static bool anyQuiet (Vec v)
            {
                return _mm256_movemask_pd (_mm256_cmp_pd (abs (v), _mm256_set1_pd (korvel::gain::silenceFloor), _CMP_LT_OQ)) != 0;
            }

            // Pairs travel in four lanes; the unused two hold values without special cases.
            static void expPair (double (&v)[2])
            {
                const Vec e = exp (_mm256_setr_pd (v[0], v[1], 0.0, 0.0));
                v[0] = e[0];
                v[1] = e[1];
            }

            static void exp8 (double (&v)[8])
            {
                const Vec lo = exp (_mm256_setr_pd (v[0], v[1], v[2], v[3]));
                const Vec hi = exp (_mm256_setr_pd (v[4], v[5], v[6], v[7]));
                for (int i = 0; i < 4; ++i)
                {
                    v[i] = lo[i];
                    v[i + 4] = hi[i];
                }
            }

            static void log10Pair (double (&v)[2])
            {
                const Vec l = log10 (_mm256_setr_pd (v[0], v[1], 1.0, 1.0));
                v[0] = l[0];
                v[1] = l[1];
            }
        };
    }

    const EngineKernel avx2Kernel { "avx2", &FrameProcessor<Avx2Ops>::process };
}
