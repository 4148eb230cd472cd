#pragma once

#include "AudioFile.h"
#include "Loudness.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The song open in the app: the whole file in memory, for playback, and its figures as read,
// measured by the renderer's own meters.
namespace korvel::app
{
    struct Song
    {
        std::string path;
        render::AudioFileInfo info;
        juce::AudioBuffer<float> samples;   // one channel per channel of the file
        render::LoudnessFigures figures {};
        std::vector<float> overview;        // peaksOf (samples)

        double seconds() const noexcept { return (double) info.frames / info.sampleRate; }
    };

    struct OpenedSong
    {
        std::unique_ptr<Song> song;   // none when the file cannot be played
        std::string error;            // "NAME: why", one line
    };

    // Reads and measures a file through the renderer's reader; slow for long files, so the app
    // calls it away from the message thread. cancel, when given, stops it with no song.
    OpenedSong openSong (const std::string& path, const std::atomic<bool>* cancel = nullptr);
}
