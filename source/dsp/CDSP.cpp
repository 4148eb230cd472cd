/*
 * Sets up the maximizer engine and hands its audio to one kernel. The kernel is the fastest this
 * processor runs, or the one the constructor is given. prepare must run before any audio. It
 * resets the engine state, computes the band-pass coefficients and sizes the scratch memory and
 * the loudness window. DoProcess and processBlock both go through run, which remakes the window
 * when the sample rate changes and passes everything to the kernel in one call.
 */
#include "CDSP.h"
#include "EngineTuning.h"

#include <algorithm>
#include <cmath>

namespace korvel::dsp
{
    // Kernels are listed fastest first. genericKernel is always appended last, so the list is
    // never empty.
    KernelList runnableKernels() noexcept
    {
        KernelList list {};
#if KORVEL_X86_KERNELS
        // __builtin_cpu_init has to run before __builtin_cpu_supports gives reliable answers.
        __builtin_cpu_init();
        if (__builtin_cpu_supports ("avx512f"))
            list.kernels[list.size++] = &avx512Kernel;
        if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
            list.kernels[list.size++] = &avx2Kernel;
#endif
#if KORVEL_NEON_KERNEL
        list.kernels[list.size++] = &neonKernel;
#endif
        list.kernels[list.size++] = &genericKernel;
        return list;
    }
}

namespace
{
    constexpr double twoPi = 6.283185307179586;
    constexpr double halfLn2TimesBandwidth = 0.1039720770839918;   // ln 2 / 2 * 0.3 octave
}

// Delegates with the first listed kernel, which is the fastest one available.
CDSP::CDSP (const SettingScales& s) : CDSP (s, **korvel::dsp::runnableKernels().begin()) {}

CDSP::CDSP (const SettingScales& s, const korvel::dsp::EngineKernel& k) : scales (s), kernel (&k) {}

void CDSP::prepare (double sampleRate, int maxBlockFrames)
{
    state = {};

    // Beyond a few thousand frames longer pieces gain nothing, so the memory stays bounded.
    constexpr int longestPiece = 4096;
    // A request for 0 frames gives 1, and 8192 frames gives 4096.
    scratchFrames = std::clamp (maxBlockFrames, 1, longestPiece);
    const long bytes = korvel::dsp::scratchBytesFixed + korvel::dsp::scratchBytesPerFrame * scratchFrames;
    // The added element rounds the byte count up to whole doubles.
    scratch.assign ((size_t) bytes / sizeof (double) + 1, 0.0);

    // Band-pass filters of 0 dB gain at their centres, 0.3 octave wide.
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        const double w = bandFreq[b] * twoPi / sampleRate;
        const double sinW = std::sin (w);
        // This is the constant-0 dB-peak band-pass of the audio EQ cookbook, with the bandwidth
        // given in octaves. b1 is 0 and b2 is -b0, so only b0 is kept, and a0 is not divided out
        // here.
        const double alpha = sinW * std::sinh (halfLn2TimesBandwidth * w / sinW);

        state.b0[b] = alpha;
        state.a0[b] = 1.0 + alpha;
        state.a1[b] = -2.0 * std::cos (w);
        state.a2[b] = 1.0 - alpha;
    }

    windowRate = 0.0;   // no window yet: a fresh one is made below
    remakeWindowIfNeeded (sampleRate);
}

void CDSP::remakeWindowIfNeeded (double sampleRate)
{
    // The rate is compared exactly, so an unchanged rate keeps the window's contents and its
    // running sum.
    if (windowRate == sampleRate)
        return;

    // assign() reuses the vector's storage when the new window fits, so only a larger
    // window than any before allocates.
    window.assign ((size_t) (int) (korvel::dsp::tuning::loudnessWindowSeconds * sampleRate), 0.0);
    windowRate = sampleRate;
    // assign zeroed the ring, so its sum and position restart to match it.
    state.windowSum = 0.0;
    state.windowIndex = 0;
}

// An out-of-range lane or stage reads as 0 dB, the same as no gain change.
double CDSP::getGainState (int lane, int stage) const noexcept
{
    if (lane < 0 || lane >= korvel::dsp::numLanes)
        return 0.0;

    if (stage >= 0 && stage < numBands)
        return state.bandGain[lane][stage];
    if (stage == residualStage)
        return state.residualGain[lane];
    if (stage == twoToOneStage)
        return state.twoToOneGain[lane];
    if (stage == ceilingStage)
        return state.ceilingGain[lane];
    return 0.0;
}

void CDSP::DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate,
                      double input, double output, double maximize, double release,
                      double softknee, double softclip, double chLink,
                      bool msMode, bool monitor, bool safe, bool mono)
{
    const FrameSettings settings { input, output, maximize, release, softknee, softclip, chLink, msMode, monitor, safe };
    // A single frame goes through the same run path as a block, which keeps the two paths
    // identical to the bit.
    run (&inL, &inR, outL, outR, 1, sampleRate, &settings, mono);
}

void CDSP::processBlock (const double* inL, const double* inR, double* outL, double* outR, int numFrames,
                         double sampleRate, const FrameSettings* settings, bool mono)
{
    // When there are no frames, nothing runs, not even the window check.
    if (numFrames > 0)
        run (inL, inR, outL, outR, numFrames, sampleRate, settings, mono);
}

void CDSP::run (const double* inL, const double* inR, double* outL, double* outR, int numFrames,
                double sampleRate, const FrameSettings* settings, bool mono)
{
    // A sample rate change after prepare rebuilds the window here, and this allocates only when
    // the new window is larger than any before.
    remakeWindowIfNeeded (sampleRate);

    kernel->process (state, { inL, inR, outL, outR, settings, numFrames, sampleRate, mono, scales,
                              window.data(), (int) window.size(), scratch.data(), scratchFrames });
}
