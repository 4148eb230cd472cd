/*
 * Synthesizes a loop of kick, snare, hi-hat, bass and stereo pad one frame at a time, writes it as
 * interleaved stereo, and then scales the whole buffer so its peak is half of full scale. The
 * noise generator, filter memories and oscillator phases are all locals of makeDemoLoop, so every
 * call starts from the same state and returns the same samples for the same rate and length. Each
 * part of the mix gets its timing from the time since its latest hit. writeDemoLoop renders at the
 * default rate and length and writes the result as a 24-bit stereo WAV.
 */
#include "DemoLoop.h"

#include "AudioFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace korvel::render
{
    namespace
    {
        constexpr double twoPi = 6.283185307179586;
        // A beat of 0.5 s makes a bar last 2 s, so the default 10 s loop spans exactly five bars,
        // one for each entry of the progression.
        constexpr double beat = 0.5;   // 120 BPM
        constexpr double bar = 4 * beat;

        struct Noise
        {
            uint32_t state = 0x1234567u;
            double next()   // white, -1..1
            {
                // Xorshift steps: a state of zero would stay zero, so the seed must not be zero.
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                // The state lies in [0, 2^32), so dividing by 2^31 gives [0, 2), and subtracting 1
                // gives [-1, 1).
                return (double) state / 2147483648.0 - 1.0;
            }
        };

        struct OnePoleLowpass
        {
            double coef, y = 0.0;
            // The coefficient is 1 - e^(-2π·fc/fs); for 320 Hz at 48 kHz, 2π·320/48000 ≈ 0.0419,
            // which gives a coefficient of about 0.041.
            OnePoleLowpass (double cutoff, double fs) : coef (1.0 - std::exp (-twoPi * cutoff / fs)) {}
            // Each sample moves y the fraction coef of the way toward the input.
            double process (double x) { return y += coef * (x - y); }
        };

        // phase - floor(phase + 0.5) lies in [-0.5, 0.5), and doubling it gives a ramp in [-1, 1);
        // for example, 0.25 gives 0.5 and 0.75 gives 2·(0.75 - 1) = -0.5.
        double saw (double phase) { return 2.0 * (phase - std::floor (phase + 0.5)); }

        // Chord tones (Hz) and bass root of each bar: Am, F, C, G, Am.
        struct Bar { std::array<double, 3> chord; double root; };
        constexpr std::array<Bar, 5> progression {{
            { { 220.00, 261.63, 329.63 }, 55.00 },
            { { 174.61, 220.00, 261.63 }, 43.65 },
            { { 261.63, 329.63, 392.00 }, 65.41 },
            { { 196.00, 246.94, 293.66 }, 49.00 },
            { { 220.00, 261.63, 329.63 }, 55.00 },
        }};

        // Time since the most recent hit, for hits at the given offsets (in beats) of every bar.
        template <size_t N>
        double sinceHit (double t, const std::array<double, N>& hitsInBeats)
        {
            const double inBar = std::fmod (t, bar);
            // Starts from the time since the previous bar's last hit, which covers the part of a
            // bar before its first hit, so hits must be listed in ascending order.
            double since = inBar + bar - hitsInBeats.back() * beat;   // the last hit of the bar before
            // The last hit not later than inBar wins; for hits {0, 2, 2.5} and inBar 1.4 s, the
            // hits fall at 0, 1.0 and 1.25 s, so the result is 0.15 s.
            for (double h : hitsInBeats)
                if (inBar >= h * beat)
                    since = inBar - h * beat;
            return since;
        }
    }

    std::vector<float> makeDemoLoop (double fs, double seconds)
    {
        // Truncates to whole frames, so 10 s at 48 kHz gives 480000 frames and 960000 interleaved
        // floats.
        const auto frames = (size_t) (seconds * fs);
        std::vector<float> out (2 * frames);

        Noise noise;
        // Each pad side has its own filter so the two channels keep separate memories; hatSmooth
        // is only subtracted from the noise to make a high-pass.
        OnePoleLowpass bassFilter (320.0, fs), padLeft (1800.0, fs), padRight (1800.0, fs), hatSmooth (7000.0, fs);
        // previousKickAge starts huge, so the first frame's age of 0 counts as a new hit.
        double kickPhase = 0.0, bassPhase = 0.0, previousKickAge = 1e9;
        std::array<double, 6> padPhase {};

        for (size_t i = 0; i < frames; ++i)
        {
            const double t = (double) i / fs;
            const auto& chords = progression[std::min (progression.size() - 1, (size_t) (t / bar))];

            // Kick on 1 and 3 and the "and" of 3, with a falling pitch.
            const double kickAge = sinceHit (t, std::array<double, 3> { 0.0, 2.0, 2.5 });
            // The age drops only when a new hit starts, so the phase restarts from zero on each
            // kick.
            if (kickAge < previousKickAge)
                kickPhase = 0.0;
            previousKickAge = kickAge;
            // The pitch starts at 125 Hz at the hit and falls toward 45 Hz with a 35 ms time
            // constant.
            kickPhase += (45.0 + 80.0 * std::exp (-kickAge / 0.035)) / fs;
            const double kick = 0.8 * std::sin (twoPi * kickPhase) * std::exp (-kickAge / 0.25);

            // Snare on 2 and 4: noise and a short tone.
            const double snareAge = sinceHit (t, std::array<double, 2> { 1.0, 3.0 });
            // One noise draw per frame, shared by the snare and the hat, keeps the sequence of
            // draws fixed.
            const double white = noise.next();
            const double snare = (0.35 * white + 0.3 * std::sin (twoPi * 190.0 * snareAge) * std::exp (-snareAge / 0.05))
                               * std::exp (-snareAge / 0.12);

            // Hi-hat on the eighths: high-passed noise, short.
            const double eighthAge = std::fmod (t, beat / 2);
            // Subtracting the low-passed noise leaves what lies above about 7 kHz; the eighth-note
            // age restarts every 0.25 s.
            const double hat = 0.12 * (white - hatSmooth.process (white)) * std::exp (-eighthAge / 0.03);

            // Bass on the eighths: root, root, octave, root ... through a low-pass.
            const int eighth = (int) (std::fmod (t, bar) / (beat / 2));
            // The phase keeps running across note and bar changes, so the waveform does not jump.
            bassPhase += chords.root * (eighth % 4 == 2 ? 2.0 : 1.0) / fs;
            const double bass = 0.45 * bassFilter.process (saw (bassPhase)) * (0.5 + 0.5 * std::exp (-eighthAge / 0.12));

            // Pad: each chord tone as two slightly detuned saws, one per side.
            const double barAge = std::fmod (t, bar);
            // A 40 ms ramp in, a decay from 1.0 toward 0.55 with a 0.5 s time constant, and a 30
            // ms fade before the bar ends; at barAge 0 the envelope is 0.
            const double padEnvelope = std::min (1.0, barAge / 0.04) * (0.55 + 0.45 * std::exp (-barAge / 0.5))
                                     * std::min (1.0, (bar - barAge) / 0.03);
            double padL = 0.0, padR = 0.0;
            for (size_t n = 0; n < 3; ++n)
            {
                // Detuning by ±0.3% sets 220 Hz to 219.34 Hz on the left and 220.66 Hz on the
                // right, so the two sides beat at 1.32 Hz.
                padPhase[n] += chords.chord[n] * 0.997 / fs;
                padPhase[n + 3] += chords.chord[n] * 1.003 / fs;
                padL += saw (padPhase[n]);
                padR += saw (padPhase[n + 3]);
            }
            padL = 0.07 * padEnvelope * padLeft.process (padL);
            padR = 0.07 * padEnvelope * padRight.process (padR);

            const double centre = kick + snare + bass;
            // The hat is weighted 0.7 on the left and 1.0 on the right, which puts it slightly
            // right of centre.
            out[2 * i] = (float) (centre + padL + 0.7 * hat);
            out[2 * i + 1] = (float) (centre + padR + 1.0 * hat);
        }

        // Peak at -6 dBFS.
        float peak = 0.0f;
        for (float s : out)
            peak = std::max (peak, std::abs (s));
        // Scaling the peak to 0.5 puts it at about -6.02 dBFS; a silent buffer is left unscaled,
        // which avoids dividing by zero.
        const float scale = peak > 0.0f ? 0.5f / peak : 1.0f;
        for (float& s : out)
            s *= scale;
        return out;
    }

    Outcome writeDemoLoop (const std::string& path)
    {
        auto samples = makeDemoLoop();
        AudioFileWriter writer (Container::wav, Encoding::pcm24, true);
        // The file's rate is demoSampleRate, which is also makeDemoLoop's default rate, so the
        // rate in the file matches the rate the samples were made at.
        if (auto opened = writer.open (path, 2, demoSampleRate); opened.failed())
            return opened;
        // The writer takes frames, which is half the number of interleaved floats.
        if (auto written = writer.write (samples.data(), (int) (samples.size() / 2)); written.failed())
            return written;
        // Reached only after open and write succeeded; commit's outcome is the function's result.
        return writer.commit();
    }
}
