#pragma once

#include "AudioFile.h"
#include "GainReduction.h"
#include "KeptOutput.h"
#include "Loudness.h"
#include "RenderOptions.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KorvelAudioProcessor;

// Drives a KorvelAudioProcessor over a file the way a host drives the plug-in.
namespace korvel::render
{
    struct ProcessorSettings
    {
        std::vector<char> state;                        // a saved state block, applied first
        std::vector<ParameterAssignment> assignments;   // then these, in order
        int blockSize = 512;
    };

    // A new processor with the layout for the channel count, the settings applied through the
    // parameters (which snap values to their step), and prepared for the rate and block size.
    // The overrides, when given, are set last.
    std::unique_ptr<KorvelAudioProcessor> makeProcessor (const ProcessorSettings&, int channels, double sampleRate,
                                                         std::optional<float> maximizeOverride = std::nullopt,
                                                         std::optional<float> outputOverride = std::nullopt);

    // The values of the eleven parameters as processing reads them, in host order.
    std::vector<float> parameterValues (const KorvelAudioProcessor&);

    // Where the blocks of a pass go; each is optional.
    struct PassSinks
    {
        LoudnessMeter* input = nullptr;           // the file as read
        LoudnessMeter* output = nullptr;          // the processed audio as written
        GainReductionMeter* gainReduction = nullptr;
        AudioFileWriter* writer = nullptr;
        std::atomic<int64_t>* framesDone = nullptr;
        bool measureAside = false;                // the meters read on a thread of their own, for a core to spare
        const std::atomic<bool>* cancel = nullptr;   // when it turns true the pass stops and fails
        KeptOutput* keep = nullptr;               // the processed audio at full precision, before it is rounded to floats
    };

    // What a pass that was cancelled fails with.
    inline constexpr const char* cancelledReason = "cancelled";

    // What a replay fails with when the kept render cannot be read back whole.
    inline constexpr const char* keptUnreadable = "cannot read the kept render back";

    // Reads the file from its start, processes it in blocks of blockSize (the last one shorter)
    // and hands each block to the sinks.
    Outcome renderPass (AudioFileReader&, KorvelAudioProcessor&, int blockSize, const PassSinks&);

    // The same pass without the processor: each block is the kept render's, times outputGain and
    // with tiny values flushed, as the engine applies Output. From a render kept at Output 0 dB
    // (a factor of exactly 1), with outputGain the engine's factor for another Output
    // (CDSP::outputGain), the sinks get what renderPass at that Output gives them, to the bit.
    // Fails when the kept render cannot be read back whole.
    Outcome replayPass (AudioFileReader&, KeptOutput&, double outputGain, int blockSize, const PassSinks&);
}
