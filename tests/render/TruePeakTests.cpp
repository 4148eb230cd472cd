// Korvel's true-peak meter, and masters delivered under a ceiling checked by every meter a user
// might check them with: the report, libebur128, ffmpeg's ebur128 and loudnorm filters, and an
// independent reference (tests/render/true_peak_reference.py: scipy, FFT interpolation by 32).

#include "Loudness.h"
#include "TruePeak.h"
#include "support/FilesAndPrograms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

using namespace korvel::render;
using namespace korvel::testing;

namespace
{
    constexpr double twoPi = 6.283185307179586;

    double toDb (double linear) { return 20.0 * std::log10 (linear); }

    // Fades in and out over 20 ms, so that a fixture starts and ends in silence as music does.
    Audio faded (Audio a)
    {
        const auto fade = (int64_t) (0.02 * a.sampleRate);
        for (int64_t i = 0; i < a.frames(); ++i)
            for (int ch = 0; ch < a.channels; ++ch)
                a.samples[(size_t) (i * a.channels + ch)] *= (float) std::min (1.0, (double) std::min (i, a.frames() - 1 - i) / fade);
        return a;
    }

    // A steady tone at a fraction of the sample rate, its crests between samples.
    Audio tone (int channels, int rate, double fraction, double amplitude, double seconds)
    {
        return faded (sine (channels, seconds, amplitude, fraction * rate, rate, 0.3 + twoPi * fraction / 2.0));
    }

    // Bright, dense material whose overs fall between samples: pink noise with a tone at a quarter
    // of the rate, 45 degrees off its crests.
    Audio bright (int channels, int rate, double seconds)
    {
        auto a = pinkNoise (channels, seconds, -20.0, rate, 11);
        const auto t = sine (channels, seconds, 0.25, rate / 4.0, rate, 0.7853981633974483);
        for (size_t i = 0; i < a.samples.size(); ++i)
            a.samples[i] += t.samples[i];
        return faded (a);
    }

    // A tone just under half the sample rate with a little noise under it, whose crests fall
    // between samples: the samples read it up to several dB low.
    Audio nearNyquist (int channels, int rate, double seconds)
    {
        auto a = pinkNoise (channels, seconds, -30.0, rate, 5);
        const auto t = sine (channels, seconds, 0.3, rate * (0.5 - 1.0 / 96.0), rate, 1.0);
        for (size_t i = 0; i < a.samples.size(); ++i)
            a.samples[i] += t.samples[i];
        return faded (a);
    }
}

// The waveform meter on steady tones across the band, at every rate: within 0.01 dB under the
// crest (a fifth of the allowance Korvel's figure adds), and hardly over it. A tone 2% under
// half the rate is read too.
TEST (TruePeak, TheWaveformMeterFindsTheCrestOfTonesAcrossTheBand)
{
    for (const int rate : { 44100, 48000, 88200, 96000 })
        for (const double fraction : { 0.011, 0.13, 0.25, 0.37, 0.45, 0.48 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, tone at " + std::to_string (fraction) + " of the rate");
            const auto a = tone (1, rate, fraction, 0.5, 0.15);
            WaveformPeak meter (1);
            meter.add (a.samples.data(), (size_t) a.frames());
            const double error = toDb (meter.peak()) - toDb (0.5);
            EXPECT_GE (error, -0.01);
            EXPECT_LE (error, 0.02);
        }
}

// The 192 kHz reading is ffmpeg's own resample to 192 kHz, point for point: its highest sample
// equals that of the samples `ffmpeg -af aresample=192000` writes, at each common rate, mono
// and stereo, fed in blocks of any length.
TEST (TruePeak, TheResampledReadingIsFfmpegs)
{
    ScratchFolder dir;
    struct Case { int rate, channels; size_t block; };
    for (const auto& c : { Case { 44100, 2, 512 }, Case { 48000, 1, 333 }, Case { 88200, 1, 4096 }, Case { 96000, 2, 1 << 16 } })
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz");
        const auto a = bright (c.channels, c.rate, 0.5);
        writeAudio (dir / "in.wav", a);
        const auto run = runProgram ({ "/usr/bin/ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-i", dir / "in.wav",
                                       "-af", "aresample=192000", "-f", "f64le", "-c:a", "pcm_f64le", dir / "out.raw" });
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        const auto bytes = readText (dir / "out.raw");
        double theirs = 0.0;
        for (size_t i = 0; i + sizeof (double) <= bytes.size(); i += sizeof (double))
        {
            double v;
            std::memcpy (&v, bytes.data() + i, sizeof v);
            theirs = std::max (theirs, std::abs (v));
        }

        ResampledPeak meter (c.rate, c.channels);
        for (int64_t at = 0; at < a.frames(); at += (int64_t) c.block)
            meter.add (a.samples.data() + at * c.channels, (size_t) std::min<int64_t> ((int64_t) c.block, a.frames() - at));
        EXPECT_NEAR (toDb (meter.peak()), toDb (theirs), 1e-4);
    }
}

