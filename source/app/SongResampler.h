#pragma once

#include "Player.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

// Plays the song at a rate other than its own, for listening only, when the device cannot run at
// the song's: the player's frames go through the framework's windowed-sinc interpolator. Nothing
// here locks or allocates on the audio thread.
namespace korvel::app
{
    class SongResampler
    {
    public:
        static constexpr int maxChannels = 2;

        // Before the device starts: the longest block it will ask for. Forgets what was pending.
        void prepare (int maxBlock);

        // Audio thread: numFrames at the device's rate, songFramesPerFrame song frames each
        // (the song's rate over the device's), pulled from the player as they are needed.
        void render (Player&, double songFramesPerFrame, float* const* channels, int numChannels, int numFrames) noexcept;

    private:
        std::array<juce::WindowedSincInterpolator, maxChannels> interpolators;
        juce::AudioBuffer<float> pending;   // song frames read from the player and not used yet
        int held = 0;
    };
}
