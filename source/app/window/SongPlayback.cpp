#include "SongPlayback.h"

namespace korvel::app
{
    namespace
    {
        // The outputs the song reaches; any beyond them are silent.
        constexpr int maxOutputs = 32;
    }

    SongPlayback::SongPlayback (Player& p, juce::AudioProcessor& proc, juce::AudioProcessorPlayer& live, juce::AudioDeviceManager& devices)
        : player (p), processor (proc), livePlayer (live), deviceManager (devices)
    {
        deviceManager.addAudioCallback (this);
    }

    SongPlayback::~SongPlayback()
    {
        deviceManager.removeAudioCallback (this);
        songPlayer.setProcessor (nullptr);
    }

    void SongPlayback::playSong (bool song)
    {
        if (song == playsSong())
            return;
        // The player giving the processor up releases it; the one taking it prepares it.
        if (song)
        {
            livePlayer.setProcessor (nullptr);
            songPlayer.setProcessor (&processor);
        }
        else
        {
            songPlayer.setProcessor (nullptr);
            livePlayer.setProcessor (&processor);
        }
    }

    void SongPlayback::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                         int numSamples, const juce::AudioIODeviceCallbackContext& context)
    {
        if (preparedBlock <= 0)   // not started: nothing to play into
        {
            for (int ch = 0; ch < numOutputs; ++ch)
                std::fill_n (outputs[ch], numSamples, 0.0f);
            return;
        }

        // A device may hand over more than it announced: the song goes through in parts no
        // longer than the player was prepared for, as the framework's own holder does.
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (numSamples - done, preparedBlock);
            const double songFramesPerFrame = player.songRate() / startedRate.load (std::memory_order_relaxed);
            if (songFramesPerFrame > 0.0 && songFramesPerFrame != 1.0)
                resampler.render (player, songFramesPerFrame, songBlock.getArrayOfWritePointers(), songBlock.getNumChannels(), n);
            else
                player.render (songBlock.getArrayOfWritePointers(), songBlock.getNumChannels(), n);

            float* partOutputs[maxOutputs] {};
            const int outs = std::min (numOutputs, maxOutputs);
            for (int ch = 0; ch < outs; ++ch)
                partOutputs[ch] = outputs[ch] + done;
            songPlayer.audioDeviceIOCallbackWithContext (songBlock.getArrayOfReadPointers(), songBlock.getNumChannels(),
                                                         partOutputs, outs, n, context);
            done += n;
        }
        for (int ch = maxOutputs; ch < numOutputs; ++ch)
            std::fill_n (outputs[ch], numSamples, 0.0f);
    }

    void SongPlayback::audioDeviceAboutToStart (juce::AudioIODevice* device)
    {
        preparedBlock = std::max (1, device->getCurrentBufferSizeSamples());
        songBlock.setSize (SongResampler::maxChannels, preparedBlock);
        resampler.prepare (preparedBlock);
        startedRate = device->getCurrentSampleRate();
        songPlayer.audioDeviceAboutToStart (device);
    }

    void SongPlayback::audioDeviceStopped()
    {
        songPlayer.audioDeviceStopped();
    }
}
