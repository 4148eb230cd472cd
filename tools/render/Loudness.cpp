/*
 * Wraps a libebur128 state per stream, and in full detail also feeds each block to a waveform peak
 * reader and a resampled peak reader. `figures` is `together` with one meter. `together` gates
 * loudness and range over all the states at once, then takes the highest sample, BS.1770 and
 * Korvel true peaks across every channel of every meter.
 */
#include "Loudness.h"

#include "dsp/GainMath.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace korvel::render
{
    namespace
    {
        // Zero or negative becomes minus infinity, the value for a figure that does not exist.
        double toDb (double linear) { return linear > 0.0 ? korvel::gain::factorToDb (linear) : -HUGE_VAL; }
    }

    std::string truePeakMeterName()
    {
        char name[160];
        // Output longer than the 160-byte buffer is cut short by `snprintf` rather than
        // overflowing it.
        std::snprintf (name, sizeof name, "Korvel's: the highest of the waveform (%d-tap sinc, %dx) +%.2f dB, "
                                          "ffmpeg's 192 kHz resample, BS.1770 4x",
                       WaveformPeak::longTaps, WaveformPeak::points, waveformUnderReadDb);
        return name;
    }

    LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, Detail d)
        : channels (numChannels), detail (d)
    {
        // In integrated-only mode only gated loudness is requested, so `together` must stop before
        // asking for range or peaks.
        const int mode = d == Detail::full
                           ? EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK
                           : EBUR128_MODE_I;
        state = ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate, mode);
        // libebur128 gives null when it cannot set up its state; this is reported as an allocation
        // failure.
        if (state == nullptr)
            throw std::bad_alloc();
        if (d == Detail::full)
        {
            waveform = std::make_unique<WaveformPeak> (numChannels);
            resampled = std::make_unique<ResampledPeak> (sampleRate, numChannels);
        }
    }

    LoudnessMeter::~LoudnessMeter() { ebur128_destroy (&state); }

    void LoudnessMeter::add (const float* interleaved, size_t frames)
    {
        ebur128_add_frames_float (state, interleaved, frames);
        // `waveform` and `resampled` are made together, so one check covers both.
        if (waveform != nullptr)
        {
            waveform->add (interleaved, frames);
            resampled->add (interleaved, frames);
        }
    }

    LoudnessFigures LoudnessMeter::figures() const
    {
        return together ({ this });
    }

    LoudnessFigures LoudnessMeter::together (const std::vector<const LoudnessMeter*>& meters)
    {
        // Every figure starts at minus infinity, so any figure not measured or not returned stays
        // "does not exist".
        LoudnessFigures f { -HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL };
        if (meters.empty())
            return f;

        std::vector<ebur128_state*> states;
        for (const auto* m : meters)
            states.push_back (m->state);

        double v = 0.0;
        if (ebur128_loudness_global_multiple (states.data(), states.size(), &v) == EBUR128_SUCCESS)
            f.integratedLufs = v;

        // The first meter's detail stands for all of them.
        if (meters.front()->detail == Detail::integratedOnly)
            return f;

        if (ebur128_loudness_range_multiple (states.data(), states.size(), &v) == EBUR128_SUCCESS)
            f.rangeLu = v;

        double sample = 0.0, bs1770 = 0.0, truePeak = 0.0;
        // 0.05 dB gives a factor of about 1.0058, applied only to the waveform reading.
        const double allowance = korvel::gain::dbToFactor (waveformUnderReadDb);
        for (const auto* m : meters)
        {
            for (int ch = 0; ch < m->channels; ++ch)
            {
                if (ebur128_sample_peak (m->state, (unsigned int) ch, &v) == EBUR128_SUCCESS)
                    sample = std::max (sample, v);
                if (ebur128_true_peak (m->state, (unsigned int) ch, &v) == EBUR128_SUCCESS)
                    bs1770 = std::max (bs1770, v);
            }
            truePeak = std::max ({ truePeak, m->waveform->peak() * allowance, m->resampled->peak() });
        }
        f.samplePeakDb = toDb (sample);
        f.bs1770TruePeakDb = toDb (bs1770);
        // Taking the higher value keeps Korvel's figure never below libebur128's BS.1770 reading.
        f.truePeakDb = toDb (std::max (truePeak, bs1770));
        return f;
    }
}
