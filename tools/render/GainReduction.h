#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest gain reduction of a file, for the report. The editor's meter holds the ratio of
// each host block's peaks, so its reading depends on the block size; a file's figure must not.
// Here the file is cut into fixed windows counted from its first frame, each window's ratio is
// taken as the meter takes a block's, and the largest ratio is the figure.
namespace korvel::render
{
    class GainReductionMeter
    {
    public:
        static constexpr double windowSeconds = 0.010;

        // parameters: the eleven values the render used, in host order.
        GainReductionMeter (int channels, double sampleRate, const std::vector<float>& parameters);

        // The same frames as read from the file and as processed, both interleaved.
        void add (const float* input, const float* output, size_t frames);

        // The largest reduction in dB over every window so far (a last, shorter window included);
        // 0 when nothing was limited or the plug-in was switched off.
        double largestDb() const;

    private:
        double windowRatio (double inputPeak, double outputPeak) const;

        int channels;
        int64_t windowFrames;
        bool enabled, monitor;
        double inputGain, maximizeGain, outputGain;

        int64_t framesInWindow = 0;
        double inputPeak = 0.0, outputPeak = 0.0;
        double largest = 1.0;
    };
}
