// The app's model: a song opened and measured, played into the processor's inputs, mastered for
// a target and exported, each checked against korvel-render given the same file and settings.

#include "Delivering.h"
#include "Overview.h"
#include "DeliveryTargets.h"
#include "Player.h"
#include "PluginProcessor.h"
#include "RenderPass.h"
#include "Song.h"
#include "SongResampler.h"
#include "support/FilesAndPrograms.h"
#include "support/Pitch.h"

#include <algorithm>
#include <chrono>
#include <thread>

using namespace korvel;
using namespace korvel::testing;

namespace
{
    const render::DeliveryTarget& streaming()
    {
        return *std::find_if (render::deliveryTargets.begin(), render::deliveryTargets.end(),
                              [] (const auto& t) { return t.name == "streaming"; });
    }

    std::shared_ptr<app::Song> open (const std::string& path)
    {
        auto opened = app::openSong (path);
        EXPECT_TRUE (opened.song != nullptr) << opened.error;
        return std::move (opened.song);
    }

    // Writes a song to path and opens it as the app does.
    std::shared_ptr<app::Song> openWritten (const std::string& path, const Audio& audio, int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT)
    {
        writeAudio (path, audio, format);
        return open (path);
    }

    // Runs a job to its end (slow under the sanitizers on a busy machine: the deadline only
    // keeps a hung job from hanging the run).
    const render::FileResult& finish (app::RenderJob& job)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (10);
        while (! job.isDone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        EXPECT_TRUE (job.isDone());
        return job.result();
    }
}

