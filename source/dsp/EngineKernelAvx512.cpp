// The AVX-512 kernel: eight lanes of vector maths (EngineKernelX86.h). Compiled with -mavx512f
// -mfma and run only where the processor has AVX-512F.

#include "EngineWavefront.h"
#include "EngineKernelX86.h"

namespace korvel::dsp
{
    namespace
    {
        // Up to eight values in place, with the other lanes holding a filler.
        struct Packs8
        {
            using Vec = __m512d;
            static constexpr int lanes = 8;

            static __mmask8 mask (int n) { return (__mmask8) ((1u << n) - 1u); }

            // As in Packs4, a frame's pair goes one by one.
            static Vec load (const double* p, int n, double filler)
            {
                if (n <= 2)
                    return _mm512_setr_pd (p[0], n == 2 ? p[1] : filler, filler, filler, filler, filler, filler, filler);
                return _mm512_mask_loadu_pd (_mm512_set1_pd (filler), mask (n), p);
            }

            static void store (double* p, Vec v, int n)
            {
                if (n <= 2)
                {
                    p[0] = v[0];
                    if (n == 2)
                        p[1] = v[1];
                    return;
                }
                _mm512_mask_storeu_pd (p, mask (n), v);
            }
        };

        struct Avx512Ops
        {
            using Vec = __m512d;
            static constexpr int width = 8;

            static Vec load (const double* p) { return _mm512_load_pd (p); }
            static Vec loadu (const double* p) { return _mm512_loadu_pd (p); }
            static void store (double* p, Vec v) { _mm512_store_pd (p, v); }
            static Vec gather (const double* p) { return _mm512_setr_pd (p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]); }
            static Vec pair (double a, double b) { return _mm512_setr_pd (a, b, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0); }
            static Vec abs (Vec x) { return _mm512_abs_pd (x); }
            static Vec exp (Vec x) { return korvel::x86::expLanes8 (x); }
            static Vec log10 (Vec x) { return korvel::x86::log10Lanes8 (x); }
            static double last (Vec v) { return v[7]; }

            // { prev[7], cur[0], ..., cur[6] }. The form that keeps every lane is the same instruction
            // as the unmasked one, whose undefined filler GCC 12 warns about in optimised builds.
            static Vec shiftIn (Vec prev, Vec cur)
            {
                return _mm512_castsi512_pd (
                    _mm512_maskz_alignr_epi64 ((__mmask8) 0xFF, _mm512_castpd_si512 (cur), _mm512_castpd_si512 (prev), 7));
            }

            static bool anyQuiet (Vec v)
            {
                return _mm512_cmp_pd_mask (abs (v), _mm512_set1_pd (korvel::gain::silenceFloor), _CMP_LT_OQ) != 0;
            }

            static void exp8 (double (&v)[8])
            {
                const Vec e = exp (_mm512_setr_pd (v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]));
                for (int i = 0; i < 8; ++i)
                    v[i] = e[i];
            }

            // Single values travel in four lanes for exp and in eight for log10, which answers
            // sooner here than the four-lane one (measured).
            static void expValues (double* v, int count) { korvel::x86::inPacks<korvel::x86::Packs4> (v, count, 0.0, korvel::x86::expLanes4); }
            static void log10Values (double* v, int count) { korvel::x86::inPacks<Packs8> (v, count, 1.0, korvel::x86::log10Lanes8); }
        };
    }

    const EngineKernel avx512Kernel { "avx512", &RunProcessor<Avx512Ops>::process, &RunProcessor<Avx512Ops>::outputGain };
}
