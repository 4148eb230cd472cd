#pragma once

#include "FileRender.h"
#include "Progress.h"

#include <deque>
#include <vector>

// Renders many programmes at once, each on its own processors: a failed file is reported at
// once and the others carry on.
namespace korvel::render
{
    struct BatchResult
    {
        std::vector<FileResult> files;          // in the order of the programmes' files
        std::optional<LoudnessFigures> album;   // when the files were rendered as an album
        double audioSeconds = 0.0;              // of the inputs that were rendered
        double wallSeconds = 0.0;
        int searchRenders = 0;                  // extra renders made to meet loudness targets and ceilings
        int finalRenders = 0;                   // renders that wrote the files (a delivery may write from a search render)
        int exitStatus = exitOk;                // the highest of the files'
    };

    // progress: one entry per file, in the programmes' order. threads <= 0 uses one per core;
    // a single programme (an album) renders its files on them.
    BatchResult runBatch (const std::vector<Programme>&, const DeliveryGoal&, const ProcessorSettings&, int threads,
                          std::deque<FileProgress>& progress, ProgressDisplay&);
}
