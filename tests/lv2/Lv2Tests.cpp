// Korvel.lv2 as LV2 hosts see it: lilv's own tools find it and list its ports; korvel-lv2-host,
// built on lilv alone, renders files through it, and its output must equal the VST3's in the
// VST3 test host and korvel-render's, sample for sample. Its saved state carries the same
// state block as the VST3, so presets and projects move between the formats.

#include "Parameters.h"
#include "support/FilesAndPrograms.h"
#include "support/PixelDetail.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <regex>

using namespace korvel::testing;

namespace
{
    // Runs one of the LV2 tools with LV2_PATH set to the build's LV2 folder alone.
    ToolRun runLv2 (std::vector<std::string> argv)
    {
        ::setenv ("LV2_PATH", KORVEL_LV2_DIR, 1);
        return runProgram (argv);
    }

    std::vector<std::string> lv2HostProcess (const std::string& in, const std::string& out,
                                             const std::vector<std::string>& params, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args { KORVEL_LV2_HOST_EXE, KORVEL_LV2_URI, "--process", in, out, "--block", "256" };
        for (const auto& p : params)
            args.insert (args.end(), { "--param", p });
        args.insert (args.end(), extra.begin(), extra.end());
        return args;
    }

    ToolRun vst3HostProcess (const std::string& in, const std::string& out, const std::vector<std::string>& params)
    {
        std::vector<std::string> args { KORVEL_VST3_HOST_EXE, "--process", in, out, "--block", "512" };
        for (const auto& p : params)
            args.insert (args.end(), { "--param", p });
        return runProgram (args);
    }

    size_t differingSamples (const Audio& a, const Audio& b)
    {
        EXPECT_EQ (a.channels, b.channels);
        EXPECT_EQ (a.samples.size(), b.samples.size());
        size_t n = 0;
        for (size_t i = 0; i < std::min (a.samples.size(), b.samples.size()); ++i)
            n += a.samples[i] != b.samples[i];
        return n;
    }

    size_t count (const std::string& text, const std::regex& pattern)
    {
        return (size_t) std::distance (std::sregex_iterator (text.begin(), text.end(), pattern), std::sregex_iterator());
    }

    // The plug-in's state block as the VST3 saves it, for parameters given as ID=normalised.
    juce::MemoryBlock vst3StateFor (const std::vector<std::string>& params)
    {
        korvel::testing::ProcessorHarness harness;
        for (const auto& p : params)
        {
            const auto id = p.substr (0, p.find ('='));
            const auto value = std::stof (p.substr (p.find ('=') + 1));
            for (int i = 0; i < korvel::params::count; ++i)
                if (korvel::params::all[(size_t) i].id == id)
                    harness.set (i, value);
        }
        juce::MemoryBlock block;
        harness.processor->getStateInformation (block);
        return block;
    }

