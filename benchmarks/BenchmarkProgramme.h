#pragma once

// What the engine and processor benchmarks share: one second of programme at 48 kHz that keeps
// every band limiting at heavy Maximize, the parameter defaults, and the counters they report.
//
// Counters: time_per_frame is CPU time per stereo (or mono) frame; audio_seconds the seconds of
// audio processed per CPU second, i.e. the real-time factor; limiting_bands how many of lane 0's
// 32 band gains were below 0 dB at the end of the run (the stimulus keeps all of them limiting).

#include "Parameters.h"
#include "dsp/CDSP.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace korvel::bench
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr float heavyMaximize = 0.75f;

    enum class Variant { stereo, mono, midSide, safe };

    // One second of programme: a tone at every band centre (so that every band limits at
    // +15 dB of Maximize) over low noise, slightly different in the two channels.
    struct Programme
    {
        std::vector<float> left, right;

        Programme()
        {
            const int frames = (int) sampleRate;
            left.resize ((size_t) frames);
            right.resize ((size_t) frames);
            uint32_t seed = 2024u;
            auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return (double) seed / 4294967296.0 * 2.0 - 1.0; };
            const double twoPi = 6.283185307179586;

            for (int i = 0; i < frames; ++i)
            {
                double l = 0.05 * noise(), r = 0.05 * noise();
                for (size_t b = 0; b < CDSP::bandFreq.size(); ++b)
                {
                    const double phase = twoPi * CDSP::bandFreq[b] * i / sampleRate;
                    l += 0.025 * std::sin (phase + (double) b);
                    r += 0.025 * std::sin (phase + 0.5 * (double) b);
                }
                left[(size_t) i] = (float) l;
                right[(size_t) i] = (float) r;
            }
        }

        int size() const { return (int) left.size(); }
    };

    inline const Programme& programme()
    {
        static const Programme p;
        return p;
    }

    inline float defaultOf (korvel::params::Index index) { return korvel::params::all[(size_t) index].defaultValue; }

    // A frame's settings: the defaults with heavy Maximize, and the variant's switches.
    inline CDSP::FrameSettings heavyFrame (Variant variant)
    {
        using namespace korvel::params;
        CDSP::FrameSettings frame {};
        frame.input = defaultOf (Index::input);
        frame.output = defaultOf (Index::output);
        frame.maximize = heavyMaximize;
        frame.release = defaultOf (Index::release);
        frame.softknee = defaultOf (Index::softknee);
        frame.softclip = defaultOf (Index::softclip);
        frame.chLink = defaultOf (Index::chLink);
        frame.msMode = variant == Variant::midSide;
        frame.safe = variant == Variant::safe;
        return frame;
    }

    inline int limitingBands (const CDSP& dsp)
    {
        int n = 0;
        for (int b = 0; b < CDSP::numBands; ++b)
            n += dsp.getGainState (0, b) < 0.0 ? 1 : 0;
        return n;
    }

    inline void setCounters (benchmark::State& state, int64_t frames, const CDSP& dsp)
    {
        using benchmark::Counter;
        state.counters["time_per_frame"] = Counter ((double) frames, Counter::kIsRate | Counter::kInvert);
        state.counters["audio_seconds"] = Counter ((double) frames / sampleRate, Counter::kIsRate);
        state.counters["limiting_bands"] = limitingBands (dsp);
    }
}
