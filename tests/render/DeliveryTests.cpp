// Masters for delivery: a true-peak ceiling, a loudness target under it, albums, and the settings
// handed back as a VST3 preset. The choice of settings on a model of the plug-in, then
// korvel-render on files, checked by an independent meter (ffmpeg's ebur128 filter).

#include "Delivery.h"
#include "FileRender.h"
#include "Loudness.h"
#include "PluginProcessor.h"
#include "RenderPass.h"
#include "support/FilesAndPrograms.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <regex>
#include <sstream>

using namespace korvel::render;
using namespace korvel::testing;

namespace
{
    // A model of a render: loudness and true peak at Output 0 dB rise with Maximize, the peak
    // more slowly (limiting lowers the peak-to-loudness ratio from 18 dB to 9), and Output adds
    // to both.
    ProgrammeLevel modelAt (int maximize, std::optional<int> output)
    {
        const double db = maximizeDb (maximize);
        const double out = outputDb (output.value_or (995));
        return { -24.0 + db - 0.015 * db * db + out, -6.0 + 0.25 * db + out };
    }

    std::vector<float> defaults()
    {
        std::vector<float> v (korvel::params::count);
        for (const auto& d : korvel::params::all)
            v[(size_t) d.index] = d.defaultValue;
        return v;
    }
}

// What each goal chooses on the model: Output just low enough for a ceiling, on its grid; the
// least Maximize for a target under a ceiling and an Output that lands on the target.
TEST (DeliveryChoice, MeetsTheGoalOnTheModelWithTheLeastChange)
{
    const auto measure = [] (int m, std::optional<int> o, bool) { return modelAt (m, o); };
    const double margin = 0.001;
    auto settings = defaults();
    settings[korvel::params::maximize] = 0.6f;   // +12 dB

    // A ceiling alone: the step chosen keeps under it, the step above would not.
    const auto alone = chooseDelivery ({ {}, -4.0, false }, measure, settings, -30.0, margin);
    ASSERT_TRUE (alone.met);
    ASSERT_TRUE (alone.outputStep.has_value());
    EXPECT_LE (modelAt (600, alone.outputStep).truePeakDb, -4.0 - margin);
    EXPECT_GT (modelAt (600, *alone.outputStep + 1).truePeakDb, -4.0 - margin);
    EXPECT_FALSE (alone.maximizeStep.has_value()) << "Maximize stays as given";

    // Already under a generous ceiling: nothing changes.
    const auto under = chooseDelivery ({ {}, -0.0, false }, measure, defaults(), -30.0, margin);
    EXPECT_TRUE (under.met);
    EXPECT_FALSE (under.outputStep.has_value());

    // A target under a ceiling: PLR <= C - L at the chosen step and not one below; Output lands on L.
    for (const double target : { -16.0, -12.0, -20.0 })
    {
        SCOPED_TRACE (target);
        const auto both = chooseDelivery ({ LoudnessTarget { target, 0.1 }, -1.0, false }, measure, defaults(), -30.0, margin);
        ASSERT_TRUE (both.met) << both.error;
        const int m = *both.maximizeStep;
        const auto at = [&] (int step) { return modelAt (step, 1000); };
        const auto meets = [&] (int step) { return at (step).truePeakDb - at (step).lufs <= -1.0 - margin - target && at (step).lufs >= target; };
        EXPECT_TRUE (meets (m));
        EXPECT_TRUE (m == 0 || ! meets (m - 1)) << "the step below fails";
        const auto out = modelAt (m, both.outputStep);
        EXPECT_NEAR (out.lufs, target, 0.1);
        EXPECT_LE (out.truePeakDb, -1.0);
        EXPECT_LE (both.renders, 10);
    }

    // Out of reach: the model's loudest is -10 LUFS, at +20 dB; the nearest loudness is in the message.
    const auto tooDynamic = chooseDelivery ({ LoudnessTarget { -6.0, 0.1 }, -1.0, false }, measure, defaults(), -30.0, margin);
    EXPECT_FALSE (tooDynamic.met);
    EXPECT_NE (tooDynamic.error.find ("not reachable under -1.0 dBTP: the nearest is"), std::string::npos) << tooDynamic.error;

    // The tolerance is +/- on both sides of the ceiling's reach: the model's loudest under -1 dBTP
    // is -10 LUFS, which meets -9.95 (+/-0.1) and misses -9.85 (+/-0.1), saying so in the same terms.
    const auto justWithin = chooseDelivery ({ LoudnessTarget { -9.95, 0.1 }, -1.0, false }, measure, defaults(), -30.0, margin);
    ASSERT_TRUE (justWithin.met) << justWithin.error;
    const auto landed = modelAt (*justWithin.maximizeStep, justWithin.outputStep);
    EXPECT_GE (landed.lufs, -9.95 - 0.1);
    EXPECT_LE (landed.truePeakDb, -1.0 - margin);
    const auto justOutside = chooseDelivery ({ LoudnessTarget { -9.85, 0.1 }, -1.0, false }, measure, defaults(), -30.0, margin);
    EXPECT_FALSE (justOutside.met);
    EXPECT_NE (justOutside.error.find ("target -9.8 LUFS (+/-0.10 LU) not reachable under -1.0 dBTP: the nearest is -10.00 LUFS"),
               std::string::npos) << justOutside.error;
}

