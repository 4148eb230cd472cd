// The report's largest gain reduction: fixed windows of the file, whatever the block size.

#include "GainReduction.h"
#include "Parameters.h"
#include "support/FilesAndPrograms.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel::render;
using namespace korvel::testing;

namespace
{
    // Default parameter values, with Output at 0 dB so that a gain is easy to read off.
    std::vector<float> settings (float maximize = 0.0f, bool enable = true)
    {
        std::vector<float> v;
        for (const auto& d : korvel::params::all)
            v.push_back (d.defaultValue);
        v[korvel::params::enable] = enable ? 1.0f : 0.0f;
        v[korvel::params::output] = 1.0f;
        v[korvel::params::maximize] = maximize;
        return v;
    }

    // Feeds the frames in chunks of the given sizes (cycled) and returns the figure.
    double measure (const std::vector<float>& params, const std::vector<float>& in, const std::vector<float>& out,
                    const std::vector<size_t>& chunks, double rate = 1000.0)
    {
        GainReductionMeter meter (1, rate, params);
        size_t chunk = 0;
        for (size_t pos = 0; pos < in.size();)
        {
            const size_t n = std::min (chunks[chunk++ % chunks.size()], in.size() - pos);
            meter.add (in.data() + pos, out.data() + pos, n);
            pos += n;
        }
        return meter.largestDb();
    }
}

// At 1 kHz a window is 10 frames. The output is the input except for one reduced stretch, and
// the figure is that stretch's reduction however the frames arrive.
TEST (GainReductionMeter, LargestWindowRatioWhateverTheChunking)
{
    std::vector<float> in (95, 0.5f), out (95, 0.5f);
    for (size_t i = 40; i < 50; ++i)
        out[i] = 0.25f;          // window 4: halved
    out[23] = 0.125f;            // window 2: its peak stays 0.5, so no reduction shows

    for (const auto& chunks : std::vector<std::vector<size_t>> { { 1 }, { 3 }, { 10 }, { 7, 1, 30 }, { 95 } })
        EXPECT_NEAR (measure (settings(), in, out, chunks), 20.0 * std::log10 (2.0), 1e-9) << chunks[0];
}

TEST (GainReductionMeter, Cases)
{
    const std::vector<float> loud (30, 0.8f), quarter (30, 0.2f), silence (30, 0.0f);
    auto tail = loud;
    for (size_t i = 20; i < 30; ++i)
        tail[i] = 0.8f / 8.0f;   // a shorter, partial window at the end would count too
    std::vector<float> shortIn (25, 0.8f), shortOut (25, 0.8f);
    for (size_t i = 20; i < 25; ++i)
        shortOut[i] = 0.1f;

    struct Case { const char* what; std::vector<float> params, in, out; double expectedDb; };
    const Case cases[] = {
        { "nothing limited",              settings(),                 loud,    loud,     0.0 },
        { "silence",                      settings(),                 silence, silence,  0.0 },
        { "quarter level out",            settings(),                 loud,    quarter,  20.0 * std::log10 (4.0) },
        { "Maximize counts as input",     settings (0.3f),            loud,    loud,     6.0 },
        { "switched off",                 settings (0.3f, false),     loud,    quarter,  0.0 },
        { "output flushed to zero",       settings(),                 loud,    silence,  0.0 },
        { "last window",                  settings(),                 loud,    tail,     20.0 * std::log10 (8.0) },
        { "last window, partial",         settings(),                 shortIn, shortOut, 20.0 * std::log10 (8.0) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (measure (c.params, c.in, c.out, { 4 }), c.expectedDb, 1e-5) << c.what;
}

// The figure korvel-render reports is the same at every block size, although the plug-in's
// own per-block hold is not; and a file that is never limited reads 0 dB.
TEST (GainReductionReport, IndependentOfBlockSizeAndZeroWhenNothingIsLimited)
{
    ScratchFolder dir;
    writeAudio (dir / "mix.wav", pinkNoise (2, 4.0, -14.0));
    writeAudio (dir / "quiet.wav", sine (2, 2.0, 0.01));

    const auto figure = [&] (const std::string& file, const std::string& blockSize, const std::string& maximize)
    {
        const auto run = runTool ({ dir / file, "-o", dir / ("out-" + blockSize + "-" + file), "--maximize", maximize,
                                    "--block-size", blockSize, "--json", "-q" });
        EXPECT_EQ (run.exitStatus, 0) << run.err;
        const auto key = std::string ("\"maxGainReductionDb\":");
        const auto pos = run.out.find (key);
        return pos == std::string::npos ? NAN : std::strtod (run.out.c_str() + pos + key.size(), nullptr);
    };

    const double reference = figure ("mix.wav", "512", "12dB");
    EXPECT_GT (reference, 3.0) << "12 dB into the limiter on a loud mix must show";
    for (const char* blockSize : { "1", "16", "64", "480", "4096" })
        EXPECT_EQ (figure ("mix.wav", blockSize, "12dB"), reference) << "--block-size " << blockSize;

    for (const char* blockSize : { "1", "512" })
        EXPECT_NEAR (figure ("quiet.wav", blockSize, "0dB"), 0.0, 1e-4) << "--block-size " << blockSize;
}