    // A binary PPM picture ("P6", 8 bits a channel), as korvel-lv2-host writes a window.
    juce::Image readPpm (const std::string& path)
    {
        std::FILE* f = std::fopen (path.c_str(), "rb");
        if (f == nullptr)
            return {};
        int width = 0, height = 0, maximum = 0;
        juce::Image image;
        if (std::fscanf (f, "P6 %d %d %d", &width, &height, &maximum) == 3 && std::fgetc (f) != EOF
            && width > 0 && height > 0 && maximum == 255)
        {
            image = juce::Image (juce::Image::RGB, width, height, false);
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    unsigned char rgb[3] {};
                    if (std::fread (rgb, 1, 3, f) != 3)
                        return {};
                    pixels.setPixelColour (x, y, juce::Colour (rgb[0], rgb[1], rgb[2]));
                }
        }
        std::fclose (f);
        return image;
    }

    // The state string an LV2 state file holds: the framework's text form of the state block.
    std::string stateStringIn (const std::string& stateTtl)
    {
        std::smatch m;
        const auto text = readText (stateTtl);
        const std::regex pattern (R"(<)" + std::string (KORVEL_LV2_URI) + R"re(:StateString>\s+"([^"]*)")re");
        return std::regex_search (text, m, pattern) ? m[1].str() : std::string();
    }
}

TEST (Lv2Bundle, LilvToolsListThePluginWithStereoAudioAndTheEditor)
{
    const auto listed = runLv2 ({ "/usr/bin/lv2ls" });
    ASSERT_EQ (listed.exitStatus, 0) << listed.err;
    EXPECT_EQ (listed.out, std::string (KORVEL_LV2_URI) + "\n");

    const auto info = runLv2 ({ "/usr/bin/lv2info", KORVEL_LV2_URI });
    ASSERT_EQ (info.exitStatus, 0) << info.err;
    EXPECT_NE (info.out.find ("Name:              Korvel\n"), std::string::npos) << info.out;
    EXPECT_NE (info.out.find ("Has latency:       yes"), std::string::npos) << info.out;
    EXPECT_NE (info.out.find ("http://lv2plug.in/ns/extensions/ui#X11UI"), std::string::npos) << info.out;
    // lv2info lists a port's types in no fixed order.
    const auto ports = [&] (const char* direction)
    {
        const std::string a = "http://lv2plug.in/ns/lv2core#AudioPort", d = std::string ("http://lv2plug.in/ns/lv2core#") + direction;
        const std::regex either ("Type:\\s+(" + a + "\\n\\s+" + d + "|" + d + "\\n\\s+" + a + ")\\n");
        return count (info.out, either);
    };
    EXPECT_EQ (ports ("InputPort"), 2u) << info.out;
    EXPECT_EQ (ports ("OutputPort"), 2u) << info.out;
}

TEST (Lv2Bundle, DeclaresTheElevenParametersWithNamesRangesAndDefaults)
{
    const auto described = runLv2 ({ KORVEL_LV2_HOST_EXE, KORVEL_LV2_URI, "--describe" });
    ASSERT_EQ (described.exitStatus, 0) << described.err;

    const std::regex line (R"(param (\S+) label=(.*) min=(\S+) max=(\S+) default=(\S+))");
    std::map<std::string, std::smatch> found;
    std::istringstream lines (described.out);
    std::vector<std::string> kept;
    for (std::string l; std::getline (lines, l);)
        kept.push_back (l);
    for (const auto& l : kept)
    {
        std::smatch m;
        if (std::regex_match (l, m, line))
            found[m[1].str()] = m;
    }

    ASSERT_EQ (found.size(), (size_t) korvel::params::count) << described.out;
    for (const auto& declared : korvel::params::all)
    {
        const auto uri = std::string (KORVEL_LV2_URI) + ":" + std::string (declared.id);
        SCOPED_TRACE (uri);
        ASSERT_EQ (found.count (uri), 1u);
        const auto& m = found[uri];
        EXPECT_EQ (m[2].str(), declared.name);
        EXPECT_EQ (std::stof (m[3].str()), 0.0f);
        EXPECT_EQ (std::stof (m[4].str()), 1.0f);
        EXPECT_NEAR (std::stof (m[5].str()), declared.defaultValue, 1e-6f);
    }
}

TEST (Lv2Render, OutputEqualsTheVst3AndTheRendererSampleForSample)
{
    ScratchFolder dir;
    struct Case { const char* name; int channels; std::vector<std::string> renderFlags; std::vector<std::string> params; };
    // A mono file goes into both of the plug-in's inputs, as LV2 hosts feed a mono track to a
    // stereo plug-in; its first output must then equal the VST3 on a mono track.
    const Case cases[] = {
        { "defaults", 2, {}, {} },
        { "loud, short release, soft clip", 2, { "--maximize", "12dB", "--release", "250ms", "--softclip", "25%" },
          { "dbMaximize=0.6", "dbRelease=0.107", "dbSoftclip=0.25" } },
        { "mid/side, safe, output trimmed", 2, { "--maximize", "8dB", "--ms", "--safe", "--output", "-1dB" },
          { "dbMaximize=0.4", "dbChannel_mode=1", "dbSafe_mode=1", "dbOutput=0.95" } },
        { "mono, unlinked", 1, { "--maximize", "15dB", "--link", "0%" }, { "dbMaximize=0.75", "dbCH_link=0" } },
        { "mono, mid/side", 1, { "--maximize", "8dB", "--ms" }, { "dbMaximize=0.4", "dbChannel_mode=1" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeAudio (dir / "in.wav", pinkNoise (c.channels, 2.3, -16.0));
        const auto lv2 = runLv2 (lv2HostProcess (dir / "in.wav", dir / "lv2.wav", c.params));
        ASSERT_EQ (lv2.exitStatus, 0) << lv2.err;
        EXPECT_EQ (lv2.out, "latency 0\nchannels 2\n");

        const auto vst3 = vst3HostProcess (dir / "in.wav", dir / "vst3.wav", c.params);
        ASSERT_EQ (vst3.exitStatus, 0) << vst3.err;

        auto render = std::vector<std::string> { dir / "in.wav", "-o", dir / "render.wav", "--bits", "32f", "-q" };
        render.insert (render.end(), c.renderFlags.begin(), c.renderFlags.end());
        const auto rendered = runTool (render);
        ASSERT_EQ (rendered.exitStatus, 0) << rendered.err;

        const auto fromLv2 = readAudio (dir / "lv2.wav");
        EXPECT_EQ (differingSamples (fromLv2, readAudio (dir / "vst3.wav")), 0u);
        EXPECT_EQ (differingSamples (fromLv2, readAudio (dir / "render.wav")), 0u);
        EXPECT_NE (differingSamples (fromLv2, readAudio (dir / "in.wav")), 0u);
    }
}

// Hosts announce their largest block in more ways than the framework's wrapper reads (Audacity
// writes an atom:Int 8 bytes long; some give none): the plug-in starts, and sounds the same,
// whichever way the host announces it.
TEST (Lv2Render, StartsAndSoundsTheSameHoweverTheHostAnnouncesItsBlockLength)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", pinkNoise (2, 1.0, -16.0));
    const std::vector<std::string> params { "dbMaximize=0.3" };
    const auto reference = runLv2 (lv2HostProcess (dir / "in.wav", dir / "reference.wav", params));
    ASSERT_EQ (reference.exitStatus, 0) << reference.err;

    for (const char* announcement : { "int:8", "long:8", "long:4", "float:4", "double:8", "none" })
    {
        SCOPED_TRACE (announcement);
        const auto run = runLv2 (lv2HostProcess (dir / "in.wav", dir / "out.wav", params, { "--block-option", announcement }));
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        EXPECT_EQ (differingSamples (readAudio (dir / "out.wav"), readAudio (dir / "reference.wav")), 0u);
    }
}

TEST (Lv2State, TheSavedStateHoldsTheVst3StateBlock)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", pinkNoise (2, 0.2, -20.0));
    const std::vector<std::string> params { "dbMaximize=0.45", "dbMonitor=1", "dbCH_link=0.25", "dbInput=0.9" };

    const auto saved = runLv2 (lv2HostProcess (dir / "in.wav", dir / "out.wav", params, { "--save-state", dir / "preset" }));
    ASSERT_EQ (saved.exitStatus, 0) << saved.err;

    const auto text = stateStringIn (dir / "preset/state.ttl");
    ASSERT_FALSE (text.empty()) << readText (dir / "preset/state.ttl");
    juce::MemoryBlock fromLv2;
    ASSERT_TRUE (fromLv2.fromBase64Encoding (text));

    EXPECT_EQ (fromLv2, vst3StateFor (params));
    EXPECT_NE (fromLv2, vst3StateFor ({}));
}

TEST (Lv2State, AVst3StateBlockRestoredInTheLv2SoundsAsInTheVst3)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", pinkNoise (2, 1.5, -14.0));
    const std::vector<std::string> params { "dbMaximize=0.7", "dbRelease=0.9", "dbSoftknee=0.6", "dbChannel_mode=1" };

    // An LV2 preset of the defaults, whose state string is then replaced by the VST3's block.
    const auto saved = runLv2 (lv2HostProcess (dir / "in.wav", dir / "out.wav", {}, { "--save-state", dir / "preset" }));
    ASSERT_EQ (saved.exitStatus, 0) << saved.err;
    auto preset = readText (dir / "preset/state.ttl");
    const auto defaults = stateStringIn (dir / "preset/state.ttl");
    ASSERT_FALSE (defaults.empty());
    preset.replace (preset.find (defaults), defaults.size(), vst3StateFor (params).toBase64Encoding().toStdString());
    std::ofstream (dir / "preset/state.ttl") << preset;

    const auto restored = runLv2 (lv2HostProcess (dir / "in.wav", dir / "lv2.wav", {}, { "--load-state", dir / "preset/state.ttl" }));
    ASSERT_EQ (restored.exitStatus, 0) << restored.err;
    const auto vst3 = vst3HostProcess (dir / "in.wav", dir / "vst3.wav", params);
    ASSERT_EQ (vst3.exitStatus, 0) << vst3.err;

    EXPECT_EQ (differingSamples (readAudio (dir / "lv2.wav"), readAudio (dir / "vst3.wav")), 0u);
    EXPECT_NE (differingSamples (readAudio (dir / "lv2.wav"), readAudio (dir / "out.wav")), 0u);
}

// A host passing the display's scale as the ui:scaleFactor option: at 2 the editor asks for a
// window of twice the face's size and fills it from the 2x pictures, not with doubled pixels
// (99 % of the 2 x 2 blocks of a doubled face are uniform).
TEST (Lv2Editor, AtAScaleFactorOfTwoTheWindowIsTwiceTheFaceWithRealDetail)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (the test script runs under Xvfb)";

    ScratchFolder dir;
    const auto run = runLv2 ({ KORVEL_LV2_HOST_EXE, KORVEL_LV2_URI, "--editor", "2", dir / "editor.ppm" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    EXPECT_NE (run.out.find ("editor 1920 1024"), std::string::npos) << run.out;

    const auto shot = readPpm (dir / "editor.ppm");
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (shot.getWidth(), 1920);
    EXPECT_EQ (shot.getHeight(), 1024);
    EXPECT_GE (korvel::testing::nonUniformBlockShare (shot), 0.25);
}
