#include "Loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace korvel::render
{
    namespace
    {
        double toDb (double linear) { return linear > 0.0 ? 20.0 * std::log10 (linear) : -HUGE_VAL; }
    }

    LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate, Detail d)
        : channels (numChannels), detail (d)
    {
        const int mode = d == Detail::full
                           ? EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK
                           : EBUR128_MODE_I;
        state = ebur128_init ((unsigned int) numChannels, (unsigned long) sampleRate, mode);
        if (state == nullptr)
            throw std::bad_alloc();
    }

    LoudnessMeter::~LoudnessMeter() { ebur128_destroy (&state); }

    void LoudnessMeter::add (const float* interleaved, size_t frames)
    {
        ebur128_add_frames_float (state, interleaved, frames);
    }

    LoudnessFigures LoudnessMeter::figures() const
    {
        LoudnessFigures f { -HUGE_VAL, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL };

        double v = 0.0;
        if (ebur128_loudness_global (state, &v) == EBUR128_SUCCESS)
            f.integratedLufs = v;

        if (detail == Detail::integratedOnly)
            return f;

        if (ebur128_loudness_range (state, &v) == EBUR128_SUCCESS)
            f.rangeLu = v;

        double sample = 0.0, truePeak = 0.0;
        for (int ch = 0; ch < channels; ++ch)
        {
            if (ebur128_sample_peak (state, (unsigned int) ch, &v) == EBUR128_SUCCESS)
                sample = std::max (sample, v);
            if (ebur128_true_peak (state, (unsigned int) ch, &v) == EBUR128_SUCCESS)
                truePeak = std::max (truePeak, v);
        }
        f.samplePeakDb = toDb (sample);
        f.truePeakDb = toDb (truePeak);
        return f;
    }
}