//==============================================================================
namespace
{
    struct Measured
    {
        double lufs = NAN, truePeakDb = NAN;
    };

    // ffmpeg's EBU R 128 filter with true peak on. Its summary prints one decimal; the frame
    // metadata it can attach has three (the true peak as a linear value), so that is read.
    Measured ffmpegMeasure (const std::string& path)
    {
        const auto run = runProgram ({ "/usr/bin/ffmpeg", "-hide_banner", "-nostats", "-i", path, "-filter_complex",
                                       "ebur128=peak=true:metadata=1,ametadata=print:file=-", "-f", "null", "-" });
        Measured m;
        double peak = 0.0;
        std::istringstream lines (run.out);
        for (std::string line; std::getline (lines, line);)
        {
            if (line.rfind ("lavfi.r128.I=", 0) == 0)
                m.lufs = std::stod (line.substr (13));
            else if (line.rfind ("lavfi.r128.true_peak=", 0) == 0)
                peak = std::max (peak, std::stod (line.substr (21)));
        }
        m.truePeakDb = 20.0 * std::log10 (peak);
        return m;
    }

    // The raw value of a parameter in the report's JSON settings, for file i, as --param takes it.
    std::string settingValue (const std::string& json, const std::string& id, size_t i = 0)
    {
        const auto value = juce::JSON::parse (json)["files"][(int) i]["settings"][juce::Identifier (id)]["value"];
        char text[16];
        std::snprintf (text, sizeof text, "%.3f", (double) value);
        return value.isVoid() ? "" : text;
    }

    // Bright, dense material whose overs fall between samples: pink noise with a tone at a
    // quarter of the sample rate sampled 45 degrees off its peaks, so a limiter holding the
    // samples under full scale lets the waveform between them through above it.
    Audio brightMaterial (double seconds, double level = 1.0)
    {
        auto noise = pinkNoise (2, seconds, -20.0);
        const auto tone = sine (2, seconds, 0.25, 12000.0, 48000, 0.7853981633974483);
        for (size_t i = 0; i < noise.samples.size(); ++i)
            noise.samples[i] = (float) ((noise.samples[i] + tone.samples[i]) * level);
        return noise;
    }

