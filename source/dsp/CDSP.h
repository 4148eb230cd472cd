#pragma once

#include "EngineKernel.h"

#include <array>
#include <vector>

// The maximizer's signal engine: one sample frame per call, double precision, no look-ahead.
//
// The input is raised by the Maximize gain, split into 32 band-pass bands one after another,
// each band and the residual limited by a soft-knee curve, recombined with makeup gain, then
// passed through a 2:1 stage around 0 dB and a 10000:1 ceiling just under 0 dBFS. The engine
// knows nothing of the host or the editor: every call works from its arguments alone.
//
// The caller says once, when it makes the engine, what its settings stand for (SettingScales):
// the engine knows its own units and nothing of the caller's parameters.
//
// The work runs in a kernel built for the processor's instruction set (see EngineKernel.h); the
// fastest one this processor runs is taken unless one is given. A block of frames may go through
// processBlock instead of DoProcess frame by frame: the result is the same to the bit.
class CDSP
{
public:
    static constexpr int numBands = korvel::dsp::numBands;

    // Stage numbers for getGainState: 0 to 31 are the bands.
    static constexpr int residualStage = 32;
    static constexpr int twoToOneStage = 33;
    static constexpr int ceilingStage = 34;

    // Band centre frequencies in Hz, lowest first.
    static constexpr std::array<double, numBands> bandFreq {
        76, 89, 104, 122, 142, 166, 196, 230, 270, 318, 371, 436, 510, 597, 701, 823,
        962, 1130, 1325, 1553, 1822, 2134, 2508, 2935, 3439, 4037, 4740, 5551, 6509, 7632, 8949, 10500
    };

    // The parameter values of one frame, as DoProcess takes them.
    using FrameSettings = korvel::dsp::FrameSettings;

    // Blocks up to this long go through processBlock in one piece unless prepare is told more.
    static constexpr int defaultBlockFrames = 512;

    using SettingScales = korvel::dsp::SettingScales;

    explicit CDSP (const SettingScales& scales);
    CDSP (const SettingScales& scales, const korvel::dsp::EngineKernel& kernel);

    // Resets every filter history and gain state and computes the band filters for a sample rate.
    // Also makes the loudness window for that rate and the working memory for blocks up to
    // maxBlockFrames long, so the audio thread need not allocate; longer blocks go in pieces.
    void prepare (double sampleRate, int maxBlockFrames = defaultBlockFrames);

    // Processes one frame. In mono only outL is written (outR may equal outL).
    void DoProcess (double inL, double inR, double* outL, double* outR, double sampleRate,
                    double input, double output, double maximize, double release,
                    double softknee, double softclip, double chLink,
                    bool msMode, bool monitor, bool safe, bool mono);

    // Processes numFrames frames, frame k with settings[k]: the same as DoProcess called for each
    // frame in turn. The outputs may be the inputs; in mono only outL is written (outR may be
    // null) and inR is the same as inL.
    void processBlock (const double* inL, const double* inR, double* outL, double* outR, int numFrames,
                       double sampleRate, const FrameSettings* settings, bool mono);

    // Read access for tests and meters of the engine's internal state: the smoothed gain change
    // in dB of a lane (0 or 1) at a stage (0 to 34).
    double getGainState (int lane, int stage) const noexcept;
    double getWindowRate() const noexcept { return windowRate; }
    int getWindowLength() const noexcept { return (int) window.size(); }
    const char* getKernelName() const noexcept { return kernel->name; }

    // The factor by which Output (in the caller's units, as FrameSettings::output) multiplies
    // every sample the engine writes, outside monitor mode: the frame at Output 0 dB times it,
    // then tiny values flushed, is that frame at this Output to the bit.
    double outputGain (double output) const noexcept { return kernel->outputGain (scales, output); }

private:
    void remakeWindowIfNeeded (double sampleRate);
    void run (const double* inL, const double* inR, double* outL, double* outR, int numFrames,
              double sampleRate, const FrameSettings* settings, bool mono);

    const SettingScales scales;
    const korvel::dsp::EngineKernel* kernel;
    korvel::dsp::EngineState state {};

    std::vector<double> window;
    double windowRate = 0.0;   // the rate the window was made for; 0 while there is none

    std::vector<double> scratch;   // the kernels' working memory for blocks
    int scratchFrames = 0;
};
