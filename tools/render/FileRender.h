#pragma once

#include "AudioFile.h"
#include "Loudness.h"
#include "LoudnessSearch.h"
#include "RenderPass.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One input file rendered to one output file: settings, optional loudness search, the final
// pass and the figures for the report.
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
        std::optional<LoudnessTarget> target;
    };

    // Live progress of one file, read by the progress display from another thread.
    struct FileProgress
    {
        std::atomic<int64_t> framesDone { 0 };   // within the current pass
        std::atomic<int64_t> totalFrames { 0 };
        std::atomic<int> pass { 0 };             // 1 for the first render
        std::atomic<bool> searching { false };
        std::atomic<bool> finished { false };
    };

    struct TargetReport
    {
        double lufs, tolerance;
        SearchOutcome outcome;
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

        LoudnessFigures before {}, after {};
        double maxGainReductionDb = 0.0;
        int64_t clippedSamples = 0;

        bool rendered() const noexcept { return status == exitOk; }   // before and after hold figures
    };

    FileResult renderFile (const FileJob&, const ProcessorSettings&, FileProgress&);
}
