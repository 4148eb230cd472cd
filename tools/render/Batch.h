#pragma once

#include "FileRender.h"
#include "Progress.h"

#include <deque>
#include <vector>

// Renders many files at once, each on its own processor: a failed file is reported at once and
// the others carry on.
namespace korvel::render
{
    struct BatchResult
    {
        std::vector<FileResult> files;   // in the order of the jobs
        double audioSeconds = 0.0;       // of the inputs that were rendered
        double wallSeconds = 0.0;
        int searchRenders = 0;           // extra renders made to meet loudness targets
        int exitStatus = exitOk;         // the highest of the files'
    };

    // threads <= 0 uses one thread per core.
    BatchResult runBatch (const std::vector<FileJob>&, const ProcessorSettings&, int threads,
                          std::deque<FileProgress>& progress, ProgressDisplay&);
}
