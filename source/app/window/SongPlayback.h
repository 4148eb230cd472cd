#pragma once

#include "Player.h"
#include "SongResampler.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The device callback that plays the open song through the processor: the song takes the place
// of the inputs, and a player of its own runs the processor as the app's live-input player does.
// Only one of the two players holds the processor at a time, so switching between song and
// live input is handing it over.
namespace korvel::app
{
    class SongPlayback : public juce::AudioIODeviceCallback
    {
    public:
        SongPlayback (Player&, juce::AudioProcessor&, juce::AudioProcessorPlayer& livePlayer, juce::AudioDeviceManager&);
        ~SongPlayback() override;

        // Message thread: the song (true) or the device's inputs (false) go through the processor.
        void playSong (bool);
        bool playsSong() const noexcept { return songPlayer.getCurrentProcessor() != nullptr; }
        // The rate the device was started at; 0 before it starts.
        double deviceRate() const noexcept { return startedRate; }

        void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                               int numSamples, const juce::AudioIODeviceCallbackContext&) override;
        void audioDeviceAboutToStart (juce::AudioIODevice*) override;
        void audioDeviceStopped() override;

    private:
        Player& player;
        juce::AudioProcessor& processor;
        juce::AudioProcessorPlayer& livePlayer;
        juce::AudioDeviceManager& deviceManager;
        juce::AudioProcessorPlayer songPlayer;
        juce::AudioBuffer<float> songBlock;   // sized before the device starts; never on the audio thread
        int preparedBlock = 0;                // the device's block size, which the player was prepared for
        std::atomic<double> startedRate { 0.0 };
        SongResampler resampler;              // a song at another rate than the device's
    };
}
