#pragma once

// glibc's vector maths (libmvec, x86-64 vector function ABI: exp since glibc 2.22, log10 since
// 2.35), for the x86-64 kernel units. Every AVX-512 processor also has AVX2, so the AVX-512 unit
// may use the 4-lane functions too.

#include <immintrin.h>

extern "C"
{
    __m256d _ZGVdN4v_exp (__m256d);
    __m256d _ZGVdN4v_log10 (__m256d);
    __m512d _ZGVeN8v_exp (__m512d);
    __m512d _ZGVeN8v_log10 (__m512d);
}
