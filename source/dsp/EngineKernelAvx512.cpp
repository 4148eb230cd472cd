// The AVX-512 kernel: eight lanes of glibc's vector maths. Compiled with -mavx512f -mfma and run
// only where the processor has AVX-512F.

#include "EngineFrame.h"
#include "EngineKernelX86.h"

namespace korvel::dsp
{
    namespace
    {
        struct Avx512Ops
        {
            using Vec = __m512d;
            static constexpr int width = 8;

            static Vec load (const double* p) { return _mm512_load_pd (p); }
            static void store (double* p, Vec v) { _mm512_store_pd (p, v); }
            static Vec gather (const double* p) { return _mm512_setr_pd (p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); }
            static Vec pair (double a, double b) { return _mm512_setr_pd (a, b, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0); }
            static Vec abs (Vec x) { return _mm512_abs_pd (x); }
            static Vec exp (Vec x) { return _ZGVeN8v_exp (x); }
            static Vec log10 (Vec x) { return _ZGVeN8v_log10 (x); }
            static double sum (Vec v) { return _mm512_reduce_add_pd (v); }

            static bool anyQuiet (Vec v)
            {
                return _mm512_cmp_pd_mask (abs (v), _mm512_set1_pd (korvel::gain::silenceFloor), _CMP_LT_OQ) != 0;
            }

            // Pairs travel in four lanes for exp and in eight for log10, which answers sooner here
            // than the four-lane one (measured); the unused lanes hold values without special cases.
            static void expPair (double (&v)[2])
            {
                const __m256d e = _ZGVdN4v_exp (_mm256_setr_pd (v[0], v[1], 0.0, 0.0));
                v[0] = e[0];
                v[1] = e[1];
            }

            static void exp8 (double (&v)[8])
            {
                const Vec e = exp (_mm512_setr_pd (v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
                for (int i = 0; i < 8; ++i)
                    v[i] = e[i];
            }

            static void log10Pair (double (&v)[2])
            {
                const Vec l = log10 (_mm512_setr_pd (v[0], v[1], 1.0, 1.0, 1.0, 1.0, 1.0, 1.0));
                v[0] = l[0];
                v[1] = l[1];
            }
        };
    }

    const EngineKernel avx512Kernel { "avx512", &FrameProcessor<Avx512Ops>::process };
}
