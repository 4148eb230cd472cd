#include "SongPlayback.h"

namespace korvel::app
{
    namespace
    {
        // Room for the largest block a device hands over before its start is announced.
        constexpr int initialBlockFrames = 8192;
    }

    SongPlayback::SongPlayback (Player& p, juce::AudioProcessor& proc, juce::AudioProcessorPlayer& live, juce::AudioDeviceManager& devices)
        : player (p), processor (proc), livePlayer (live), deviceManager (devices), songBlock (2, initialBlockFrames)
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
        // A device may hand over more than it announced: the song goes through in parts.
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (numSamples - done, songBlock.getNumSamples());
            player.render (songBlock.getArrayOfWritePointers(), songBlock.getNumChannels(), n);

            float* partOutputs[32] {};
            const int outs = std::min (numOutputs, (int) std::size (partOutputs));
            for (int ch = 0; ch < outs; ++ch)
                partOutputs[ch] = outputs[ch] + done;
            songPlayer.audioDeviceIOCallbackWithContext (songBlock.getArrayOfReadPointers(), songBlock.getNumChannels(),
                                                         partOutputs, outs, n, context);
            done += n;
        }
    }

    void SongPlayback::audioDeviceAboutToStart (juce::AudioIODevice* device)
    {
        songBlock.setSize (2, std::max (initialBlockFrames, device->getCurrentBufferSizeSamples()));
        songPlayer.audioDeviceAboutToStart (device);
    }

    void SongPlayback::audioDeviceStopped()
    {
        songPlayer.audioDeviceStopped();
    }
}
