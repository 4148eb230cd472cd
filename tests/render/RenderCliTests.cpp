// korvel-render run as a program: files in, files out, exit statuses and the report.

#include "Loudness.h"
#include "PluginProcessor.h"
#include "support/FilesAndPrograms.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace korvel::testing;

namespace
{
    // Reads the written file back and measures only its integrated loudness, so the tests judge
    // what was actually written rather than the tool's own figure.
    double integratedLoudness (const std::string& path)
    {
        const auto a = readAudio (path);
        korvel::render::LoudnessMeter meter (a.channels, a.sampleRate, korvel::render::LoudnessMeter::Detail::integratedOnly);
        meter.add (a.samples.data(), (size_t) a.frames());
        return meter.figures().integratedLufs;
    }

    // Counts newline characters, so a message without a trailing newline counts as zero lines and
    // the one-line check below fails.
    int countLines (const std::string& s) { return (int) std::count (s.begin(), s.end(), '\n'); }
}

// Every kind of bad input: one line on stderr, exit status 2, and nothing written.
TEST (RenderCli, BadInputIsOneLineStatusTwoAndNoOutput)
{
    // Each file is a different bad input: six channels, an 8 kHz rate, a FLAC input for the
    // bit-depth cases, text in a .wav, a state file with the wrong contents, a folder named like
    // audio, and a symlink to in.wav.
    ScratchFolder dir;
    writeAudio (dir / "in.wav", sine (2, 0.5, 0.5));
    writeAudio (dir / "six.wav", sine (6, 0.5, 0.5));
    writeAudio (dir / "slow.wav", sine (1, 0.5, 0.5, 440.0, 8000));
    writeAudio (dir / "in.flac", sine (2, 0.5, 0.5), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    std::ofstream (dir / "text.wav") << "this is not audio\n";
    std::ofstream (dir / "bad.state") << "VC2!garbage";
    fs::create_directory (dir.path / "folder.wav");
    fs::create_directory (dir.path / "sub");
    fs::create_symlink (dir.path / "in.wav", dir.path / "link.wav");

    const auto in = dir / "in.wav", out = dir / "out.wav";
    struct Case { std::vector<std::string> args; const char* message; };
    // Each message only has to appear somewhere in stderr, so it can be the distinctive part of a
    // longer line.
    const Case cases[] = {
        { { dir / "missing.wav", "-o", out },                "missing.wav: cannot open: No such file or directory" },
        { { dir / "text.wav", "-o", out },                   "text.wav: unsupported or damaged audio file" },
        { { dir / "folder.wav", "-o", out },                 "folder.wav: cannot open: not a regular file" },
        { { dir / "six.wav", "-o", out },                    "unsupported channel count 6 (mono or stereo expected)" },
        { { dir / "slow.wav", "-o", out },                   "unsupported sample rate 8000 Hz" },
        { { dir / "in.flac", "-o", out, "--format", "flac", "--bits", "32f" }, "cannot hold --bits 32f" },
        { { dir / "in.flac", "-o", dir / "out.flac", "--bits", "32" }, "flac cannot hold 32-bit samples" },
        { { in, "-o", out, "--maximize", "25dB" },           "--maximize 25dB: out of range" },
        { { in, "-o", out, "--release", "300" },             "--release 300: needs a number with a unit" },
        { { in, "-o", out, "--loudness" },                   "unknown option --loudness" },
        { { in, "-o", out, "--state", dir / "none.state" },  "cannot open" },
        { { in, "-o", out, "--state", dir / "bad.state" },   "not a Korvel state" },
        { { in, "-o", in },                                  "refusing to write over the input file" },
        { { in, "-o", dir / "sub/../in.wav" },               "refusing to write over the input file" },
        { { dir / "link.wav", "-o", in },                    "refusing to write over the input file" },
        { { in, "-o", dir / "link.wav" },                    "refusing to write over the input file" },
        { { in, "-o", dir.path.string() + "/" },             "refusing to write over the input file" },
        { { in, "-o", dir / "x.flac", "--format", "wav" },   "does not match --format wav" },
        { { in, dir / "in.wav", "-o", dir / "outs" },        "would both be written to" },
        { { in },                                            "no output given" },
        { { in, "-o", dir / "nowhere/out.wav" },             "the output folder" },
        { { in, "-o", out, "--ceiling-dbtp", "-1", "--monitor" },      "monitor mode cannot be delivered" },
        { { in, "-o", out, "--for", "streaming", "--param", "dbMonitor=1" }, "monitor mode cannot be delivered" },
        { { in, "-o", out, "--maximize", "3dB", "--save-preset", dir / "nowhere/p.vstpreset" }, "does not exist" },
        { { in, "-o", out, "--maximize", "3dB", "--save-preset", in }, "would write over" },
    };

    // The folder listing taken before any run must match after every run, which catches outputs,
    // temporaries and presets a failing run might leave.
    const auto before = dir.names();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.back() + " / " + c.message);
        const auto run = runTool (c.args);
        EXPECT_EQ (run.exitStatus, 2);
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        // rfind with position 0 matches only at the start, so stderr must begin with the program's
        // prefix.
        EXPECT_EQ (run.err.rfind ("korvel-render: ", 0), 0u) << run.err;
        EXPECT_EQ (countLines (run.err), 1) << run.err;
        EXPECT_EQ (dir.names(), before) << "no file left behind";
    }
    // Several cases name in.wav as the output, yet its samples must still equal a freshly
    // generated copy of the same sine.
    EXPECT_EQ (readAudio (in).samples, sine (2, 0.5, 0.5).samples) << "the input is untouched";
}

