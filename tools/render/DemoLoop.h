#pragma once

#include "Outcome.h"

#include <string>
#include <vector>

// A short musical loop made from oscillators and noise (drums, bass and chords at 120 BPM),
// for trying the renderer without material of one's own. It peaks at -6 dBFS like an
// unmastered mix, so a maximizer has work to do.
namespace korvel::render
{
    inline constexpr double demoSampleRate = 48000.0;
    inline constexpr double demoSeconds = 10.0;

    // Interleaved stereo; the same samples on every call.
    std::vector<float> makeDemoLoop (double sampleRate = demoSampleRate, double seconds = demoSeconds);

    // Writes the loop as a 24-bit stereo WAV.
    Outcome writeDemoLoop (const std::string& path);
}
