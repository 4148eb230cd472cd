/*
 * Measures the largest gain reduction of a render by comparing input and output peaks in fixed
 * windows. The constructor reads the enable and monitor switches and three gain factors once from
 * the parameters. `add` takes the peak over every channel, and each time a window fills it keeps
 * the larger of the running maximum and that window's ratio. `largestDb` also counts the
 * unfinished window and converts the maximum to dB.
 */
#include "GainReduction.h"

#include "MeterScale.h"
#include "Parameters.h"
#include "dsp/GainMath.h"

#include <algorithm>
#include <cmath>

namespace korvel::render
{
    GainReductionMeter::GainReductionMeter (int numChannels, double sampleRate, const std::vector<float>& parameters)
        : channels (numChannels),
          windowFrames (std::max<int64_t> (1, std::llround (sampleRate * windowSeconds))),
          enabled (params::isOn (parameters[params::enable])),
          monitor (params::isOn (parameters[params::monitor])),
          inputGain (params::gainFactor (params::input, parameters[params::input])),
          maximizeGain (params::gainFactor (params::maximize, parameters[params::maximize])),
          outputGain (params::gainFactor (params::output, parameters[params::output]))
    {
    }

    void GainReductionMeter::add (const float* input, const float* output, size_t frames)
    {
        for (size_t i = 0; i < frames; ++i)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const size_t k = i * (size_t) channels + (size_t) ch;
                // Every channel of a frame feeds one pair of peaks. `k` is the frame's offset into
                // the interleaved data plus the channel.
                inputPeak = std::max (inputPeak, (double) std::abs (input[k]));
                outputPeak = std::max (outputPeak, (double) std::abs (output[k]));
            }

            if (++framesInWindow == windowFrames)
            {
                largest = std::max (largest, windowRatio (inputPeak, outputPeak));
                framesInWindow = 0;
                // Clearing both peaks makes each window measure only its own frames.
                inputPeak = outputPeak = 0.0;
            }
        }
    }

    double GainReductionMeter::largestDb() const
    {
        // A disabled plug-in reports 0 without looking at any window.
        if (! enabled)
            return 0.0;
        // Frames left over since the last full window still count. With none left, 1.0 is neutral
        // because `largest` also starts at 1.0.
        const double last = framesInWindow > 0 ? windowRatio (inputPeak, outputPeak) : 1.0;
        return korvel::gain::factorToDb (std::max (largest, last));
    }

    double GainReductionMeter::windowRatio (double in, double out) const
    {
        // As the meter does: the input level below the silence floor counts as silence.
        const double limiterInput = gain::flushTiny (in * inputGain);

        // A window that is silent, or whose output the engine flushed to zero, has no ratio.
        if (limiterInput == 0.0 || out == 0.0)
            return 1.0;
        return meters::gainReductionRatio (limiterInput, out, maximizeGain, outputGain, monitor);
    }
}
