# The engine's kernels (included by source/CMakeLists.txt after the warning flags are set).
# A portable kernel is always built. On x86-64 with GCC or Clang and glibc's vector maths
# (libmvec with log10, glibc 2.35 and later), AVX2 and AVX-512 kernels are built too, each unit
# with its own instruction-set flags, and CDSP picks one at run time.

set(KORVEL_KERNEL_SOURCES dsp/EngineKernelGeneric.cpp)
set(KORVEL_X86_KERNEL_SOURCES dsp/EngineKernelAvx2.cpp dsp/EngineKernelAvx512.cpp)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_FLAGS "-mavx512f")
    set(CMAKE_REQUIRED_LIBRARIES mvec m)
    check_cxx_source_compiles([[
        #include <immintrin.h>
        extern "C" __m512d _ZGVeN8v_log10 (__m512d);
        extern "C" __m256d _ZGVdN4v_exp (__m256d);
        int main() { return (int) (_ZGVeN8v_log10 (_mm512_set1_pd (1.0))[0] + _ZGVdN4v_exp (_mm256_set1_pd (0.0))[0]); }
    ]] KORVEL_HAVE_LIBMVEC)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_LIBRARIES)
endif()

if(KORVEL_HAVE_LIBMVEC)
    list(APPEND KORVEL_KERNEL_SOURCES ${KORVEL_X86_KERNEL_SOURCES})
    target_compile_definitions(Korvel PRIVATE KORVEL_X86_KERNELS=1)
    target_link_libraries(Korvel PRIVATE mvec m)
else()
    message(STATUS "Korvel engine: portable kernel only (no x86-64 GCC/Clang with glibc libmvec)")
endif()

target_sources(Korvel PRIVATE ${KORVEL_KERNEL_SOURCES})
korvel_warnings(${KORVEL_KERNEL_SOURCES})

# The kernels' rounding is written out: no compiler-made multiply-adds.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set_property(SOURCE ${KORVEL_KERNEL_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -ffp-contract=off)
endif()

if(KORVEL_HAVE_LIBMVEC)
    set_property(SOURCE dsp/EngineKernelAvx2.cpp APPEND PROPERTY COMPILE_OPTIONS -mavx2 -mfma)
    set_property(SOURCE dsp/EngineKernelAvx512.cpp APPEND PROPERTY COMPILE_OPTIONS -mavx512f -mfma)
endif()
