/*
 * Builds a repeatable stereo programme of a given length. Each sample mixes sines, a kick that
 * restarts every quarter second and fixed-seed noise, scaled by a loudness set by how far through
 * the programme the sample lies. The same rate and frame count always give the same samples, so
 * separate runs can be compared sample by sample.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A short stereo programme that exercises every stage: a quiet passage, a hot passage with
// drums and bass, a hard transient, silence, and uncorrelated channels.
namespace korvel::testing
{
    struct StereoSignal
    {
        std::vector<double> left, right;
        size_t size() const { return left.size(); }
    };

    inline StereoSignal makeProgramme (double sampleRate, int frames)
    {
        StereoSignal s;
        s.left.resize ((size_t) frames);
        s.right.resize ((size_t) frames);
        uint32_t seed = 12345u;
        auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return (double) seed / 4294967296.0 * 2.0 - 1.0; };
        const double twoPi = 6.283185307179586;

        for (int i = 0; i < frames; ++i)
        {
            const double t = i / sampleRate;
            const double section = (double) i / frames;
            // With 4000 frames: frames 0–799 at 0.05, 800–2799 at 0.9, 2800–2999 silent and the
            // rest at 0.6.
            double amp = section < 0.2 ? 0.05 : section < 0.7 ? 0.9 : section < 0.75 ? 0.0 : 0.6;
            const double kick = std::exp (-std::fmod (t, 0.25) * 30.0) * std::sin (twoPi * 55.0 * t);
            const double l = 0.5 * std::sin (twoPi * 110.0 * t) + 0.3 * std::sin (twoPi * 2500.0 * t) + 0.4 * kick + 0.2 * noise();
            const double r = 0.4 * std::sin (twoPi * 165.0 * t + 0.3) + 0.3 * std::sin (twoPi * 7000.0 * t) + 0.4 * kick + 0.2 * noise();
            s.left[(size_t) i] = amp * l;
            s.right[(size_t) i] = amp * (section > 0.75 ? -r : r);
        }

        // One hard, full-scale transient.
        const size_t spike = (size_t) frames / 2;
        s.left[spike] = 1.0;
        s.right[spike] = -1.0;
        return s;
    }
}
