#pragma once

// The engine's work, built once per instruction set. CDSP owns the state below and hands each run
// of frames to the kernel chosen for the processor it runs on; every kernel computes the same
// sound, only their rounding differs in the last bits. Within one kernel a run of many frames
// gives, bit for bit, what the same frames give one at a time.

#include "EngineSettings.h"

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

        // The settings and rate of the last frame, and what the kernel worked out from them: a
        // frame with the same settings to the bit takes them over instead of working them out again.
        FrameSettings lastSettings;
        double lastRate;
        bool lastValid;
        alignas (64) unsigned char lastConstants[256];
    };

    // A run of consecutive frames: their samples and settings, plus what CDSP keeps for them.
    // Outputs may be the inputs. In mono only outL is written.
    struct Run
    {
        const double* inL;
        const double* inR;
        double* outL;
        double* outR;
        const FrameSettings* settings;
        int frames;
        double sampleRate;
        bool mono;
        SettingScales scales;   // what the settings stand for, the same in every run

        double* window;   // the loudness window for this rate
        int windowLength;

        // Working memory for runs of many frames, room for scratchFrames frames; longer runs go
        // in pieces, and without it frame by frame.
        void* scratch;
        int scratchFrames;
    };

    // Bytes of working memory that a run of up to `frames` frames may use, in every kernel.
    inline constexpr long scratchBytesPerFrame = 512;
    inline constexpr long scratchBytesFixed = 8192;

    struct EngineKernel
    {
        const char* name;
        void (*process) (EngineState&, const Run&);
        double (*outputGain) (const SettingScales&, double output);   // Output's factor at a setting
    };

    // Portable C++ with the C maths library: runs anywhere, and is the baseline on x86-64 and AArch64.
    extern const EngineKernel genericKernel;

#if KORVEL_X86_KERNELS
    // Vector maths (glibc's libmvec or SLEEF) on 4 and 8 lanes.
    extern const EngineKernel avx2Kernel;
    extern const EngineKernel avx512Kernel;
#endif

#if KORVEL_NEON_KERNEL
    // Advanced SIMD on 2 lanes with its own vector maths: every AArch64 processor runs it.
    extern const EngineKernel neonKernel;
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