    double fileLoudness (const std::vector<std::string>& paths, double LoudnessFigures::*figure)
    {
        std::vector<std::unique_ptr<LoudnessMeter>> meters;
        std::vector<const LoudnessMeter*> all;
        for (const auto& p : paths)
        {
            const auto a = readAudio (p);
            meters.push_back (std::make_unique<LoudnessMeter> (a.channels, a.sampleRate));
            meters.back()->add (a.samples.data(), (size_t) a.frames());
            all.push_back (meters.back().get());
        }
        return LoudnessMeter::together (all).*figure;
    }
}

// The file as written peaks under the ceiling by the report's meter and by ffmpeg's, which agree
// within 0.1 dB; a target lands within its tolerance. Without the ceiling the same settings break
// it, so the material does overshoot between samples.
TEST (DeliveryCli, TruePeakStaysUnderTheCeilingByTwoMeters)
{
    ScratchFolder dir;
    writeAudio (dir / "bright.wav", brightMaterial (3.0), SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    struct Case { std::vector<std::string> flags; double ceiling; std::optional<double> target; };
    const Case cases[] = {
        { { "--maximize", "14dB", "--ceiling-dbtp", "-1", "--bits", "16" },                     -1.0, std::nullopt },
        { { "--target-lufs", "-11", "--ceiling-dbtp", "-1" },                                   -1.0, -11.0 },
        { { "--for", "ebu-r128", "--bits", "32f" },                                              -1.0, -23.0 },
        { { "--target-lufs", "-13", "--ceiling-dbtp", "-2.5", "--bits", "16", "--no-dither" },  -2.5, -13.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags[0] + " " + c.flags[1]);
        auto args = std::vector<std::string> { dir / "bright.wav", "-o", dir / "out.wav", "--json", "-q" };
        args.insert (args.end(), c.flags.begin(), c.flags.end());
        const auto run = runTool (args);
        ASSERT_EQ (run.exitStatus, 0) << run.err;

        const double reported = jsonNumbers (run.out, "truePeakDbtp").at (1);
        const auto independent = ffmpegMeasure (dir / "out.wav");
        EXPECT_LE (reported, c.ceiling);
        EXPECT_LE (independent.truePeakDb, c.ceiling + 0.1);
        EXPECT_NEAR (independent.truePeakDb, reported, 0.1);
        EXPECT_NEAR (jsonNumbers (run.out, "plrDb").at (0), reported - jsonNumbers (run.out, "integratedLufs").at (1), 1e-3);
        if (c.target)
        {
            EXPECT_NEAR (jsonNumbers (run.out, "integratedLufs").at (1), *c.target, 0.1);
            EXPECT_NEAR (independent.lufs, *c.target, 0.1 + 0.1) << "within the tolerance and the meters' difference";
        }
    }

    // The first case's settings without the ceiling: Output at its default lets the overs through.
    const auto unbounded = runTool ({ dir / "bright.wav", "-o", dir / "plain.wav", "--maximize", "14dB", "--json", "-q" });
    ASSERT_EQ (unbounded.exitStatus, 0);
    EXPECT_GT (jsonNumbers (unbounded.out, "truePeakDbtp").at (1), 0.0);
    EXPECT_GT (ffmpegMeasure (dir / "plain.wav").truePeakDb, 0.0);
    EXPECT_LE (jsonNumbers (unbounded.out, "samplePeakDbfs").at (1), -0.05) << "while the samples stay under full scale";

    // A file already under the ceiling is left as it is: the same bytes as without one.
    ASSERT_EQ (runTool ({ dir / "bright.wav", "-o", dir / "gentle.wav", "--maximize", "1dB", "-q" }).exitStatus, 0);
    ASSERT_EQ (runTool ({ dir / "bright.wav", "-o", dir / "gentle-ceiling.wav", "--maximize", "1dB", "--ceiling-dbtp", "0", "-q" }).exitStatus, 0);
    EXPECT_EQ (readText (dir / "gentle-ceiling.wav"), readText (dir / "gentle.wav"));
}

// The Maximize chosen is the least that meets PLR <= C - L with a loudness of at least L at
// Output 0 dB: a plain render one step lower fails that. And the file equals the plain render
// with the settings the report names, byte for byte.
TEST (DeliveryCli, ChoosesTheLeastLimitingMaximizeAndNamesSettingsThatRepeat)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", brightMaterial (3.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const double target = -12.0, ceiling = -1.0;

    const auto run = runTool ({ dir / "in.wav", "-o", dir / "out.wav", "--target-lufs", "-12", "--ceiling-dbtp", "-1", "--json", "-q" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    const auto maximize = settingValue (run.out, "dbMaximize"), output = settingValue (run.out, "dbOutput");
    const int step = (int) std::lround (std::stod (maximize) * 1000.0);
    ASSERT_GT (step, 0);
    EXPECT_NEAR (jsonNumbers (run.out, "maximizeDb").at (0), step * 0.02, 1e-9);

    // A float render at Output 0 dB holds what the search measured; the rounding margin the
    // search leaves for the 24-bit output is a few millionths of a dB.
    const auto levelAt = [&] (int s)
    {
        char value[16];
        std::snprintf (value, sizeof value, "%.3f", s / 1000.0);
        const auto plain = runTool ({ dir / "in.wav", "-o", dir / "probe.wav", "--bits", "32f", "--param", std::string ("dbMaximize=") + value,
                                      "--output", "0dB", "-q" });
        EXPECT_EQ (plain.exitStatus, 0);
        return std::make_pair (fileLoudness ({ dir / "probe.wav" }, &LoudnessFigures::integratedLufs),
                               fileLoudness ({ dir / "probe.wav" }, &LoudnessFigures::truePeakDb));
    };
    const auto meets = [&] (std::pair<double, double> level, double slack)
    { return level.second - level.first <= ceiling - target + slack && level.first >= target; };
    EXPECT_TRUE (meets (levelAt (step), 0.0));
    EXPECT_FALSE (meets (levelAt (step - 1), -1e-5)) << "a step less limiting fails the condition";

    const auto again = runTool ({ dir / "in.wav", "-o", dir / "again.wav", "--param", "dbMaximize=" + maximize,
                                  "--param", "dbOutput=" + output, "-q" });
    ASSERT_EQ (again.exitStatus, 0);
    EXPECT_EQ (readText (dir / "again.wav"), readText (dir / "out.wav")) << "the same settings give the same bytes";
}

// Goals that cannot be met write nothing and end with status 3, saying how near they come; the
// loudness called nearest is indeed reachable under the ceiling.
TEST (DeliveryCli, UnreachableGoalsSayHowNearTheyCome)
{
    ScratchFolder dir;
    writeAudio (dir / "bright.wav", brightMaterial (3.0, 0.5));
    writeAudio (dir / "quiet.wav", pinkNoise (2, 3.0, -50.0));

    const auto tooDynamic = runTool ({ dir / "quiet.wav", "-o", dir / "out.wav", "--target-lufs", "-14", "--ceiling-dbtp", "-1", "-q" });
    EXPECT_EQ (tooDynamic.exitStatus, 3);
    std::smatch nearest;
    ASSERT_TRUE (std::regex_search (tooDynamic.err, nearest, std::regex (R"(not reachable under -1.0 dBTP: the nearest is (-?[0-9.]+) LUFS)")))
        << tooDynamic.err;
    EXPECT_FALSE (fs::exists (dir / "out.wav"));

    char reachable[16];
    std::snprintf (reachable, sizeof reachable, "%.2f", std::stod (nearest[1]) - 0.05);
    const auto atNearest = runTool ({ dir / "quiet.wav", "-o", dir / "near.wav", "--target-lufs", reachable, "--ceiling-dbtp", "-1", "-q" });
    EXPECT_EQ (atNearest.exitStatus, 0) << atNearest.err;

    struct Case { std::vector<std::string> flags; const char* message; };
    const Case cases[] = {
        { { "--target-lufs", "-60" },                              "even output -20.00 dB gives" },
        { { "--target-lufs", "-60", "--output", "-0.1dB" },        "already" },
        { { "--target-lufs", "-60", "--ceiling-dbtp", "-1" },      "even output -20.00 dB gives" },
        { { "--maximize", "20dB", "--ceiling-dbtp", "-20" },       "ceiling -20.0 dBTP not reachable: even output -20.00 dB leaves" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        auto args = std::vector<std::string> { dir / "bright.wav", "-o", dir / "out.wav", "-q" };
        args.insert (args.end(), c.flags.begin(), c.flags.end());
        const auto run = runTool (args);
        EXPECT_EQ (run.exitStatus, 3);
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        EXPECT_FALSE (fs::exists (dir / "out.wav"));
    }
}

// A run that misses its goal writes nothing: the output folder it made is gone again, and an
// album's error, shared by its tracks, is said once.
TEST (DeliveryCli, AMissedGoalLeavesNoFolderAndSaysAnAlbumsErrorOnce)
{
    ScratchFolder dir;
    writeAudio (dir / "a.wav", pinkNoise (2, 1.0, -50.0));
    writeAudio (dir / "b.wav", pinkNoise (2, 1.0, -50.0, 48000, 2));

    for (const bool album : { true, false })
    {
        SCOPED_TRACE (album ? "album" : "two files");
        auto args = std::vector<std::string> { dir / "a.wav", dir / "b.wav", "-o", dir / "new/masters/", "--for", "streaming", "-q" };
        if (album)
            args.push_back ("--album");
        const auto run = runTool (args);
        EXPECT_EQ (run.exitStatus, 3);
        EXPECT_FALSE (fs::exists (dir / "new")) << "no folder left behind";

        std::istringstream lines (run.err);
        std::vector<std::string> said;
        for (std::string line; std::getline (lines, line);)
            said.push_back (line);
        ASSERT_EQ (said.size(), album ? 1u : 2u) << run.err;
        for (const auto& line : said)
            EXPECT_NE (line.find (album ? "korvel-render: album: target -14.0 LUFS (+/-0.10 LU) not reachable"
                                        : ".wav: target -14.0 LUFS (+/-0.10 LU) not reachable"), std::string::npos) << run.err;
    }

    // A folder that was there before stays, empty or not.
    fs::create_directory (dir.path / "kept");
    EXPECT_EQ (runTool ({ dir / "a.wav", dir / "b.wav", "-o", dir / "kept/", "--for", "streaming", "-q" }).exitStatus, 3);
    EXPECT_TRUE (fs::is_directory (dir.path / "kept"));
}

// An album: one setting for every track; the album's loudness (all tracks gated together) on
// target, every track under the ceiling, and the tracks as loud relative to one another as with
// that setting rendered by hand, track by track.
TEST (DeliveryCli, AnAlbumSharesOneSettingAndMeetsTheGoalTogether)
{
    ScratchFolder dir;
    writeAudio (dir / "1-bright.wav", brightMaterial (2.5), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeAudio (dir / "2-quiet.wav", pinkNoise (2, 2.5, -32.0, 48000, 3), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    writeAudio (dir / "3-mono.wav", pinkNoise (1, 3.0, -24.0, 44100, 5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::vector<std::string> names { "1-bright.wav", "2-quiet.wav", "3-mono.wav" };

    auto args = std::vector<std::string> { "-o", dir / "album/", "--album", "--for", "streaming", "--target-lufs", "-15",
                                           "--save-preset", dir / "album/album.vstpreset", "--json", "-q" };
    for (const auto& n : names)
        args.insert (args.begin(), dir / n);
    const auto run = runTool (args);
    ASSERT_EQ (run.exitStatus, 0) << run.err;

    std::vector<std::string> outputs;
    for (const auto& n : names)
        outputs.push_back (dir / ("album/" + n));
    EXPECT_NEAR (fileLoudness (outputs, &LoudnessFigures::integratedLufs), -15.0, 0.1) << "--target-lufs after --for wins";
    EXPECT_NEAR (jsonNumbers (run.out, "integratedLufs").back(), fileLoudness (outputs, &LoudnessFigures::integratedLufs), 0.01)
        << "the album line";
    EXPECT_TRUE (fs::exists (dir / "album/album.vstpreset")) << "one preset for the album";

    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE (names[i]);
        EXPECT_EQ (settingValue (run.out, "dbMaximize", i), settingValue (run.out, "dbMaximize", 0)) << "one setting";
        EXPECT_EQ (settingValue (run.out, "dbOutput", i), settingValue (run.out, "dbOutput", 0));
        EXPECT_LE (fileLoudness ({ outputs[i] }, &LoudnessFigures::truePeakDb), -1.0);
        EXPECT_LE (ffmpegMeasure (outputs[i]).truePeakDb, -1.0 + 0.1);

        const auto byHand = runTool ({ dir / names[i], "-o", dir / ("hand-" + names[i]), "-q",
                                       "--param", "dbMaximize=" + settingValue (run.out, "dbMaximize"),
                                       "--param", "dbOutput=" + settingValue (run.out, "dbOutput") });
        ASSERT_EQ (byHand.exitStatus, 0);
        const double difference = fileLoudness ({ outputs[i] }, &LoudnessFigures::integratedLufs)
                                - fileLoudness ({ outputs[0] }, &LoudnessFigures::integratedLufs);
        const double differenceByHand = fileLoudness ({ dir / ("hand-" + names[i]) }, &LoudnessFigures::integratedLufs)
                                      - fileLoudness ({ dir / ("hand-" + names[0]) }, &LoudnessFigures::integratedLufs);
        EXPECT_NEAR (difference, differenceByHand, 1e-6);
    }
}

// Without --album each file is searched on its own, and several files with --save-preset fill a
// folder with one preset per input, named after it.
TEST (DeliveryCli, SeveralFilesGetAPresetEachInAFolder)
{
    ScratchFolder dir;
    writeAudio (dir / "a.wav", brightMaterial (2.0));
    writeAudio (dir / "b.wav", pinkNoise (2, 2.0, -30.0));
    const auto run = runTool ({ dir / "a.wav", dir / "b.wav", "-o", dir / "out", "--for", "streaming",
                                "--save-preset", dir / "presets", "--json", "-q" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_TRUE (fs::exists (dir / "presets/a.vstpreset"));
    EXPECT_TRUE (fs::exists (dir / "presets/b.vstpreset"));
    EXPECT_NE (settingValue (run.out, "dbMaximize", 0), settingValue (run.out, "dbMaximize", 1)) << "each file its own search";
    for (const char* name : { "out/a.wav", "out/b.wav" })
        EXPECT_NEAR (fileLoudness ({ dir / name }, &LoudnessFigures::integratedLufs), -14.0, 0.1) << name;
}

// The step a target under a ceiling chooses is defined, whatever path the search took: the least
// Maximize on the 0.001 grid whose render at Output 0 dB meets PLR <= C - L and a loudness of at
// least L, Korvel's true peak measuring. A scan of every step from 0 finds the same one, for goals
// where the loudness is the last condition met and where the ratio is.
TEST (DeliveryChoice, TheStepChosenIsTheLeastByAScanOfEveryStep)
{
    ScratchFolder dir;
    // Bright material peaking just under full scale, so that limiting starts at once; mono at
    // 22.05 kHz, to keep the scan quick.
    auto input = pinkNoise (1, 0.45, -20.0, 22050);
    const auto tone = sine (1, 0.45, 0.25, 22050 / 4.0, 22050, 0.7853981633974483);
    float highest = 0.0f;
    for (size_t i = 0; i < input.samples.size(); ++i)
        highest = std::max (highest, std::abs (input.samples[i] += tone.samples[i]));
    for (auto& v : input.samples)
        v *= 0.9f / highest;
    writeAudio (dir / "in.wav", input);
    AudioFileReader reader;
    ASSERT_FALSE (reader.open (dir / "in.wav").failed());

    // Each step at Output 0 dB is rendered once, for the scan and the searches alike.
    ProcessorSettings settings;
    std::map<int, ProgrammeLevel> rendered;
    const auto measure = [&] (int maximizeStep, std::optional<int> outputStep, bool truePeak)
    {
        EXPECT_TRUE (truePeak && outputStep == gridSteps) << "a target under a ceiling measures at Output 0 dB";
        if (const auto found = rendered.find (maximizeStep); found != rendered.end())
            return found->second;
        auto processor = makeProcessor (settings, 1, 22050.0, maximizeValue (maximizeStep), gridValue (gridSteps));
        LoudnessMeter meter (1, 22050.0);
        EXPECT_FALSE (renderPass (reader, *processor, 512, { nullptr, &meter, nullptr, nullptr, nullptr }).failed());
        const auto f = meter.figures();
        return rendered[maximizeStep] = ProgrammeLevel { f.integratedLufs, f.truePeakDb };
    };

    // Goals that take some limiting: louder than the file at Maximize 0 dB by so many LU, with so
    // many dB less peak-to-loudness ratio than it has there.
    const auto atZero = measure (0, gridSteps, true);
    enum class Last { loudness, ratio, either };
    struct Goal { const char* name; double louderLu, lowerPlrDb; Last last; };
    for (const auto& g : { Goal { "loudness last", 2.0, 0.5, Last::loudness }, Goal { "ratio last", 0.5, 1.5, Last::ratio },
                           Goal { "both near", 1.0, 1.0, Last::either } })
    {
        SCOPED_TRACE (g.name);
        const double target = atZero.lufs + g.louderLu, ceiling = target + (atZero.truePeakDb - atZero.lufs) - g.lowerPlrDb;
        const auto loudEnough = [&] (int step) { return measure (step, gridSteps, true).lufs >= target; };
        const auto lowEnough = [&] (int step) { const auto l = measure (step, gridSteps, true); return l.truePeakDb - l.lufs <= ceiling - target; };

        const auto choice = chooseDelivery ({ LoudnessTarget { target, 0.1 }, ceiling, false }, measure, defaults(), atZero.lufs, 0.0);
        ASSERT_TRUE (choice.met) << choice.error;
        ASSERT_TRUE (choice.maximizeStep.has_value());

        int least = -1;
        for (int step = 0; step <= maximizeSteps && least < 0; ++step)
            if (loudEnough (step) && lowEnough (step))
                least = step;
        EXPECT_EQ (*choice.maximizeStep, least);
        ASSERT_GT (least, 0);
        if (g.last == Last::loudness)
        {
            EXPECT_FALSE (loudEnough (least - 1)) << "the loudness is what the step below misses";
        }
        if (g.last == Last::ratio)
        {
            EXPECT_FALSE (lowEnough (least - 1)) << "the ratio is what the step below misses";
        }
        EXPECT_LE (choice.renders, 6) << "a few renders, against the scan's " << least;
    }
}

// A delivery writes its file from the search render it chose, replayed at the Output it chose:
// no render after the search, and byte for byte the file a plain render at those settings
// writes, with the same figures for the report (the input's taken during the search). Integer
// formats with and without dither and float, mono and stereo, a ceiling alone, an album.
TEST (DeliveryWrite, TheChosenSearchRenderIsWrittenAsAPlainRenderAtItsSettingsWould)
{
    const DeliveryGoal underCeiling { LoudnessTarget { -10.0, 0.1 }, -1.0, false };
    struct Case { const char* name; int channels; Encoding encoding; bool dither; DeliveryGoal goal; int files; float maximize; };
    const Case cases[] = {
        { "stereo 24-bit", 2, Encoding::pcm24, true, underCeiling, 1, 0.0f },
        { "mono 16-bit", 1, Encoding::pcm16, true, underCeiling, 1, 0.0f },
        { "stereo float", 2, Encoding::float32, true, underCeiling, 1, 0.0f },
        { "ceiling alone, 16-bit undithered", 2, Encoding::pcm16, false, { {}, -12.0, false }, 1, 0.0f },
        { "ceiling alone at a Maximize given", 2, Encoding::pcm24, true, { {}, -6.0, false }, 1, 0.3137f },
        { "album of two", 2, Encoding::pcm24, true, underCeiling, 2, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder dir;
        Programme delivered { {}, c.files > 1, {} };
        for (int f = 0; f < c.files; ++f)
        {
            auto input = pinkNoise (c.channels, 1.5, f == 0 ? -20.0 : -24.0, 48000, 7u + (unsigned) f);
            const auto name = std::to_string (f);
            writeAudio (dir / (name + ".wav"), input, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
            delivered.files.push_back ({ dir / (name + ".wav"), dir / (name + "-delivered.wav"), std::nullopt, c.encoding, c.dither, {} });
        }

        std::deque<FileProgress> progress (2);
        const ProcessorSettings given { {}, { { korvel::params::maximize, c.maximize } }, 512 };
        const auto result = renderProgramme (delivered, c.goal, given, { &progress[0], &progress[1] }, 2);
        ASSERT_EQ (result.files.size(), (size_t) c.files);
        ASSERT_EQ (result.files[0].status, exitOk) << result.files[0].error;
        EXPECT_GE (result.searchRenders, 1);
        EXPECT_EQ (result.finalRenders, 0) << "written from the search render it chose";

        for (int f = 0; f < c.files; ++f)
        {
            const auto& got = result.files[(size_t) f];
            const float maximize = got.parameters[korvel::params::maximize], output = got.parameters[korvel::params::output];
            EXPECT_LT (output, 1.0f) << "Output came down from 0 dB, so the replay scaled the kept render";

            Programme plain { { delivered.files[(size_t) f] }, false, {} };
            plain.files[0].output = dir / (std::to_string (f) + "-plain.wav");
            const ProcessorSettings at { {}, { { korvel::params::maximize, maximize }, { korvel::params::output, output } }, 512 };
            FileProgress plainProgress;
            const auto want = renderProgramme (plain, {}, at, { &plainProgress }, 2);
            ASSERT_EQ (want.files[0].status, exitOk) << want.files[0].error;
            EXPECT_EQ (want.finalRenders, 1);
            EXPECT_EQ (want.files[0].parameters, got.parameters);

            // A float WAV's header holds the time it was written; its samples and size must agree.
            if (c.encoding == Encoding::float32)
            {
                EXPECT_EQ (readAudio (plain.files[0].output).samples, readAudio (delivered.files[(size_t) f].output).samples);
                EXPECT_EQ (fs::file_size (plain.files[0].output), fs::file_size (delivered.files[(size_t) f].output));
            }
            else
            {
                EXPECT_EQ (readText (plain.files[0].output), readText (delivered.files[(size_t) f].output)) << "file " << f;
            }
            for (const auto figure : { &LoudnessFigures::samplePeakDb, &LoudnessFigures::truePeakDb, &LoudnessFigures::integratedLufs,
                                       &LoudnessFigures::rangeLu, &LoudnessFigures::bs1770TruePeakDb })
            {
                EXPECT_EQ (got.before.*figure, want.files[0].before.*figure);
                EXPECT_EQ (got.after.*figure, want.files[0].after.*figure);
            }
            EXPECT_EQ (got.maxGainReductionDb, want.files[0].maxGainReductionDb);
            EXPECT_EQ (got.clippedSamples, want.files[0].clippedSamples);
        }
    }
}
