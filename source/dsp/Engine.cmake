# The engine: CDSP and its kernels, a static library of plain C++ (no JUCE) that the plug-in's
# shared code, the engine tests and the engine benchmarks link. Included by source/CMakeLists.txt
# after the warning flags are set.
#
# A portable kernel is always built. On x86-64 with GCC or Clang and a vector maths library, AVX2
# and AVX-512 kernels are built too, each unit with its own instruction-set flags, and CDSP picks
# one at run time. The vector maths is glibc's libmvec (with log10: glibc 2.35 and later) where
# there is one, otherwise SLEEF (the Windows build's, from scripts/windows/deps.sh).
#
# On AArch64 the NEON kernel is built and always used, with SLEEF's vector maths (glibc has none
# there). Debian's SLEEF comes without CMake package files, so it is found as a plain library.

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
    unset(CMAKE_REQUIRED_LIBRARIES)

    if(KORVEL_HAVE_LIBMVEC)
        set(KORVEL_X86_MATHS_LIBRARIES mvec m)
    else()
        find_package(sleef CONFIG QUIET)
        if(TARGET sleef::sleef)
            set(CMAKE_REQUIRED_DEFINITIONS -DSLEEF_STATIC_LIBS)
            set(CMAKE_REQUIRED_LIBRARIES sleef::sleef)
            check_cxx_source_compiles([[
                #include <sleef.h>
                int main() { return (int) (Sleef_log10d8_u10avx512f (_mm512_set1_pd (1.0))[0] + Sleef_expd4_u10avx2 (_mm256_set1_pd (0.0))[0]); }
            ]] KORVEL_HAVE_SLEEF)
            unset(CMAKE_REQUIRED_DEFINITIONS)
            unset(CMAKE_REQUIRED_LIBRARIES)
        endif()
        if(KORVEL_HAVE_SLEEF)
            set(KORVEL_X86_MATHS_LIBRARIES sleef::sleef)
            set_property(SOURCE ${KORVEL_X86_KERNEL_SOURCES} APPEND PROPERTY COMPILE_DEFINITIONS KORVEL_X86_MATHS_SLEEF=1)
        endif()
    endif()
    unset(CMAKE_REQUIRED_FLAGS)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    find_path(KORVEL_SLEEF_INCLUDE_DIR sleef.h)
    find_library(KORVEL_SLEEF_LIBRARY sleef)
    if(NOT KORVEL_SLEEF_INCLUDE_DIR OR NOT KORVEL_SLEEF_LIBRARY)
        message(FATAL_ERROR "The AArch64 engine needs SLEEF (Debian: libsleef-dev:arm64)")
    endif()
    set(KORVEL_NEON_KERNEL_SOURCE dsp/EngineKernelNeon.cpp)
    set_property(SOURCE ${KORVEL_NEON_KERNEL_SOURCE} APPEND PROPERTY INCLUDE_DIRECTORIES ${KORVEL_SLEEF_INCLUDE_DIR})
endif()

if(KORVEL_X86_MATHS_LIBRARIES)
    list(APPEND KORVEL_KERNEL_SOURCES ${KORVEL_X86_KERNEL_SOURCES})
elseif(KORVEL_NEON_KERNEL_SOURCE)
    list(APPEND KORVEL_KERNEL_SOURCES ${KORVEL_NEON_KERNEL_SOURCE})
else()
    message(STATUS "Korvel engine: portable kernel only (no x86-64 GCC/Clang with glibc's libmvec or SLEEF)")
endif()

add_library(korvel_engine STATIC dsp/CDSP.cpp ${KORVEL_KERNEL_SOURCES})
korvel_warnings(dsp/CDSP.cpp ${KORVEL_KERNEL_SOURCES})
# Linked into the plug-in modules too, which export nothing but their entry points.
set_target_properties(korvel_engine PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
# The engine is compiled with its own folder as its only include root, so an include of the
# plug-in's code from it fails to compile; its users name its headers dsp/<header>.
target_include_directories(korvel_engine
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/dsp
    INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})

if(KORVEL_X86_MATHS_LIBRARIES)
    target_compile_definitions(korvel_engine PUBLIC KORVEL_X86_KERNELS=1)
    target_link_libraries(korvel_engine PRIVATE ${KORVEL_X86_MATHS_LIBRARIES})
endif()
if(KORVEL_NEON_KERNEL_SOURCE)
    target_compile_definitions(korvel_engine PUBLIC KORVEL_NEON_KERNEL=1)
    target_link_libraries(korvel_engine PRIVATE ${KORVEL_SLEEF_LIBRARY})
endif()

# The engine's rounding is written out: no compiler-made multiply-adds. That matters beyond the
# kernels where every processor has them (AArch64): the filters' coefficients come out as on x86-64.
set_property(SOURCE dsp/CDSP.cpp ${KORVEL_KERNEL_SOURCES} APPEND PROPERTY COMPILE_OPTIONS ${KORVEL_NO_CONTRACTION})

if(KORVEL_X86_MATHS_LIBRARIES)
    set_property(SOURCE dsp/EngineKernelAvx2.cpp APPEND PROPERTY COMPILE_OPTIONS -mavx2 -mfma)
    set_property(SOURCE dsp/EngineKernelAvx512.cpp APPEND PROPERTY COMPILE_OPTIONS -mavx512f -mfma)
    # Windows keeps the stack aligned to 16 bytes only, yet GCC there still moves 32- and 64-byte
    # vectors to and from it with aligned moves, which fault: the assembler makes them unaligned
    # ones, which are as fast.
    if(MINGW)
        set_property(SOURCE ${KORVEL_X86_KERNEL_SOURCES} APPEND PROPERTY COMPILE_OPTIONS -Wa,-muse-unaligned-vector-move)
    endif()
endif()
