#pragma once

// The engine's per-frame work, built once per instruction set. CDSP owns the state below and
// hands each frame to the kernel chosen for the processor it runs on; every kernel computes the
// same sound, only their rounding differs in the last bits.

namespace korvel::dsp
{
    inline constexpr int numBands = 32;
    inline constexpr int numLanes = 2;

    // The rows that the kernels read and write as vectors are aligned for the widest of them.
    struct EngineState
    {
        // Band-pass coefficients (b1 is 0 and b2 is -b0), the same for both lanes.
        alignas (64) double b0[numBands], a0[numBands], a1[numBands], a2[numBands];

        // Filter history: the last two inputs and outputs of every band, lane by lane.
        alignas (64) double x1[numLanes][numBands], x2[numLanes][numBands];
        alignas (64) double y1[numLanes][numBands], y2[numLanes][numBands];

        // Smoothed gain changes in dB (never above 0) of every band, the residual, the 2:1 and
        // the ceiling stage.
        alignas (64) double bandGain[numLanes][numBands];
        double residualGain[numLanes], twoToOneGain[numLanes], ceilingGain[numLanes];

        // The loudness window's running sum and write position; its storage belongs to CDSP.
        double windowSum;
        int windowIndex;
    };

    // One call of CDSP::DoProcess, plus the loudness window that CDSP keeps for this rate.
    struct Frame
    {
        double inL, inR;
        double* outL;
        double* outR;
        double sampleRate, input, output, maximize, release, softknee, softclip, chLink;
        bool msMode, monitor, safe, mono;
        double* window;
        int windowLength;
    };

    struct EngineKernel
    {
        const char* name;
        void (*process) (EngineState&, const Frame&);
    };

    // Portable C++ with the C maths library: runs anywhere, and is the baseline on x86-64.
    extern const EngineKernel genericKernel;

#if KORVEL_X86_KERNELS
    // glibc's vector maths (libmvec) on 4 and 8 lanes.
    extern const EngineKernel avx2Kernel;
    extern const EngineKernel avx512Kernel;
#endif

    // The kernels this processor can run, fastest first. Never empty: the generic one is last.
    struct KernelList
    {
        const EngineKernel* kernels[3];
        int size;

        const EngineKernel* const* begin() const { return kernels; }
        const EngineKernel* const* end() const { return kernels + size; }
    };

    KernelList runnableKernels() noexcept;
}