// The meters read several positions at a time; a crest is read the same wherever it falls among
// them. A short burst of a tone near half the rate, its crest between samples, is moved along the
// stream sample by sample (for the 44.1 kHz resample, by the 147 samples after which its phases
// repeat), and the resample is fed in blocks of every length up to 16: every reading equals the
// first, to the bit.
TEST (TruePeak, ACrestIsReadTheSameWhereverItFalls)
{
    const auto burstAt = [] (int64_t offset)
    {
        std::vector<float> stream ((size_t) (offset + 2048), 0.0f);
        for (int i = 0; i < 96; ++i)
            stream[(size_t) (offset + 512 + i)] = (float) (0.8 * std::sin (twoPi * i / 96.0 * 0.5) * std::sin (twoPi * 0.47 * i + 0.4));
        return stream;
    };
    const auto waveform = [] (const std::vector<float>& a) { WaveformPeak m (1); m.add (a.data(), a.size()); return m.peak(); };
    const auto resampled = [] (int rate, const std::vector<float>& a, size_t block = 0)
    {
        ResampledPeak m (rate, 1);
        for (size_t at = 0; at < a.size(); at += block > 0 ? block : a.size())
            m.add (a.data() + at, std::min (a.size() - at, block > 0 ? block : a.size()));
        return m.peak();
    };

    const double first = waveform (burstAt (0));
    for (int64_t shift = 1; shift < 16; ++shift)
        EXPECT_EQ (waveform (burstAt (shift)), first) << "the waveform, moved by " << shift;

    struct Case { int rate; int64_t period; };
    for (const auto& c : { Case { 48000, 1 }, Case { 96000, 1 }, Case { 44100, 147 } })
    {
        SCOPED_TRACE (c.rate);
        const double at = resampled (c.rate, burstAt (0));
        for (int64_t shift = 1; shift < 16; ++shift)
            EXPECT_EQ (resampled (c.rate, burstAt (shift * c.period)), at) << "the resample, moved by " << shift * c.period;
        for (size_t block = 1; block <= 16; ++block)
            EXPECT_EQ (resampled (c.rate, burstAt (0), block), at) << "the resample, fed in blocks of " << block;
    }
}

//==============================================================================
namespace
{
    struct Readings
    {
        double ebur128Printed = NAN;   // the summary's true peak, one decimal
        double ebur128 = NAN;          // its per-frame metadata, three decimals of the linear value
        double loudnormPrinted = NAN;  // input_tp, two decimals
    };

    Readings ffmpegReadings (const std::string& path)
    {
        Readings r;
        const auto ebur = runProgram ({ "/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-i", path, "-filter_complex",
                                        "ebur128=peak=true:metadata=1,ametadata=print:file=-", "-f", "null", "-" });
        std::smatch m;
        if (std::regex_search (ebur.err, m, std::regex (R"(True peak:\s+Peak:\s+(-?[0-9.]+) dBFS)")))
            r.ebur128Printed = std::stod (m[1]);
        double peak = 0.0;
        std::istringstream lines (ebur.out);
        for (std::string line; std::getline (lines, line);)
            if (const auto at = line.find ("lavfi.r128.true_peak="); at != std::string::npos)
                peak = std::max (peak, std::stod (line.substr (at + 21)));
        r.ebur128 = toDb (peak);

        const auto loudnorm = runProgram ({ "/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af",
                                            "loudnorm=print_format=json", "-f", "null", "-" });
        if (std::regex_search (loudnorm.err, m, std::regex (R"re("input_tp"\s*:\s*"(-?[0-9.]+)")re")))
            r.loudnormPrinted = std::stod (m[1]);
        return r;
    }

    std::vector<double> referenceReadings (const std::vector<std::string>& paths)
    {
        auto args = std::vector<std::string> { "/usr/bin/python3", KORVEL_TRUE_PEAK_REFERENCE };
        args.insert (args.end(), paths.begin(), paths.end());
        const auto run = runProgram (args);
        EXPECT_EQ (run.exitStatus, 0) << run.err;
        std::vector<double> out;
        std::istringstream lines (run.out);
        for (std::string line; std::getline (lines, line);)
            out.push_back (std::stod (line));
        return out;
    }
}

