#pragma once

// The vector maths of the x86-64 kernel units, four and eight lanes of exp and log10: glibc's
// libmvec where the build found it (Linux, x86-64 vector function ABI: exp since glibc 2.22, log10
// since 2.35), otherwise SLEEF's functions of 1 ULP (Windows). This folder's CMakeLists.txt chooses.
// Every AVX-512 processor also has AVX2, so the AVX-512 unit may use the 4-lane functions too.

#include <immintrin.h>

#if KORVEL_X86_MATHS_SLEEF
    #define SLEEF_STATIC_LIBS 1   // linked in, not imported from a DLL
    #include <sleef.h>
#else
extern "C"
{
    __m256d _ZGVdN4v_exp (__m256d);
    __m256d _ZGVdN4v_log10 (__m256d);
    __m512d _ZGVeN8v_exp (__m512d);
    __m512d _ZGVeN8v_log10 (__m512d);
}
#endif

namespace korvel::x86
{
    // Everything here is in an unnamed namespace, so each kernel unit keeps its own copy, built for
    // its own instruction set: of an inline function's copies the linker would keep just one, maybe
    // the AVX-512 unit's, for the AVX2 kernel too.
    namespace
    {
        // The 8-lane functions exist only in the AVX-512 unit.
#if KORVEL_X86_MATHS_SLEEF
        inline __m256d expLanes4 (__m256d x) { return Sleef_expd4_u10avx2 (x); }
        inline __m256d log10Lanes4 (__m256d x) { return Sleef_log10d4_u10avx2 (x); }
  #if defined(__AVX512F__)
        inline __m512d expLanes8 (__m512d x) { return Sleef_expd8_u10avx512f (x); }
        inline __m512d log10Lanes8 (__m512d x) { return Sleef_log10d8_u10avx512f (x); }
  #endif
#else
        inline __m256d expLanes4 (__m256d x) { return _ZGVdN4v_exp (x); }
        inline __m256d log10Lanes4 (__m256d x) { return _ZGVdN4v_log10 (x); }
  #if defined(__AVX512F__)
        inline __m512d expLanes8 (__m512d x) { return _ZGVeN8v_exp (x); }
        inline __m512d log10Lanes8 (__m512d x) { return _ZGVeN8v_log10 (x); }
  #endif
#endif

        // Up to four values in place, with the other lanes holding a filler.
        struct Packs4
        {
            using Vec = __m256d;
            static constexpr int lanes = 4;

            static __m256i mask (int n) { return _mm256_cmpgt_epi64 (_mm256_set1_epi64x (n), _mm256_setr_epi64x (0, 1, 2, 3)); }

            // A frame's pair, just stored one by one, is read and written one by one too: a wide
            // access to values stored one by one would wait for those stores.
            static Vec load (const double* p, int n, double filler)
            {
                if (n <= 2)
                    return _mm256_setr_pd (p[0], n == 2 ? p[1] : filler, filler, filler);
                const __m256i m = mask (n);
                return _mm256_blendv_pd (_mm256_set1_pd (filler), _mm256_maskload_pd (p, m), _mm256_castsi256_pd (m));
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
                _mm256_maskstore_pd (p, mask (n), v);
            }
        };

        // Applies a vector function to count values in place, a pack at a time; a last short pack
        // is filled with a value that needs no special case.
        template <class Pack>
        void inPacks (double* v, int count, double filler, typename Pack::Vec (*function) (typename Pack::Vec))
        {
            for (int i = 0; i < count; i += Pack::lanes)
            {
                const int n = count - i < Pack::lanes ? count - i : Pack::lanes;
                Pack::store (v + i, function (Pack::load (v + i, n, filler)), n);
            }
        }
    }
}
