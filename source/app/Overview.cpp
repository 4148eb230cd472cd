/*
 * Reduces a song to a fixed number of column peaks: each frame's magnitude is its largest absolute
 * sample over all channels, and PeakGatherer keeps the largest magnitude per column. peaksOf reads
 * a decoded buffer; peaksOfFile streams a file through the renderer's reader in blocks of 4096
 * interleaved frames, so the whole song never sits in memory.
 */
#include "Overview.h"

#include "AudioFile.h"

#include <algorithm>
#include <cmath>

namespace korvel::app
{
    namespace
    {
        // Frames fed in order are gathered into their parts.
        class PeakGatherer
        {
        public:
            PeakGatherer (int64_t totalFrames, int columnCount)
                : frames (totalFrames), columns (columnCount), peaks ((size_t) std::max (0, columnCount), 0.0f) {}

            void add (float magnitude)
            {
                // For example, 10 frames in 4 columns put frames 0 to 2 in column 0, 3 and 4 in
                // column 1, 5 to 7 in column 2, and 8 and 9 in column 3. The max with 1 avoids
                // dividing by zero, and frames past the declared total land beyond the last column
                // and are dropped.
                const auto column = (size_t) (position * columns / std::max<int64_t> (1, frames));
                if (column < peaks.size())
                    peaks[column] = std::max (peaks[column], magnitude);
                ++position;
            }

            // Moves the peaks out, so each gatherer gives its result once.
            std::vector<float> result() { return std::move (peaks); }

        private:
            int64_t frames, position = 0;
            int columns;
            std::vector<float> peaks;
        };
    }

    std::vector<float> peaksOf (const juce::AudioBuffer<float>& samples, int columns)
    {
        PeakGatherer gatherer (samples.getNumSamples(), columns);
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            float magnitude = 0.0f;
            for (int ch = 0; ch < samples.getNumChannels(); ++ch)
                magnitude = std::max (magnitude, std::abs (samples.getSample (ch, i)));
            gatherer.add (magnitude);
        }
        return gatherer.result();
    }

    std::vector<float> peaksOfFile (const std::string& path, int columns)
    {
        render::AudioFileReader reader;
        // An unreadable file gives no peaks, not a flat line.
        if (reader.open (path).failed())
            return {};
        const int channels = reader.info().channels;
        PeakGatherer gatherer (reader.info().frames, columns);
        std::vector<float> block (4096 * (size_t) channels);
        // Runs until read returns no frames; sample ch of frame i sits at i * channels + ch.
        while (const int n = reader.read (block.data(), 4096))
            for (int i = 0; i < n; ++i)
            {
                float magnitude = 0.0f;
                for (int ch = 0; ch < channels; ++ch)
                    magnitude = std::max (magnitude, std::abs (block[(size_t) (i * channels + ch)]));
                gatherer.add (magnitude);
            }
        return gatherer.result();
    }
}
