#pragma once

#include "AudioFile.h"
#include "Delivery.h"
#include "Loudness.h"
#include "LoudnessSearch.h"
#include "RenderPass.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A programme rendered to its output files: one input file, or the tracks of an album, which
// share one setting. Settings, the search for a delivery goal, the final pass and the figures
// for the report.
namespace korvel::render
{
    // Exit statuses, shared by a file's result and the whole run.
    enum ExitStatus { exitOk = 0, exitFailed = 1, exitBadInput = 2, exitTargetMissed = 3 };

    struct FileJob
    {
        std::string input, output;
        std::optional<Container> container;   // the format asked for; else the input's
        std::optional<Encoding> encoding;     // the depth asked for; else the input's, or 24
        bool dither = true;
        std::string preset;                   // where this file's settings go as a preset; may be empty
    };

    // Files rendered with one setting: one file, or an album.
    struct Programme
    {
        std::vector<FileJob> files;
        bool album = false;
        std::string preset;                   // the album's preset; may be empty
    };

    // Live progress of one file, read by the progress display from another thread.
    struct FileProgress
    {
        std::atomic<int64_t> framesDone { 0 };   // within the current pass
        std::atomic<int64_t> totalFrames { 0 };
        std::atomic<int> pass { 0 };             // 1 for the first render
        std::atomic<bool> searching { false };
        std::atomic<bool> finished { false };
        std::atomic<bool> cancel { false };      // set by another thread: the file's passes stop and nothing is written
    };

    struct TargetReport
    {
        double lufs, tolerance;
        SearchOutcome outcome;
    };

    // The settings a delivery chose, shown in the report beside the figures they gave.
    struct DeliveryReport
    {
        std::optional<double> ceilingDbtp;
        double maximizeDb, outputDb;
    };

    struct FileResult
    {
        std::string input, output;
        int status = exitOk;
        std::string error;                   // when status is not exitOk

        AudioFileInfo info;
        Container container = Container::wav;
        Encoding encoding = Encoding::pcm24;
        bool dither = true;
        std::vector<float> parameters;       // the eleven values used, in host order
        std::optional<TargetReport> target;
        std::optional<DeliveryReport> delivery;
        std::string preset;                  // the preset written, if any

        LoudnessFigures before {}, after {};
        double maxGainReductionDb = 0.0;
        int64_t clippedSamples = 0;

        bool rendered() const noexcept { return status == exitOk; }   // before and after hold figures
    };

    struct ProgrammeResult
    {
        std::vector<FileResult> files;
        std::optional<LoudnessFigures> album;   // an album's figures as written, all files together
        int searchRenders = 0;                  // renders of the programme made to choose its settings
        int finalRenders = 0;                   // renders that wrote it (none when written from a search render kept)
    };

    // progress: one entry per file. threads: files rendered at once within the programme.
    ProgrammeResult renderProgramme (const Programme&, const DeliveryGoal&, const ProcessorSettings&,
                                     const std::vector<FileProgress*>& progress, int threads);
}
