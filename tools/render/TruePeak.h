#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Peaks of the waveform between the samples, read by interpolators of Korvel's own (see
// docs/renderer.md, "How the true peak is measured").
namespace korvel::render
{
    // The waveform itself, as near as a long interpolator gets: every sample is read at 4 points
    // through a short windowed sinc; around each local maximum of those that comes within
    // candidateRangeDb of the highest reading of its stretch, the waveform is read again at 8
    // points per sample through a windowed sinc 512 samples long, with a parabola through the
    // highest of them. Silence is taken before and after the stream.
    class WaveformPeak
    {
    public:
        static constexpr int shortPoints = 4, points = 8;   // interpolated points per sample
        static constexpr int shortTaps = 32, longTaps = 512;
        static constexpr double candidateRangeDb = 2.0;

        explicit WaveformPeak (int channels);

        void add (const float* interleaved, size_t frames);

        // The highest magnitude so far, the end of the stream included (linear).
        double peak() const;

    private:
        struct Channel
        {
            std::vector<float> samples;   // from input position first on
            int64_t first = 0;
            int64_t next = 0;             // the next position to read
            float lastPoint = 0.0f;       // the short filter's last point before next
            double highest = 0.0;
        };

        void run (Channel&, int64_t lastPosition) const;
        double precise (const Channel&, int64_t point) const;   // around a point of the short filter's grid

        std::vector<Channel> channels;
        int64_t frames = 0;
    };

    // ffmpeg's view of the true peak: the highest sample of the stream resampled to 192 kHz by
    // libswresample with its default settings, which is what its ebur128 (peak=true) and loudnorm
    // filters print. Computed here with the same filter design and edges, by Korvel's own code.
    class ResampledPeak
    {
    public:
        ResampledPeak (double sampleRate, int channels);

        void add (const float* interleaved, size_t frames);
        double peak() const;

    private:
        struct Channel
        {
            std::vector<float> samples;   // from input position first on, the mirrored start included
            int64_t first = 0;
            int64_t nextOutput = 0;
            double highest = 0.0;
        };

        void start (Channel&) const;
        void run (Channel&, int64_t lastPosition) const;

        int phases = 1, step = 1;         // output n at input position n * step / phases
        int tablePhases = 1;              // rows of coefficients; positions are rounded down to them
        int taps = 1, centre = 0;         // output at position i reads inputs i - centre .. i - centre + taps - 1
        std::vector<float> coefficients;  // tablePhases x taps
        std::vector<Channel> channels;
        int64_t frames = 0;
        bool started = false;
    };
}
