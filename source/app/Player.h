#pragma once

#include "Song.h"

#include <atomic>
#include <cstdint>
#include <memory>

// Plays the open song into the processor's inputs: the audio thread asks for each block, the
// message thread starts, stops, seeks and changes the song. Nothing here locks or allocates on
// the audio thread.
namespace korvel::app
{
    class Player
    {
    public:
        // Message thread. Waits (one audio block at most) until the audio thread has let go of
        // the song it replaces.
        void setSong (std::shared_ptr<const Song>);

        void play() noexcept;
        void pause() noexcept { playing = false; }
        void stop() noexcept;
        void togglePlay() noexcept;
        void seek (int64_t frame) noexcept;
        void setLooping (bool on) noexcept { looping = on; }

        bool isPlaying() const noexcept { return playing; }
        bool isLooping() const noexcept { return looping; }
        int64_t position() const noexcept { return framePosition; }
        // The open song's frames per second; 0 with none.
        double songRate() const noexcept { return rate; }

        // Audio thread: writes the next frames of the song into the channels (a mono song into
        // every one) and moves on; silence when nothing plays. At the end it stops, or starts
        // over when looping.
        void render (float* const* channels, int numChannels, int numFrames) noexcept;

    private:
        std::shared_ptr<const Song> owned;                 // message thread only
        std::atomic<const Song*> current { nullptr };
        std::atomic<bool> audioUsesSong { false };
        std::atomic<bool> playing { false }, looping { false };
        std::atomic<int64_t> framePosition { 0 };
        std::atomic<double> rate { 0.0 };
    };
}
