/*
 * The message thread publishes the song through an atomic raw pointer and keeps it alive in owned;
 * the audio thread raises audioUsesSong around each use of that pointer, so setSong can wait
 * before dropping the old song. render copies frames from framePosition, wrapping or stopping at
 * the end, and stores the new position only if no seek replaced it meanwhile.
 */
#include "Player.h"

#include <algorithm>
#include <thread>

namespace korvel::app
{
    void Player::setSong (std::shared_ptr<const Song> song)
    {
        playing = false;
        framePosition = 0;
        rate = song != nullptr ? song->info.sampleRate : 0.0;
        // Stored before the wait: once the flag is seen down, any later block loads the new
        // pointer.
        current.store (song.get());
        // The audio thread marks the song in use before it loads the pointer: once the mark is
        // down, it holds the new song or none.
        while (audioUsesSong.load())
            std::this_thread::yield();
        // Only now may the old song be freed, as no block can still be reading it.
        owned = std::move (song);
    }

    void Player::play() noexcept
    {
        // Play after reaching the end starts again from the top.
        if (const auto* song = current.load(); song != nullptr && framePosition >= song->info.frames)
            framePosition = 0;
        playing = true;
    }

    void Player::stop() noexcept
    {
        playing = false;
        framePosition = 0;
    }

    void Player::togglePlay() noexcept
    {
        if (playing)
            pause();
        else
            play();
    }

    void Player::seek (int64_t frame) noexcept
    {
        const auto* song = current.load();
        const int64_t end = song != nullptr ? song->info.frames : 0;
        // Frames may reach the end itself, where render stops at once unless looping; with no song
        // every seek lands on 0.
        framePosition = std::clamp<int64_t> (frame, 0, end);
    }

    void Player::render (float* const* channels, int numChannels, int numFrames) noexcept
    {
        audioUsesSong.store (true);
        const auto* song = current.load();

        int written = 0;
        if (song != nullptr && playing.load (std::memory_order_relaxed))
        {
            const auto frames = song->info.frames;
            const auto start = framePosition.load();
            auto position = start;
            while (written < numFrames)
            {
                if (position >= frames)
                {
                    if (! looping.load (std::memory_order_relaxed))
                    {
                        playing = false;
                        break;
                    }
                    position = 0;
                }
                // Limited by both the block and the song; for example, 512 frames asked at
                // position 800 of 1000 copy 200 and then wrap or stop.
                const int n = (int) std::min<int64_t> (numFrames - written, frames - position);
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    // Output channels past the song's last one repeat that channel, so a mono song
                    // fills every output.
                    const int source = std::min (ch, song->samples.getNumChannels() - 1);
                    std::copy_n (song->samples.getReadPointer (source, (int) position), n, channels[ch] + written);
                }
                written += n;
                position += n;
            }
            // A seek from the message thread during this block wins over the block's advance.
            auto expected = start;
            framePosition.compare_exchange_strong (expected, position);
        }
        audioUsesSong.store (false);

        // Silence fills the whole block when nothing plays, or the rest of it after the song
        // ended.
        for (int ch = 0; ch < numChannels; ++ch)
            std::fill (channels[ch] + written, channels[ch] + numFrames, 0.0f);
    }
}
