#pragma once

#include <ebur128.h>

#include "TruePeak.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Loudness and peak figures of a stream of audio: loudness from libebur128 (EBU R 128 / ITU-R
// BS.1770), true peak as Korvel's meter reads it (see truePeakMeterName). A figure that does not
// exist (the loudness of silence, the peak of nothing) is minus infinity.
namespace korvel::render
{
    struct LoudnessFigures
    {
        double samplePeakDb;    // dBFS
        double truePeakDb;      // dBTP, Korvel's meter: what every delivery decision uses
        double integratedLufs;
        double rangeLu;
        double bs1770TruePeakDb;   // dBTP, libebur128's BS.1770 reading (4x oversampled; 2x from 96 kHz)
    };

    // Korvel's true peak is the highest of three readings, so that it is never below what a
    // user's meter shows: the waveform itself (WaveformPeak, plus an allowance for what it can
    // miss), the 192 kHz resample ffmpeg's meters read (ResampledPeak), and the BS.1770 4x
    // reading of libebur128. The allowance: against interpolation through the FFT, the waveform
    // reading was at most 0.032 dB low, on dense, distorted material with much energy just under
    // the Nyquist frequency (docs/renderer.md).
    inline constexpr double waveformUnderReadDb = 0.05;

    // The meter named for the report: "Korvel's: the highest of the waveform (...) +0.05 dB, ...".
    std::string truePeakMeterName();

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
        std::unique_ptr<WaveformPeak> waveform;     // with Detail::full
        std::unique_ptr<ResampledPeak> resampled;
    };
}
