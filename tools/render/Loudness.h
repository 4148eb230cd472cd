#pragma once

#include <ebur128.h>

#include <cstddef>
#include <vector>

// Loudness and peak figures of a stream of audio, from libebur128 (EBU R 128 / ITU-R BS.1770).
// A figure that does not exist (the loudness of silence, the peak of nothing) is minus infinity.
namespace korvel::render
{
    struct LoudnessFigures
    {
        double samplePeakDb;    // dBFS
        double truePeakDb;      // dBTP
        double integratedLufs;
        double rangeLu;
    };

    class LoudnessMeter
    {
    public:
        enum class Detail { integratedOnly, full };

        LoudnessMeter (int channels, double sampleRate, Detail = Detail::full);
        ~LoudnessMeter();
        LoudnessMeter (const LoudnessMeter&) = delete;
        LoudnessMeter& operator= (const LoudnessMeter&) = delete;

        void add (const float* interleaved, size_t frames);

        // With Detail::integratedOnly only integratedLufs is measured.
        LoudnessFigures figures() const;

        // Several streams as one programme, as BS.1770 measures a programme made of several
        // items (an album): the loudness and range gated over all of them together, and the
        // highest peaks. The meters must have the same detail.
        static LoudnessFigures together (const std::vector<const LoudnessMeter*>&);

    private:
        ebur128_state* state = nullptr;
        int channels;
        Detail detail;
    };
}
