#pragma once

// glibc's vector maths (libmvec, x86-64 vector function ABI: exp since glibc 2.22, log10 since
// 2.35), for the x86-64 kernel units. Every AVX-512 processor also has AVX2, so the AVX-512 unit
// may use the 4-lane functions too.

#include <immintrin.h>

#include <cstring>

extern "C"
{
    __m256d _ZGVdN4v_exp (__m256d);
    __m256d _ZGVdN4v_log10 (__m256d);
    __m512d _ZGVeN8v_exp (__m512d);
    __m512d _ZGVeN8v_log10 (__m512d);
}

namespace korvel::x86
{
    namespace
    {
        // Applies a vector function of `lanes` lanes to count values in place; a last short pack
        // is filled with a value that needs no special case.
        template <class Vec, int lanes>
        void inPacks (double* v, int count, double filler, Vec (*function) (Vec))
        {
            int i = 0;
            for (; i + lanes <= count; i += lanes)
            {
                Vec pack;
                std::memcpy (&pack, v + i, sizeof pack);
                pack = function (pack);
                std::memcpy (v + i, &pack, sizeof pack);
            }

            if (i < count)
            {
                Vec pack;
                for (int j = 0; j < lanes; ++j)
                    pack[j] = i + j < count ? v[i + j] : filler;
                pack = function (pack);
                for (int j = 0; i + j < count; ++j)
                    v[i + j] = pack[j];
            }
        }
    }
}
