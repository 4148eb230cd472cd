/*
 * Converts the player's song-rate frames to the device's rate with one windowed-sinc interpolator
 * per channel. Song frames not yet consumed wait in pending between calls. prepare sizes that
 * buffer before the device starts. render then works in parts small enough for each part's input
 * to fit: it tops pending up from the player, interpolates, and shifts the unused tail to the
 * front.
 */
#include "SongResampler.h"

#include <algorithm>
#include <cmath>

namespace korvel::app
{
    namespace
    {
        // Song frames kept ready per device frame; a larger ratio is served in shorter parts.
        constexpr int framesPerFrame = 8;
    }

    void SongResampler::prepare (int maxBlock)
    {
        // The capacity set here bounds how many song frames any one part may ask the player for.
        pending.setSize (maxChannels, std::max (1, maxBlock) * framesPerFrame + 4);
        pending.clear();
        held = 0;
        for (auto& i : interpolators)
            i.reset();
    }

    void SongResampler::render (Player& player, double ratio, float* const* channels, int numChannels, int numFrames) noexcept
    {
        const int capacity = pending.getNumSamples();
        const int outputs = std::min (numChannels, maxChannels);
        int done = 0;
        while (done < numFrames)
        {
            // The interpolator takes at most one frame more than the part's share.
            const int part = std::min (numFrames - done, std::max (1, (int) ((capacity - 2) / ratio)));
            const int needed = std::min (capacity, (int) std::ceil (part * ratio) + 1);
            if (held < needed)
            {
                float* ends[maxChannels];
                for (int ch = 0; ch < maxChannels; ++ch)
                    ends[ch] = pending.getWritePointer (ch, held);
                // Every channel of pending is filled, even when the device has fewer outputs, so
                // all channels stay aligned when shifted.
                player.render (ends, maxChannels, needed - held);
                held = needed;
            }

            int used = 0;
            for (int ch = 0; ch < outputs; ++ch)
                used = interpolators[(size_t) ch].process (ratio, pending.getReadPointer (ch), channels[ch] + done, part, held, 0);
            for (int ch = 0; ch < maxChannels; ++ch)
            {
                auto* samples = pending.getWritePointer (ch);
                // The unused frames move to the front, so the next top-up appends after them.
                std::copy (samples + used, samples + held, samples);
            }
            held -= used;
            done += part;
        }
        // Device outputs beyond maxChannels get silence.
        for (int ch = outputs; ch < numChannels; ++ch)
            std::fill_n (channels[ch], numFrames, 0.0f);
    }
}
