// korvel-render against the plug-in as a DAW runs it: the VST3 test host loads the built bundle
// and processes the same file with the same settings; the two must agree sample for sample.

#include "support/FilesAndPrograms.h"

#include <gtest/gtest.h>

using namespace korvel::testing;

TEST (RenderVsHost, OutputEqualsTheBundleInAHostSampleForSample)
{
    ScratchFolder dir;
    struct Case { int channels; std::vector<std::string> renderFlags; std::vector<std::string> hostParams; };
    const Case cases[] = {
        { 2, { "--maximize", "12dB", "--release", "250ms", "--softclip", "25%" },
             { "dbMaximize=0.6", "dbRelease=0.107", "dbSoftclip=0.25" } },
        { 2, { "--maximize", "8dB", "--ms", "--safe", "--output", "-1dB" },
             { "dbMaximize=0.4", "dbChannel_mode=1", "dbSafe_mode=1", "dbOutput=0.95" } },
        { 1, { "--maximize", "15dB", "--link", "0%" }, { "dbMaximize=0.75", "dbCH_link=0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.renderFlags[1]);
        writeAudio (dir / "in.wav", pinkNoise (c.channels, 2.7, -16.0));

        auto render = std::vector<std::string> { dir / "in.wav", "-o", dir / "render.wav", "--bits", "32f", "-q" };
        render.insert (render.end(), c.renderFlags.begin(), c.renderFlags.end());
        const auto rendered = runTool (render);
        ASSERT_EQ (rendered.exitStatus, 0) << rendered.err;

        std::vector<std::string> hostArgs { KORVEL_VST3_HOST_EXE, "--process", dir / "in.wav", dir / "host.wav", "--block", "512" };
        for (const auto& p : c.hostParams)
            hostArgs.insert (hostArgs.end(), { "--param", p });
        std::string command;
        for (const auto& a : hostArgs)
            command += "'" + a + "' ";
        ASSERT_EQ (std::system ((command + "> /dev/null 2>&1").c_str()), 0) << command;

        const auto fromRenderer = readAudio (dir / "render.wav");
        const auto fromHost = readAudio (dir / "host.wav");
        ASSERT_EQ (fromHost.frames(), fromRenderer.frames());
        ASSERT_EQ (fromHost.channels, c.channels);

        size_t differences = 0;
        for (size_t i = 0; i < fromHost.samples.size(); ++i)
            differences += fromHost.samples[i] != fromRenderer.samples[i];
        EXPECT_EQ (differences, 0u);
    }
}

// The preset saved with a delivered master loads into the bundle as a host loads one, through
// the framework's preset loader, which checks the class ID; the host's output then equals the
// float render. A preset with another class ID is refused, so the ID written is the plug-in's.
TEST (RenderVsHost, ASavedPresetLoadedInAHostGivesTheSameSamples)
{
    ScratchFolder dir;
    writeAudio (dir / "in.wav", pinkNoise (2, 2.5, -22.0));

    const auto rendered = runTool ({ dir / "in.wav", "-o", dir / "render.wav", "--bits", "32f", "--target-lufs", "-11",
                                     "--ceiling-dbtp", "-1.5", "--release", "300ms", "--ms", "--save-preset", dir / "master.vstpreset", "-q" });
    ASSERT_EQ (rendered.exitStatus, 0) << rendered.err;

    const auto host = [&] (const std::string& preset)
    {
        return runProgram ({ KORVEL_VST3_HOST_EXE, "--process", dir / "in.wav", dir / "host.wav", "--block", "512", "--preset", preset });
    };
    const auto loaded = host (dir / "master.vstpreset");
    ASSERT_EQ (loaded.exitStatus, 0) << loaded.err;

    const auto fromRenderer = readAudio (dir / "render.wav");
    const auto fromHost = readAudio (dir / "host.wav");
    ASSERT_EQ (fromHost.frames(), fromRenderer.frames());
    size_t differences = 0;
    for (size_t i = 0; i < fromHost.samples.size(); ++i)
        differences += fromHost.samples[i] != fromRenderer.samples[i];
    EXPECT_EQ (differences, 0u);

    auto bytes = readText (dir / "master.vstpreset");
    bytes[8] = bytes[8] == 'A' ? 'B' : 'A';   // the class ID's first digit
    std::ofstream (dir / "other.vstpreset", std::ios::binary) << bytes;
    const auto refused = host (dir / "other.vstpreset");
    EXPECT_NE (refused.exitStatus, 0);
    EXPECT_NE (refused.err.find ("did not take the preset"), std::string::npos) << refused.err;
}