// The whole path a user takes: open, Master for streaming (the face's knobs move), export with
// the face's settings. The file equals korvel-render --for streaming, and the figures shown
// equal those its report gives.
TEST (AppModel, MasterThenExportEqualsTheRenderer)
{
    ScratchFolder folder;
    const auto input = folder / "song.wav";
    const auto song = openWritten (input, pinkNoise (2, 3.0, -30.0), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_TRUE (song != nullptr);

    KorvelAudioProcessor face;
    const app::ExportFormat format;
    auto mastering = app::masteringRequest (*song, app::goalOf (streaming()), format, app::stateOf (face), folder / "scratch.wav");
    ASSERT_TRUE (mastering.request) << mastering.error;
    app::RenderJob master (*mastering.request);
    const auto& mastered = finish (master);
    ASSERT_TRUE (mastered.rendered()) << mastered.error;
    app::applyChoice (face, mastered);

    auto exporting = app::exportRequest (*song, folder / "master.wav", format, app::stateOf (face), false);
    ASSERT_TRUE (exporting.request) << exporting.error;
    app::RenderJob exportJob (*exporting.request);
    const auto& exported = finish (exportJob);
    ASSERT_TRUE (exported.rendered()) << exported.error;

    const auto run = runTool ({ "--for", "streaming", "--json", "--quiet", input, "-o", folder / "reference.wav" });
    ASSERT_EQ (run.exitStatus, 0) << run.err;
    expectSameSamples (folder / "master.wav", folder / "reference.wav");

    // The face's settings are those the renderer chose and reported.
    const auto maximizeDb = jsonNumbers (run.out, "maximizeDb");
    ASSERT_FALSE (maximizeDb.empty());
    EXPECT_NEAR (params::inUnit (params::maximize, exported.parameters[params::maximize]), maximizeDb.back(), 0.005);

    // Figures in the report's order: before, then after.
    const auto integrated = jsonNumbers (run.out, "integratedLufs");
    const auto truePeak = jsonNumbers (run.out, "truePeakDbtp");
    const auto samplePeak = jsonNumbers (run.out, "samplePeakDbfs");
    const auto range = jsonNumbers (run.out, "loudnessRangeLu");
    const auto reduction = jsonNumbers (run.out, "maxGainReductionDb");
    ASSERT_EQ (integrated.size(), 2u);
    for (const auto& [shown, reported] : { std::pair { song->figures.integratedLufs, integrated[0] }, { song->figures.truePeakDb, truePeak[0] },
                                           { song->figures.samplePeakDb, samplePeak[0] }, { song->figures.rangeLu, range[0] },
                                           { exported.after.integratedLufs, integrated[1] }, { exported.after.truePeakDb, truePeak[1] },
                                           { exported.after.samplePeakDb, samplePeak[1] }, { exported.after.rangeLu, range[1] },
                                           { exported.maxGainReductionDb, reduction[0] } })
        EXPECT_NEAR (shown, reported, 0.00005);
    EXPECT_EQ (folder.names().size(), 3u) << "song, export, reference: the master's scratch file is gone";
}

// Files a user may pick by mistake: the song is refused with a reason naming the file.
TEST (AppModel, BadFilesAreRefusedWithAReason)
{
    ScratchFolder folder;
    std::ofstream (folder / "empty.wav").close();
    std::ofstream (folder / "notes.wav") << "these are not samples, only words in a file named like audio\n";
    writeAudio (folder / "slow.wav", sine (1, 0.5, 0.5, 440.0, 8000));
    writeAudio (folder / "whole.wav", sine (2, 1.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    {
        // Cut off inside the header, as a copy that stopped early.
        std::ifstream in (folder / "whole.wav", std::ios::binary);
        std::vector<char> bytes (30);
        in.read (bytes.data(), (std::streamsize) bytes.size());
        std::ofstream (folder / "cut.wav", std::ios::binary).write (bytes.data(), (std::streamsize) bytes.size());
    }

    const struct { const char* name; const char* because; } cases[] {
        { "empty.wav", "unsupported or damaged" },
        { "notes.wav", "unsupported or damaged" },
        { "cut.wav", "unsupported or damaged" },
        { "slow.wav", "unsupported sample rate 8000 Hz" },
        { "missing.wav", "cannot open" },
    };
    for (const auto& c : cases)
    {
        const auto opened = app::openSong (folder / c.name);
        EXPECT_EQ (opened.song, nullptr) << c.name;
        EXPECT_EQ (opened.error.rfind (std::string (c.name) + ": ", 0), 0u) << opened.error;
        EXPECT_NE (opened.error.find (c.because), std::string::npos) << opened.error;
    }
}

// Cancel while the search renders: the job ends as cancelled, and neither its file nor a
// temporary one is left behind.
TEST (AppModel, CancelledMasterLeavesNoFile)
{
    ScratchFolder folder;
    const auto song = openWritten (folder / "song.wav", pinkNoise (2, 10.0, -30.0));
    ASSERT_TRUE (song != nullptr);

    KorvelAudioProcessor face;
    auto mastering = app::masteringRequest (*song, app::goalOf (streaming()), {}, app::stateOf (face), folder / "scratch.wav");
    ASSERT_TRUE (mastering.request);
    app::RenderJob job (*mastering.request);
    while (job.fractionDone() <= 0.0 && ! job.isDone())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    job.cancel();
    const auto& result = finish (job);

    EXPECT_TRUE (job.wasCancelled());
    EXPECT_FALSE (result.rendered());
    EXPECT_EQ (result.error, render::cancelledReason);
    EXPECT_EQ (folder.names(), std::vector<std::string> { "song.wav" });
}

// An export the file system refuses says why, and leaves the song as it was.
TEST (AppModel, ExportToAFolderThatCannotBeWrittenSaysWhy)
{
    ScratchFolder folder;
    std::ofstream (folder / "plain-file").close();
    const auto song = openWritten (folder / "song.wav", sine (2, 1.0, 0.25));
    ASSERT_TRUE (song != nullptr);
    KorvelAudioProcessor face;

    const struct { std::string destination; const char* because; } cases[] {
        { folder / "no-such-folder/master.wav", "No such file or directory" },
        { folder / "plain-file/master.wav", "Not a directory" },
    };
    for (const auto& c : cases)
    {
        auto exporting = app::exportRequest (*song, c.destination, {}, app::stateOf (face), false);
        ASSERT_TRUE (exporting.request);
        app::RenderJob job (*exporting.request);
        const auto& result = finish (job);
        EXPECT_FALSE (result.rendered()) << c.destination;
        EXPECT_NE (result.error.find ("cannot write in the output folder"), std::string::npos) << result.error;
        EXPECT_NE (result.error.find (c.because), std::string::npos) << result.error;
    }
    const auto names = folder.names();
    EXPECT_EQ (std::set<std::string> (names.begin(), names.end()), (std::set<std::string> { "song.wav", "plain-file" }));
}

// The song's own file is replaced only when the user said so, and then whole.
TEST (AppModel, ExportOverTheSongNeedsConsent)
{
    ScratchFolder folder;
    const auto input = folder / "song.wav";
    const auto song = openWritten (input, sine (2, 1.0, 0.25));
    ASSERT_TRUE (song != nullptr);
    KorvelAudioProcessor face;
    face.getParameters()[params::maximize]->setValueNotifyingHost (0.5f);

    const auto refused = app::exportRequest (*song, input, {}, app::stateOf (face), false);
    EXPECT_FALSE (refused.request);
    EXPECT_NE (refused.error.find ("replace the song itself"), std::string::npos) << refused.error;
    EXPECT_EQ (readAudio (input).samples, sine (2, 1.0, 0.25).samples);

    auto allowed = app::exportRequest (*song, input, {}, app::stateOf (face), true);
    ASSERT_TRUE (allowed.request);
    app::RenderJob job (*allowed.request);
    const auto& result = finish (job);
    ASSERT_TRUE (result.rendered()) << result.error;
    EXPECT_NE (readAudio (input).samples, sine (2, 1.0, 0.25).samples);
    EXPECT_EQ (folder.names(), std::vector<std::string> { "song.wav" });
}

// Mastering in monitor mode is refused as the renderer refuses it.
TEST (AppModel, MonitorModeIsNotMastered)
{
    ScratchFolder folder;
    const auto song = openWritten (folder / "song.wav", sine (2, 1.0, 0.25));
    ASSERT_TRUE (song != nullptr);
    KorvelAudioProcessor face;
    face.getParameters()[params::monitor]->setValueNotifyingHost (1.0f);
    const auto refused = app::masteringRequest (*song, app::goalOf (streaming()), {}, app::stateOf (face), folder / "scratch.wav");
    EXPECT_FALSE (refused.request);
    EXPECT_EQ (refused.error.rfind (render::monitorNotDeliverable, 0), 0u) << refused.error;
}

// Playback into the processor's inputs: a mono song on both sides, a block that crosses the
// end stops there (silence after) or wraps when looping, and a seek lands where asked.
TEST (AppModel, PlayerFillsBlocksFromTheSong)
{
    auto song = std::make_shared<app::Song>();
    song->info.channels = 1;
    song->info.sampleRate = 48000;
    song->info.frames = 10;
    song->samples.setSize (1, 10);
    for (int i = 0; i < 10; ++i)
        song->samples.setSample (0, i, (float) (i + 1));

    app::Player player;
    player.setSong (song);
    float left[8], right[8];
    float* channels[] { left, right };
    const auto block = [&] { player.render (channels, 2, 8); return std::vector<float> (left, left + 8); };

    EXPECT_EQ (block(), std::vector<float> (8, 0.0f)) << "silence until Play";
    player.play();
    EXPECT_EQ (block(), (std::vector<float> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_TRUE (std::equal (left, left + 8, right)) << "a mono song plays on both sides";
    EXPECT_EQ (block(), (std::vector<float> { 9, 10, 0, 0, 0, 0, 0, 0 }));
    EXPECT_FALSE (player.isPlaying());

    player.setLooping (true);
    player.seek (7);
    player.play();
    EXPECT_EQ (block(), (std::vector<float> { 8, 9, 10, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (player.position(), 5);

    player.stop();
    EXPECT_EQ (player.position(), 0);
    EXPECT_EQ (block(), std::vector<float> (8, 0.0f));
    player.setSong (nullptr);
    player.play();
    EXPECT_EQ (block(), std::vector<float> (8, 0.0f));
}

// A goal the song cannot reach: the master says why with the nearest loudness, in the words
// korvel-render uses, leaves no file, and the face can move to the settings that came nearest.
TEST (AppModel, UnreachableGoalSaysWhyAsTheRendererDoes)
{
    ScratchFolder folder;
    const auto input = folder / "song.wav";
    const auto song = openWritten (input, pinkNoise (2, 3.0, -30.0), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_TRUE (song != nullptr);

    KorvelAudioProcessor face;
    const app::Goal loudUnderLowCeiling { -3.0, -10.0 };
    auto mastering = app::masteringRequest (*song, loudUnderLowCeiling, {}, app::stateOf (face), folder / "scratch.wav");
    ASSERT_TRUE (mastering.request);
    app::RenderJob job (*mastering.request);
    const auto& result = finish (job);

    EXPECT_EQ (result.status, render::exitTargetMissed);
    EXPECT_NE (result.error.find ("not reachable under -10.0 dBTP: the nearest is"), std::string::npos) << result.error;
    EXPECT_EQ (folder.names(), std::vector<std::string> { "song.wav" });

    const auto run = runTool ({ "--target-lufs", "-3", "--ceiling-dbtp", "-10", "--quiet", input, "-o", folder / "rendered.wav" });
    EXPECT_EQ (run.exitStatus, render::exitTargetMissed);
    EXPECT_NE (run.err.find (result.error), std::string::npos) << run.err << "\n" << result.error;

    ASSERT_EQ (result.parameters.size(), params::all.size());
    app::applyChoice (face, result);
    const auto step = [] (float value) { return std::lround (value * render::gridSteps); };
    EXPECT_GT (step (result.parameters[params::maximize]), 0);
    for (const auto index : { params::maximize, params::output })
        EXPECT_EQ (step (render::parameterValues (face)[index]), step (result.parameters[index])) << params::all[index].name;
}

// The overview's parts: the largest magnitude of either channel over each part's frames, the
// same from the samples in memory and from the file written of them; a song shorter than the
// overview leaves parts empty rather than repeating frames.
TEST (AppModel, OverviewHoldsEachPartsLargestMagnitude)
{
    juce::AudioBuffer<float> samples (2, 10);
    const float left[] { 0.1f, -0.5f, 0.2f, 0.0f, 0.3f, 0.0f, 0.0f, 0.0f, -0.9f, 0.4f };
    const float right[] { 0.0f, 0.2f, -0.6f, 0.0f, 0.1f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f };
    for (int i = 0; i < 10; ++i)
    {
        samples.setSample (0, i, left[i]);
        samples.setSample (1, i, right[i]);
    }

    const struct { int columns; std::vector<float> peaks; } cases[] {
        { 5, { 0.5f, 0.6f, 0.3f, 0.05f, 0.9f } },
        { 2, { 0.6f, 0.9f } },
        { 1, { 0.9f } },
        { 20, { 0.1f, 0.0f, 0.5f, 0.0f, 0.6f, 0.0f, 0.0f, 0.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.05f, 0.0f, 0.0f, 0.0f, 0.9f, 0.0f, 0.4f, 0.0f } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (app::peaksOf (samples, c.columns), c.peaks) << c.columns << " parts";

    ScratchFolder folder;
    Audio written { 2, 48000, {} };
    for (int i = 0; i < 10; ++i)
        written.samples.insert (written.samples.end(), { left[i], right[i] });
    writeAudio (folder / "song.wav", written);
    EXPECT_EQ (app::peaksOfFile (folder / "song.wav", 5), cases[0].peaks);
    EXPECT_TRUE (app::peaksOfFile (folder / "missing.wav", 5).empty());
}

// A song played on a device at another rate goes through the resampler: the tone keeps its pitch
// (unresampled, 44.1 kHz on 48 kHz is 8.8 % sharp), its level (no gaps of silence where the
// resampler ran short of frames) and the song lasts as long as it does at its own rate.
TEST (AppModel, ResampledSongKeepsPitchLevelAndLength)
{
    constexpr double tone = 1000.0, level = 0.5, seconds = 1.0;
    const struct { int songRate; double deviceRate; int block; } cases[] {
        { 44100, 48000.0, 512 }, { 96000, 48000.0, 480 }, { 48000, 44100.0, 64 }, { 22050, 192000.0, 1024 }, { 384000, 44100.0, 256 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.songRate) + " Hz song, " + std::to_string ((int) c.deviceRate) + " Hz device");
        const auto audio = sine (1, seconds, level, tone, c.songRate);
        auto song = std::make_shared<app::Song>();
        song->info.channels = 1;
        song->info.sampleRate = c.songRate;
        song->info.frames = audio.frames();
        song->samples.setSize (1, (int) audio.frames());
        std::copy (audio.samples.begin(), audio.samples.end(), song->samples.getWritePointer (0));

        app::Player player;
        player.setSong (song);
        player.play();
        app::SongResampler resampler;
        resampler.prepare (c.block);

        std::vector<float> left, right, blockLeft ((size_t) c.block), blockRight ((size_t) c.block);
        float* channels[] { blockLeft.data(), blockRight.data() };
        const double ratio = c.songRate / c.deviceRate;
        while (player.isPlaying() && left.size() < (size_t) (3.0 * seconds * c.deviceRate))
        {
            resampler.render (player, ratio, channels, 2, c.block);
            left.insert (left.end(), blockLeft.begin(), blockLeft.end());
            right.insert (right.end(), blockRight.begin(), blockRight.end());
        }

        // The player runs out of song within a block of where the device's clock says it ends.
        EXPECT_NEAR ((double) left.size(), seconds * c.deviceRate, c.block + 1.0);
        EXPECT_EQ (left, right) << "a mono song on both sides";

        // The steady middle, away from the interpolator's start and end.
        const auto quarter = left.size() / 4;
        const std::vector<float> middle (left.begin() + (std::ptrdiff_t) quarter, left.end() - (std::ptrdiff_t) quarter);
        EXPECT_NEAR (toneFrequency (middle, c.deviceRate), tone, 0.5);
        const auto [low, high] = std::minmax_element (middle.begin(), middle.end());
        EXPECT_NEAR (*high, level, 0.01);
        EXPECT_NEAR (*low, -level, 0.01);
    }
}