// Masters made through --ceiling-dbtp and --for, at every rate, mono and stereo, 16 and 24 bits
// and float, from material whose peaks fall between samples: as written, every meter reads them
// at or under the ceiling. The rule they were made by before (the BS.1770 4x reading alone at the
// ceiling) would have let each of them over it on ffmpeg's meters or the reference.
TEST (TruePeak, DeliveredMastersStayUnderTheCeilingOnEveryMeter)
{
    ScratchFolder dir;
    struct Case { const char* name; Audio input; std::vector<std::string> flags; double ceiling; };
    const double seconds = 1.5;
    const Case cases[] = {
        { "bright-44k-stereo-16",   bright (2, 44100, seconds),      { "--for", "streaming", "--bits", "16" },                          -1.0 },
        { "bright-48k-mono-24",     bright (1, 48000, seconds),      { "--maximize", "14dB", "--ceiling-dbtp", "-1", "--bits", "24" },  -1.0 },
        { "bright-88k-stereo-32f",  bright (2, 88200, seconds),      { "--target-lufs", "-11", "--ceiling-dbtp", "-1.5", "--bits", "32f" }, -1.5 },
        { "bright-96k-stereo-24",   bright (2, 96000, seconds),      { "--maximize", "16dB", "--ceiling-dbtp", "-1", "--bits", "24" },  -1.0 },
        { "nyquist-96k-mono-16",    nearNyquist (1, 96000, seconds), { "--for", "streaming", "--bits", "16" },                          -1.0 },
        { "nyquist-48k-stereo-32f", nearNyquist (2, 48000, seconds), { "--maximize", "12dB", "--ceiling-dbtp", "-1", "--bits", "32f" }, -1.0 },
        { "nyquist-44k-mono-24",    nearNyquist (1, 44100, seconds), { "--target-lufs", "-12", "--ceiling-dbtp", "-2", "--bits", "24" }, -2.0 },
        { "nyquist-88k-stereo-16",  nearNyquist (2, 88200, seconds), { "--maximize", "10dB", "--ceiling-dbtp", "-1", "--bits", "16" },  -1.0 },
    };

    std::vector<std::string> outputs;
    std::vector<double> bs1770;
    std::vector<Readings> ffmpeg;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto in = dir / (std::string (c.name) + "-in.wav"), out = dir / (std::string (c.name) + ".wav");
        writeAudio (in, c.input, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        auto args = std::vector<std::string> { in, "-o", out, "--json", "-q" };
        args.insert (args.end(), c.flags.begin(), c.flags.end());
        const auto run = runTool (args);
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        outputs.push_back (out);

        EXPECT_LE (jsonNumbers (run.out, "truePeakDbtp").at (1), c.ceiling) << "the report";
        const auto written = readAudio (out);
        LoudnessMeter meter (written.channels, written.sampleRate);
        meter.add (written.samples.data(), (size_t) written.frames());
        const auto figures = meter.figures();
        EXPECT_LE (figures.bs1770TruePeakDb, c.ceiling) << "libebur128";
        EXPECT_NEAR (figures.bs1770TruePeakDb, jsonNumbers (run.out, "bs1770TruePeakDbtp").at (1), 1e-3) << "the report's BS.1770 figure";
        bs1770.push_back (figures.bs1770TruePeakDb);

        ffmpeg.push_back (ffmpegReadings (out));
        EXPECT_LE (ffmpeg.back().ebur128Printed, c.ceiling) << "ffmpeg ebur128, as it prints";
        EXPECT_LE (ffmpeg.back().loudnormPrinted, c.ceiling) << "ffmpeg loudnorm, as it prints";
    }

    const auto reference = referenceReadings (outputs);
    ASSERT_EQ (reference.size(), std::size (cases));
    for (size_t i = 0; i < reference.size(); ++i)
    {
        SCOPED_TRACE (cases[i].name);
        EXPECT_LE (reference[i], cases[i].ceiling) << "the reference";

        // Output is a plain gain after everything else: the old rule would have raised this file
        // until its BS.1770 reading sat on the ceiling, and every other reading with it.
        const double raise = cases[i].ceiling - bs1770[i];
        EXPECT_GT (std::max (reference[i], ffmpeg[i].ebur128) + raise, cases[i].ceiling + 0.005)
            << "the BS.1770 reading alone would have let it over";
    }
}
