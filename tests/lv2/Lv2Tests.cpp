// Korvel.lv2 as LV2 hosts see it: lilv's own tools find it and list its ports; korvel-lv2-host,
// built on lilv alone, renders files through it, and its output must equal the VST3's in the
// VST3 test host and korvel-render's, sample for sample. Its saved state carries the same
// state block as the VST3, so presets and projects move between the formats. The bundle's second
// plug-in, Korvel Host Controls, is set through control ports alone, by korvel-lv2-host and by
// lilv's lv2apply, and must sound and save as the first at the same settings.

#include "Parameters.h"
#include "lv2entry/PortsIdentity.h"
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

    // korvel-lv2-host processing a file through one of the bundle's plug-ins, each setting given
    // after its flag.
    std::vector<std::string> lv2HostRun (const char* uri, const char* flag, const std::string& in, const std::string& out,
                                         const std::vector<std::string>& settings, const std::vector<std::string>& extra)
    {
        std::vector<std::string> args { KORVEL_LV2_HOST_EXE, uri, "--process", in, out, "--block", "256" };
        for (const auto& s : settings)
            args.insert (args.end(), { flag, s });
        args.insert (args.end(), extra.begin(), extra.end());
        return args;
    }

    // Through the first plug-in, its parameters given as ID=normalised[@BLOCK].
    std::vector<std::string> lv2HostProcess (const std::string& in, const std::string& out,
                                             const std::vector<std::string>& params, const std::vector<std::string>& extra = {})
    {
        return lv2HostRun (KORVEL_LV2_URI, "--param", in, out, params, extra);
    }

    // Through the control-port plug-in, its controls given as SYMBOL=VALUE[@BLOCK].
    std::vector<std::string> lv2HostControls (const std::string& in, const std::string& out,
                                              const std::vector<std::string>& controls, const std::vector<std::string>& extra = {})
    {
        return lv2HostRun (KORVEL_LV2_PORTS_URI, "--control", in, out, controls, extra);
    }

    ToolRun render (const std::string& in, const std::string& out, const std::vector<std::string>& flags)
    {
        auto args = std::vector<std::string> { in, "-o", out, "--bits", "32f", "-q" };
        args.insert (args.end(), flags.begin(), flags.end());
        return runTool (args);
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
    EXPECT_EQ (listed.out, std::string (KORVEL_LV2_URI) + "\n" KORVEL_LV2_PORTS_URI "\n");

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

        const auto rendered = render (dir / "in.wav", dir / "render.wav", c.renderFlags);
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

// Korvel Host Controls as lilv lists it: its name, the stereo audio ports, and one control input
// per parameter, in the table's order, with the table's name and its range and default in the
// parameter's unit; switches are toggles. It declares no patch parameter (no host sees a setting
// twice) and no enable port of the host's beside dbEnable.
TEST (Lv2ControlPorts, DeclaresAControlPerParameterWithItsNameRangeDefaultAndUnit)
{
    const auto info = runLv2 ({ "/usr/bin/lv2info", KORVEL_LV2_PORTS_URI });
    ASSERT_EQ (info.exitStatus, 0) << info.err;
    EXPECT_NE (info.out.find ("Name:              " KORVEL_LV2_PORTS_NAME "\n"), std::string::npos) << info.out;
    EXPECT_EQ (info.out.find ("X11UI"), std::string::npos) << info.out;

    const auto described = runLv2 ({ KORVEL_LV2_HOST_EXE, KORVEL_LV2_PORTS_URI, "--describe" });
    ASSERT_EQ (described.exitStatus, 0) << described.err;
    EXPECT_EQ (described.out.find ("\nparam "), std::string::npos) << described.out;
    for (const char* port : { "port 0 in audio audio_in_1", "port 1 in audio audio_in_2", "port 2 out audio audio_out_1",
                              "port 3 out audio audio_out_2", "port 4 out control latency" })
        EXPECT_NE (described.out.find (std::string (port) + "\n"), std::string::npos) << port;

    const std::string db = "http://lv2plug.in/ns/extensions/units#db", ms = "http://lv2plug.in/ns/extensions/units#ms",
                      percent = "http://lv2plug.in/ns/extensions/units#pc";
    struct Expected { const char* symbol; const char* name; double min, max, def; std::string unit; bool toggled; };
    const Expected expected[] = {
        { "dbEnable", "Enable", 0, 1, 1, "", true },
        { "dbChannel_mode", "Channel Mode", 0, 1, 0, "", true },
        { "dbSafe_mode", "Safe Mode", 0, 1, 0, "", true },
        { "dbMonitor", "Monitor", 0, 1, 0, "", true },
        { "dbMaximize", "Maximize", 0, 20, 0, db, false },
        { "dbRelease", "Release", 100, 1500, 800, ms, false },
        { "dbSoftknee", "Softknee", 0, 100, 20, percent, false },
        { "dbCH_link", "CH Link", 0, 100, 70, percent, false },
        { "dbSoftclip", "Softclip", 0, 100, 10, percent, false },
        { "dbInput", "Input", -20, 0, 0, db, false },
        { "dbOutput", "Output", -20, 0, -0.1, db, false },
    };

    const std::regex line (R"(control (\S+) name=(.*) min=(\S+) max=(\S+) default=(\S+) unit=(\S*) toggled=(\d) enable=(\d))");
    std::vector<std::smatch> controls;
    std::istringstream lines (described.out);
    std::vector<std::string> kept;
    for (std::string l; std::getline (lines, l);)
        kept.push_back (l);
    for (const auto& l : kept)
        if (std::smatch m; std::regex_match (l, m, line))
            controls.push_back (m);

    ASSERT_EQ (controls.size(), std::size (expected)) << described.out;
    ASSERT_EQ (controls.size(), (size_t) korvel::params::count);
    for (size_t i = 0; i < controls.size(); ++i)
    {
        const auto& m = controls[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.symbol);
        EXPECT_EQ (m[1].str(), korvel::params::all[i].id);
        EXPECT_EQ (m[1].str(), e.symbol);
        EXPECT_EQ (m[2].str(), e.name);
        EXPECT_DOUBLE_EQ (std::stod (m[3].str()), e.min);
        EXPECT_DOUBLE_EQ (std::stod (m[4].str()), e.max);
        EXPECT_DOUBLE_EQ (std::stod (m[5].str()), e.def);
        EXPECT_EQ (m[6].str(), e.unit);
        EXPECT_EQ (m[7].str(), e.toggled ? "1" : "0");
        EXPECT_EQ (m[8].str(), "0");
    }
}

// A control at value v in its unit sounds as korvel-render at v's 0..1 value snapped to the
// parameter's 0.001 step (the raw values below are worked out by hand), from the first block,
// stereo and mono; values between steps, off the ends of a range and at a switch's middle too.
TEST (Lv2ControlPorts, ControlSettingsSoundAsTheRendererAtTheSameSettings)
{
    ScratchFolder dir;
    struct Case { const char* name; int channels; std::vector<std::string> controls; std::vector<std::string> renderFlags; };
    const Case cases[] = {
        { "defaults", 2, {}, {} },
        { "loud, between steps", 2, { "dbMaximize=7.777", "dbRelease=400", "dbSoftclip=33.3" },
          { "--param", "dbMaximize=0.389", "--param", "dbRelease=0.214", "--param", "dbSoftclip=0.333" } },
        { "switches, trims", 2, { "dbChannel_mode=1", "dbSafe_mode=0.7", "dbMaximize=9", "dbInput=-2.5", "dbOutput=-1" },
          { "--ms", "--safe", "--maximize", "9dB", "--input", "-2.5dB", "--output", "-1dB" } },
        { "beyond the ranges", 2, { "dbMaximize=35", "dbCH_link=-10", "dbSoftknee=250" },
          { "--param", "dbMaximize=1", "--param", "dbCH_link=0", "--param", "dbSoftknee=1" } },
        { "disabled", 2, { "dbEnable=0", "dbMaximize=12" }, { "--param", "dbEnable=0", "--maximize", "12dB" } },
        { "mono, unlinked, monitor", 1, { "dbMaximize=15", "dbCH_link=0", "dbMonitor=1" },
          { "--maximize", "15dB", "--link", "0%", "--monitor" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeAudio (dir / "in.wav", pinkNoise (c.channels, 1.7, -15.0));
        const auto lv2 = runLv2 (lv2HostControls (dir / "in.wav", dir / "lv2.wav", c.controls));
        ASSERT_EQ (lv2.exitStatus, 0) << lv2.err;
        EXPECT_EQ (lv2.out, "latency 0\nchannels 2\n");
        const auto rendered = render (dir / "in.wav", dir / "render.wav", c.renderFlags);
        ASSERT_EQ (rendered.exitStatus, 0) << rendered.err;

        EXPECT_EQ (differingSamples (readAudio (dir / "lv2.wav"), readAudio (dir / "render.wav")), 0u);
    }

    // And the settings did reach the sound: a loud setting is not the defaults.
    writeAudio (dir / "in.wav", pinkNoise (2, 1.0, -15.0));
    ASSERT_EQ (runLv2 (lv2HostControls (dir / "in.wav", dir / "loud.wav", { "dbMaximize=12" })).exitStatus, 0);
    ASSERT_EQ (runLv2 (lv2HostControls (dir / "in.wav", dir / "plain.wav", {})).exitStatus, 0);
    EXPECT_NE (differingSamples (readAudio (dir / "loud.wav"), readAudio (dir / "plain.wav")), 0u);
}

// A control changed before block 20 (of 256 frames) applies from that block, as a patch:Set
// sent to the first plug-in at that block does: the same samples; before it the output is the
// unchanged one, and the block itself already differs from it.
TEST (Lv2ControlPorts, AControlChangedMidStreamTakesEffectAtThatBlock)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", pinkNoise (2, 1.0, -15.0));
    constexpr size_t block = 256, changedAt = 20;

    const auto changed = runLv2 (lv2HostControls (dir / "in.wav", dir / "ports.wav", { "dbMaximize=3", "dbMaximize=12@20", "dbRelease=300@20" }));
    ASSERT_EQ (changed.exitStatus, 0) << changed.err;
    const auto patched = runLv2 (lv2HostProcess (dir / "in.wav", dir / "patch.wav", { "dbMaximize=0.15", "dbMaximize=0.6@20", "dbRelease=0.143@20" }));
    ASSERT_EQ (patched.exitStatus, 0) << patched.err;
    const auto unchanged = runLv2 (lv2HostControls (dir / "in.wav", dir / "unchanged.wav", { "dbMaximize=3" }));
    ASSERT_EQ (unchanged.exitStatus, 0) << unchanged.err;

    const auto ports = readAudio (dir / "ports.wav"), before = readAudio (dir / "unchanged.wav");
    EXPECT_EQ (differingSamples (ports, readAudio (dir / "patch.wav")), 0u);

    const auto firstChanged = changedAt * block * 2;
    ASSERT_GT (ports.samples.size(), firstChanged + block * 2);
    EXPECT_TRUE (std::equal (ports.samples.begin(), ports.samples.begin() + (long) firstChanged, before.samples.begin()));
    EXPECT_FALSE (std::equal (ports.samples.begin() + (long) firstChanged, ports.samples.begin() + (long) (firstChanged + block * 2),
                              before.samples.begin() + (long) firstChanged));
}

// The two plug-ins keep the same state block: saved by the control-port plug-in it is the
// VST3's at the same settings, restored in the first plug-in and saved again it is the same
// bytes, and restored back in the control-port plug-in too; each restore sounds as the
// settings. Restored, the controls (left at their defaults) do not overwrite it; a control
// changed afterwards does.
TEST (Lv2ControlPorts, StateMovesBetweenTheTwoPluginsByteForByte)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", pinkNoise (2, 0.8, -16.0));
    const std::vector<std::string> controls { "dbMaximize=9", "dbRelease=240", "dbSoftknee=60", "dbChannel_mode=1", "dbOutput=-0.6" };
    const std::vector<std::string> params { "dbMaximize=0.45", "dbRelease=0.1", "dbSoftknee=0.6", "dbChannel_mode=1", "dbOutput=0.97" };

    const auto saved = runLv2 (lv2HostControls (dir / "in.wav", dir / "ports.wav", controls, { "--save-state", dir / "a" }));
    ASSERT_EQ (saved.exitStatus, 0) << saved.err;
    const auto stateA = stateStringIn (dir / "a/state.ttl");
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (stateA)) << readText (dir / "a/state.ttl");
    EXPECT_EQ (block, vst3StateFor (params));

    const auto intoFirst = runLv2 (lv2HostProcess (dir / "in.wav", dir / "first.wav", {}, { "--load-state", dir / "a/state.ttl", "--save-state", dir / "b" }));
    ASSERT_EQ (intoFirst.exitStatus, 0) << intoFirst.err;
    EXPECT_EQ (stateStringIn (dir / "b/state.ttl"), stateA);
    EXPECT_EQ (differingSamples (readAudio (dir / "first.wav"), readAudio (dir / "ports.wav")), 0u);

    const auto back = runLv2 (lv2HostControls (dir / "in.wav", dir / "back.wav", {}, { "--load-state", dir / "b/state.ttl", "--save-state", dir / "c" }));
    ASSERT_EQ (back.exitStatus, 0) << back.err;
    EXPECT_EQ (stateStringIn (dir / "c/state.ttl"), stateA);
    EXPECT_EQ (differingSamples (readAudio (dir / "back.wav"), readAudio (dir / "ports.wav")), 0u);

    const auto changed = runLv2 (lv2HostControls (dir / "in.wav", dir / "changed.wav", { "dbMaximize=3@5" },
                                                  { "--load-state", dir / "b/state.ttl", "--save-state", dir / "d" }));
    ASSERT_EQ (changed.exitStatus, 0) << changed.err;
    auto changedParams = params;
    changedParams[0] = "dbMaximize=0.15";
    ASSERT_TRUE (block.fromBase64Encoding (stateStringIn (dir / "d/state.ttl")));
    EXPECT_EQ (block, vst3StateFor (changedParams));
}

// lilv's own lv2apply, which sets plug-ins by control symbol and instantiates them with no
// host features at all, renders a file through Korvel Host Controls as korvel-render does.
TEST (Lv2ControlPorts, Lv2applyRendersAsTheRenderer)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", pinkNoise (2, 0.5, -15.0));
    const auto applied = runLv2 ({ "/usr/bin/lv2apply", "-i", dir / "in.wav", "-o", dir / "applied.wav",
                                   "-c", "dbMaximize", "8.5", "-c", "dbSafe_mode", "1", KORVEL_LV2_PORTS_URI });
    ASSERT_EQ (applied.exitStatus, 0) << applied.err;
    const auto rendered = render (dir / "in.wav", dir / "render.wav", { "--maximize", "8.5dB", "--safe" });
    ASSERT_EQ (rendered.exitStatus, 0) << rendered.err;

    const auto out = readAudio (dir / "applied.wav");
    EXPECT_EQ (differingSamples (out, readAudio (dir / "render.wav")), 0u);
    EXPECT_NE (differingSamples (out, readAudio (dir / "in.wav")), 0u);
}