// The renderer's output is what the plug-in's processor makes of the same file in a host:
// stereo and mono, a length that is not a whole number of blocks, settings from flags.
TEST (RenderCli, OutputEqualsTheProcessorRunInProcessSampleForSample)
{
    ScratchFolder dir;
    // Each pair is a parameter index and the normalised value the flags should give it; index 4
    // follows Maximize as dB / 20 (9 dB gives 0.45, 14 dB 0.7), and index 10 fits 1 + dB / 20 for
    // Output (-0.3 dB gives 0.985).
    struct Case { int channels; std::vector<std::string> flags; std::vector<std::pair<int, float>> params; };
    const Case cases[] = {
        { 2, { "--maximize", "9dB", "--release", "300ms", "--softclip", "30%", "--output", "-0.3dB" },
             { { 4, 0.45f }, { 5, 0.143f }, { 8, 0.3f }, { 10, 0.985f } } },
        { 2, { "--maximize", "14dB", "--ms", "--safe", "--link", "20%", "--input", "-2dB" },
             { { 4, 0.7f }, { 1, 1.0f }, { 2, 1.0f }, { 7, 0.2f }, { 9, 0.9f } } },
        { 1, { "--maximize", "60%", "--softknee", "80%" }, { { 4, 0.6f }, { 6, 0.8f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        auto input = pinkNoise (c.channels, 3.3, -18.0);
        writeAudio (dir / "in.wav", input);

        // 32-bit float output keeps the rendered samples unrounded, so they can be compared
        // exactly with the in-process run.
        auto args = std::vector<std::string> { dir / "in.wav", "-o", dir / "out.wav", "--bits", "32f", "-q" };
        args.insert (args.end(), c.flags.begin(), c.flags.end());
        const auto run = runTool (args);
        ASSERT_EQ (run.exitStatus, 0) << run.err;

        // The harness processes 512-frame blocks at 48 kHz with the listed parameters set,
        // standing in for a host.
        korvel::testing::ProcessorHarness host (c.channels, 48000.0, 512);
        for (auto [index, value] : c.params)
            host.set (index, value);

        const auto frames = (int) input.frames();
        juce::AudioBuffer<float> expected (c.channels, frames);
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                expected.setSample (ch, i, input.at (i, ch));
        // The std::min makes the last block shorter whenever the length is not a multiple of 512.
        for (int start = 0; start < frames; start += 512)
        {
            // This buffer points into expected's channels at offset start without copying, so
            // processing each block overwrites expected in place with the processor's output.
            juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), c.channels, start, std::min (512, frames - start));
            host.process (block);
        }

        const auto output = readAudio (dir / "out.wav");
        // The check needs float WAV; any integer format would round the samples and the exact
        // comparison below could not hold.
        ASSERT_EQ (output.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        ASSERT_EQ (output.frames(), frames);
        int differences = 0;
        for (int i = 0; i < frames; ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                differences += output.at (i, ch) != expected.getSample (ch, i);
        EXPECT_EQ (differences, 0);
    }
}

// Output format and depth: the input's unless asked, from -o's extension, or 24 bits when the
// container cannot hold the input's depth.
TEST (RenderCli, WritesTheInputsFormatAndDepthUnlessAskedOtherwise)
{
    ScratchFolder dir;
    struct Case { const char* in; int inFormat; std::vector<std::string> flags; const char* out; int outFormat; };
    // j's unsigned 8-bit and h's float become 24-bit, since the output container cannot hold them
    // as they are; g's output has no extension, so --format alone chooses FLAC.
    const Case cases[] = {
        { "a.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_16,  {},                      "a-out.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { "b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, {},                      "b-out.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 },
        { "c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, {},                      "c-out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
        { "d.wav",  SF_FORMAT_WAV | SF_FORMAT_FLOAT,   {},                      "d-out.wav",  SF_FORMAT_WAV | SF_FORMAT_FLOAT },
        { "e.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_32,  {},                      "e-out.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_32 },
        { "f.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_16,  { "--bits", "24" },      "f-out.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
        { "g.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_24,  { "--format", "flac" },  "g-out",      SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "h.wav",  SF_FORMAT_WAV | SF_FORMAT_FLOAT,   {},                      "h-out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
        { "i.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, { "--format", "aiff", "--bits", "32f" }, "i-out.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT },
        { "j.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_U8,  {},                      "j-out.wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_24 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        writeAudio (dir / c.in, sine (2, 0.3, 0.25, 440.0), c.inFormat);
        auto args = std::vector<std::string> { dir / c.in, "-o", dir / c.out, "--maximize", "3dB", "-q" };
        args.insert (args.end(), c.flags.begin(), c.flags.end());
        const auto run = runTool (args);
        ASSERT_EQ (run.exitStatus, 0) << run.err;

        const auto out = readAudio (dir / c.out);
        EXPECT_EQ (out.format, c.outFormat);
        // 0.3 s at 48 kHz is 14400 frames, and neither length nor rate may change whatever the
        // format.
        EXPECT_EQ (out.frames(), (int64_t) 14400);
        EXPECT_EQ (out.sampleRate, 48000);
    }
}

// --help offers exactly the formats that the libsndfile linked here can write, found by writing
// a file of each with libsndfile directly.
TEST (RenderCli, HelpOffersExactlyTheFormatsThisBuildWrites)
{
    ScratchFolder dir;
    struct Format { const char* name; int sndfileFormat; };
    const Format formats[] = {
        { "wav",  SF_FORMAT_WAV | SF_FORMAT_PCM_16 },
        { "aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 },
        { "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16 },
    };
    const auto run = runTool ({ "--help" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    // Finds the line that starts with the given prefix right after a newline and returns the rest
    // of that line, or an empty string when no line starts so.
    const auto lineAfter = [&] (const std::string& start)
    {
        const auto at = run.out.find ("\n" + start);
        return at == std::string::npos ? std::string() : run.out.substr (at + 1 + start.size(), run.out.find ('\n', at + 1) - at - 1 - start.size());
    };
    const auto inputs = lineAfter ("  IN...");
    std::istringstream formatLine (lineAfter ("  --format "));
    std::string offered;
    // Only the first whitespace-separated word is taken: the format names joined by '|'.
    formatLine >> offered;

    std::string writable;
    for (const auto& f : formats)
    {
        SF_INFO info {};
        info.channels = 1;
        info.samplerate = 48000;
        info.format = f.sndfileFormat;
        // Whether libsndfile can open the file for writing decides whether this build can write
        // the format.
        SNDFILE* file = sf_open ((dir / (std::string ("probe.") + f.name)).c_str(), SFM_WRITE, &info);
        if (file != nullptr)
        {
            sf_close (file);
            // The names are joined with '|' in table order, so --help must list the same formats
            // in this order.
            writable += (writable.empty() ? "" : "|") + std::string (f.name);
        }
        std::string capitals (f.name);
        std::transform (capitals.begin(), capitals.end(), capitals.begin(), [] (unsigned char ch) { return (char) std::toupper (ch); });
        // The IN... line must name a format in capitals exactly when it was writable.
        EXPECT_EQ (inputs.find (capitals) != std::string::npos, file != nullptr) << f.name << " in:" << inputs;
    }
    EXPECT_FALSE (writable.empty());
    EXPECT_EQ (offered, writable);
}

// With dither the error against the float render is triangular noise of one LSB peak on top of
// rounding: within 1.5 LSB, mean 0, variance 1/4 LSB². Without it, plain rounding: within half an
// LSB, and exactly round(x · 32768).
TEST (RenderCli, DithersIntegerOutputWithTpdfUnlessTurnedOff)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", pinkNoise (2, 2.0, -30.0));
    const std::vector<std::string> settings { "--maximize", "6dB", "-q" };

    const auto render = [&] (const std::string& name, std::vector<std::string> extra)
    {
        auto args = std::vector<std::string> { dir / "in.wav", "-o", dir / name };
        args.insert (args.end(), settings.begin(), settings.end());
        args.insert (args.end(), extra.begin(), extra.end());
        EXPECT_EQ (runTool (args).exitStatus, 0);
        return readAudio (dir / name);
    };

    const auto exact = render ("float.wav", { "--bits", "32f" });
    const auto dithered = render ("dither.wav", { "--bits", "16" });
    const auto rounded = render ("round.wav", { "--bits", "16", "--no-dither" });
    ASSERT_EQ (dithered.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    double sum = 0, sumSquares = 0, worstDithered = 0, worstRounded = 0;
    int notRounded = 0;
    const size_t n = exact.samples.size();
    for (size_t i = 0; i < n; ++i)
    {
        // Scaling by 32768 puts the float render in 16-bit LSBs, so e is the error of the integer
        // file in LSBs.
        const double x = exact.samples[i] * 32768.0;
        const double e = dithered.samples[i] * 32768.0 - x;
        sum += e;
        sumSquares += e * e;
        worstDithered = std::max (worstDithered, std::abs (e));
        worstRounded = std::max (worstRounded, std::abs (rounded.samples[i] * 32768.0 - x));
        // floor (x + 0.5) is round-half-up, so the undithered file must hold exactly that value at
        // every sample.
        notRounded += rounded.samples[i] * 32768.0 != std::floor (x + 0.5);
    }

    EXPECT_LE (worstDithered, 1.5);
    EXPECT_NEAR (sum / (double) n, 0.0, 0.01);
    // Triangular dither of one LSB peak has variance 1/6 and rounding adds 1/12, giving the 0.25
    // expected here.
    EXPECT_NEAR (sumSquares / (double) n, 0.25, 0.02);
    EXPECT_LE (worstRounded, 0.5);
    EXPECT_EQ (notRounded, 0);

    // A second dithered render must equal the first, so the dither noise is the same on every run.
    EXPECT_EQ (render ("again.wav", { "--bits", "16" }).samples, dithered.samples) << "renders repeat exactly";
}

// Interrupted while writing: the output name never holds a partial file, and the temporary
// file beside it is gone too.
TEST (RenderCli, AnInterruptedRenderLeavesNoFileBehind)
{
    ScratchFolder dir;
    fs::create_directory (dir.path / "out");
    // Sixty seconds of audio keeps the render busy long enough to be caught while writing.
    writeAudio (dir / "long.wav", pinkNoise (2, 60.0, -20.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    for (const int sig : { SIGINT, SIGTERM })
    {
        SCOPED_TRACE (sig);
        // The tool runs in the background with stdout and stderr going to files, so the test can
        // poll the folder and then signal it.
        const auto pid = startTool ({ dir / "long.wav", "-o", dir / "out/long.wav", "--maximize", "10dB" },
                                    dir / "stdout", dir / "stderr");

        // Wait until the temporary output exists and has data in it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        bool writing = false;
        while (! writing && std::chrono::steady_clock::now() < deadline)
        {
            for (const auto& e : fs::directory_iterator (dir.path / "out"))
            {
                std::error_code ec;
                const auto size = fs::file_size (e.path(), ec);
                // The temporary starts with ".long.wav." beside the final name; over 100000 bytes
                // means samples are being written. A size error, such as the file vanishing
                // between listing and stat, is ignored.
                writing |= e.path().filename().string().rfind (".long.wav.", 0) == 0 && ! ec && size > 100000;
            }
            // Polls every 20 ms until the 30 s deadline passes.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        ASSERT_TRUE (writing);

        ::kill (pid, sig);
        const auto run = finishTool (pid, dir / "stdout", dir / "stderr");
        // The run must end through the signal itself rather than with an exit status.
        EXPECT_EQ (run.signal, sig) << "ends by the signal, as an interrupted program should";
        // Neither the final file nor the temporary may remain in the folder.
        EXPECT_TRUE (fs::is_empty (dir.path / "out"));
    }
}

// The JSON report is valid for any file name: bytes that are not UTF-8, and control characters,
// are written as \xhh, the rest as it is; the table prints the name as given.
TEST (RenderCli, TheJsonReportIsValidForAnyFileName)
{
    ScratchFolder dir;
    const std::string name = "caf\xe9 \"q\" \\ \x07\xc3\xa9.wav";   // a Latin-1 e-acute, quotes, a backslash, BEL, a UTF-8 e-acute
    writeAudio (dir / name, sine (1, 0.5, 0.1, 1000.0));

    const auto run = runTool ({ dir / name, "-o", dir / "out.wav", "--json", "-q" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    // Written in binary, so Python reads exactly the report's bytes.
    std::ofstream (dir / "report.json", std::ios::binary) << run.out;

    // Python's json module on the bytes decoded as strict UTF-8; the name in Python's ASCII notation.
    const auto read = runProgram ({ "/usr/bin/python3", "-c",
                                    "import json, os, sys\n"
                                    "report = json.loads (open (sys.argv[1], 'rb').read().decode ('utf-8'))\n"
                                    "print (ascii (os.path.basename (report['files'][0]['input'])))",
                                    dir / "report.json" });
    ASSERT_EQ (read.exitStatus, 0) << read.err << run.out;
    // In this expected line, caf\\xe9 and \\x07 are the four-character text escapes the report
    // wrote for the Latin-1 byte and BEL, while the lone \xe9 is the real e-acute decoded from its
    // UTF-8 bytes; quotes and the backslash come through as themselves.
    EXPECT_EQ (read.out, R"('caf\\xe9 "q" \\ \\x07\xe9.wav')" "\n");

    const auto table = runTool ({ dir / name, "-o", dir / "out2.wav" });
    ASSERT_EQ (table.exitStatus, 0) << table.err;
    // Without --json the table line starts with the input path exactly as given, followed by " ->
    // ".
    EXPECT_EQ (table.out.rfind (dir / name + " -> ", 0), 0u) << table.out;
}

// Several files at once: each on its own, one bad file reported without stopping the others,
// and every good file the same as when rendered alone.
TEST (RenderCli, BatchRendersEachFileOnItsOwnAndReportsFailures)
{
    ScratchFolder dir;
    // The inputs differ in channels, rates and formats, so each file's settings must come from
    // that file alone.
    writeAudio (dir / "a.wav", pinkNoise (2, 2.0, -20.0, 48000, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeAudio (dir / "b.flac", pinkNoise (1, 1.5, -25.0, 44100, 2), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeAudio (dir / "c.aiff", sine (2, 1.0, 0.3, 440.0, 96000), SF_FORMAT_AIFF | SF_FORMAT_PCM_16);
    // A file holding only "RIFF" is too short to be audio and must be rejected.
    std::ofstream (dir / "broken.wav") << "RIFF";

    const std::vector<std::string> settings { "--maximize", "8dB", "--release", "200ms" };
    auto args = std::vector<std::string> { dir / "a.wav", dir / "broken.wav", dir / "b.flac", dir / "c.aiff",
                                           "-o", dir / "batch", "-j", "2", "--json", "-q" };
    args.insert (args.end(), settings.begin(), settings.end());
    const auto run = runTool (args);

    // One failed file makes the whole exit status 2, yet the others are still rendered.
    EXPECT_EQ (run.exitStatus, 2);
    EXPECT_NE (run.err.find ("broken.wav: unsupported or damaged audio file"), std::string::npos) << run.err;
    // The statuses come in input order, so the 2 belongs to broken.wav, given second.
    EXPECT_EQ (jsonNumbers (run.out, "status"), (std::vector<double> { 0, 2, 0, 0 }));
    EXPECT_FALSE (fs::exists (dir.path / "batch/broken.wav"));

    for (const char* name : { "a.wav", "b.flac", "c.aiff" })
    {
        SCOPED_TRACE (name);
        auto single = std::vector<std::string> { dir / name, "-o", dir / (std::string ("single-") + name), "-q" };
        single.insert (single.end(), settings.begin(), settings.end());
        ASSERT_EQ (runTool (single).exitStatus, 0);
        // Each batch output must equal the same file rendered alone, so rendering two at a time
        // changes no sample.
        EXPECT_EQ (readAudio (dir / (std::string ("batch/") + name)).samples,
                   readAudio (dir / (std::string ("single-") + name)).samples);
    }
}

// The report's "before" figures are those of the input, its "after" figures those of the file
// as written, and the gain reduction shows when the limiter works.
TEST (RenderCli, ReportsLoudnessPeaksAndGainReductionBeforeAndAfter)
{
    ScratchFolder dir;
    // A 1 kHz sine with a -23 dBFS peak, which the report's "before" figures should read back.
    writeAudio (dir / "tone.wav", sine (2, 10.0, std::pow (10.0, -23.0 / 20.0), 1000.0), SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    const auto run = runTool ({ dir / "tone.wav", "-o", dir / "loud.wav", "--maximize", "20dB", "--output", "-1dB", "--json" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;

    const auto integrated = jsonNumbers (run.out, "integratedLufs");
    const auto samplePeak = jsonNumbers (run.out, "samplePeakDbfs");
    const auto truePeak = jsonNumbers (run.out, "truePeakDbtp");
    ASSERT_EQ (integrated.size(), 2u);
    EXPECT_NEAR (integrated[0], -23.0, 0.1);
    EXPECT_NEAR (samplePeak[0], -23.0, 0.01);
    // The "after" loudness must agree with a fresh measurement of the written file.
    EXPECT_NEAR (integrated[1], integratedLoudness (dir / "loud.wav"), 0.005);
    EXPECT_GT (integrated[1], integrated[0] + 10.0);
    // With Output at -1 dB the sample peak may not rise above -0.9 dBFS.
    EXPECT_LE (samplePeak[1], -0.9);
    EXPECT_GE (truePeak[1], samplePeak[1]);

    // The gain reduction is what the plug-in's own meter holds when the host's blocks are the
    // report's 10 ms windows.
    const auto tone = readAudio (dir / "tone.wav");
    // 480 frames is 10 ms at the file's 48 kHz, so each host block is one report window.
    constexpr int window = 480;
    korvel::testing::ProcessorHarness host (2, 48000.0, window);
    // Index 4 at 1.0 is Maximize 20 dB, as in the run above, and index 10 at 0.95 fits 1 + dB / 20
    // for Output -1 dB.
    host.set (4, 1.0f);
    host.set (10, 0.95f);
    for (int64_t start = 0; start < tone.frames(); start += window)
    {
        // 10 s at 48 kHz is 480000 frames, a whole number of windows, so every block here is full.
        const int n = (int) std::min<int64_t> (window, tone.frames() - start);
        juce::AudioBuffer<float> block (2, n);
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, tone.at (start + i, ch));
        host.process (block);
    }
    // The hold must show real limiting first, so the comparison below cannot pass on two zeros.
    EXPECT_GT (host.processor->grHoldDb.load(), 0.5);
    EXPECT_NEAR (jsonNumbers (run.out, "maxGainReductionDb").at (0), host.processor->grHoldDb.load(), 1e-4);
    // The fifth "value" in the report is the normalised Maximize, which 20 dB puts at the top of
    // its range.
    EXPECT_NEAR (jsonNumbers (run.out, "value").at (4), 1.0, 1e-9) << "the Maximize value used";
    // Without -q the tool reports its speed on stderr.
    EXPECT_NE (run.err.find ("x real time"), std::string::npos);

    const auto table = runTool ({ dir / "tone.wav", "-o", dir / "loud2.wav", "--maximize", "20dB", "-q" });
    EXPECT_NE (table.out.find ("Maximize 20.00 dB"), std::string::npos) << table.out;
    EXPECT_NE (table.out.find ("integrated loudness (LUFS)"), std::string::npos);
    EXPECT_NE (table.out.find ("-23.00"), std::string::npos);
    // -q silences stderr entirely while the table still goes to stdout.
    EXPECT_EQ (table.err, "") << "--quiet";
}

// The loudness target on music and on noise lands within the tolerance, measured on the file.
TEST (RenderCli, TargetLoudnessLandsWithinTolerance)
{
    ScratchFolder dir;
    // The tool writes its own demo file, giving a music-like signal alongside the noise.
    ASSERT_EQ (runTool ({ "--make-demo", dir / "demo.wav" }).exitStatus, 0);
    writeAudio (dir / "pink.wav", pinkNoise (2, 10.0, -30.0), SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    for (const char* name : { "demo.wav", "pink.wav" })
    {
        SCOPED_TRACE (name);
        const auto out = dir / (std::string ("loud-") + name);
        const auto run = runTool ({ dir / name, "-o", out, "--target-lufs", "-14", "--json", "-q" });
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        // The loudness is measured on the written file, not taken from the report.
        EXPECT_NEAR (integratedLoudness (out), -14.0, 0.1);
        EXPECT_EQ (juce::JSON::parse (run.out)["files"][0]["target"]["outcome"].toString(), "reached") << run.out;
        // Both sources are quieter than -14 LUFS, so reaching the target must raise Maximize above
        // 0 dB.
        EXPECT_GT (jsonNumbers (run.out, "maximizeDb").at (0), 0.0);
    }
}

TEST (RenderCli, AnUnreachableTargetWritesNothingAndSaysWhy)
{
    ScratchFolder dir;
    writeAudio (dir / "quiet.wav", sine (2, 5.0, 0.001, 440.0));
    // A 0.001 amplitude sine is far too quiet for -8 LUFS even at the top of Maximize's range, so
    // the tool exits with 3 and writes nothing.
    const auto quiet = runTool ({ dir / "quiet.wav", "-o", dir / "out.wav", "--target-lufs", "-8", "-q" });
    EXPECT_EQ (quiet.exitStatus, 3);
    EXPECT_NE (quiet.err.find ("target -8.0 LUFS (+/-0.10 LU) not reachable: even maximize 20.00 dB gives"), std::string::npos) << quiet.err;
    EXPECT_FALSE (fs::exists (dir / "out.wav"));

    writeAudio (dir / "loud.wav", pinkNoise (2, 5.0, -10.0));
    // Here the target is quieter than the file at Maximize 0 dB; because Output was given, the
    // tool may not lower it, and so it fails.
    const auto loud = runTool ({ dir / "loud.wav", "-o", dir / "out.wav", "--target-lufs", "-30", "--output", "-0.1dB", "-q" });
    EXPECT_EQ (loud.exitStatus, 3) << "Output was given, so only Maximize may move";
    EXPECT_NE (loud.err.find ("at maximize 0.00 dB"), std::string::npos) << loud.err;
    EXPECT_FALSE (fs::exists (dir / "out.wav"));
}

// A target quieter than the file already is at Maximize 0 dB is reached by lowering Output.
TEST (RenderCli, AQuieterTargetComesDownByOutput)
{
    ScratchFolder dir;
    writeAudio (dir / "loud.wav", pinkNoise (2, 5.0, -10.0));
    // With no --output given, the tool reaches the quieter target by lowering Output while
    // Maximize stays at exactly 0 dB.
    const auto run = runTool ({ dir / "loud.wav", "-o", dir / "out.wav", "--target-lufs", "-22", "--json", "-q" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_NEAR (integratedLoudness (dir / "out.wav"), -22.0, 0.1);
    EXPECT_EQ (jsonNumbers (run.out, "maximizeDb").at (0), 0.0);
    EXPECT_LT (jsonNumbers (run.out, "outputDb").at (0), -10.0);
}
