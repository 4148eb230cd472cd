#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

// A song's waveform at a glance: the largest magnitude of any channel in each of a number of
// equal parts of it, for the panel's overview before and after Korvel.
namespace korvel::app
{
    inline constexpr int overviewColumns = 1024;

    // Part c holds frames [c * frames / columns, (c + 1) * frames / columns).
    std::vector<float> peaksOf (const juce::AudioBuffer<float>&, int columns = overviewColumns);

    // The same for a file as the renderer reads it; empty when it cannot be read.
    std::vector<float> peaksOfFile (const std::string& path, int columns = overviewColumns);
}
