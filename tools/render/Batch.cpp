#include "Batch.h"

#include "Parallel.h"

#include <algorithm>
#include <chrono>

namespace korvel::render
{
    BatchResult runBatch (const std::vector<Programme>& programmes, const DeliveryGoal& goal, const ProcessorSettings& settings,
                          int threads, std::deque<FileProgress>& progress, ProgressDisplay& display)
    {
        std::vector<ProgrammeResult> results (programmes.size());
        std::vector<std::vector<FileProgress*>> progressOf (programmes.size());
        for (size_t p = 0, file = 0; p < programmes.size(); ++p)
            for (size_t i = 0; i < programmes[p].files.size(); ++i)
                progressOf[p].push_back (&progress[file++]);

        const auto started = std::chrono::steady_clock::now();
        const int threadsWithin = programmes.size() == 1 ? threads : 1;
        parallelFor (programmes.size(), threads, [&] (size_t p)
        {
            results[p] = renderProgramme (programmes[p], goal, settings, progressOf[p], threadsWithin);
            for (const auto& f : results[p].files)
                if (f.status != exitOk)
                    display.message ("korvel-render: " + f.input + ": " + f.error);
        });

        BatchResult batch;
        batch.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        for (auto& r : results)
        {
            batch.searchRenders += r.searchRenders;
            if (r.album)
                batch.album = r.album;
            for (auto& f : r.files)
            {
                batch.exitStatus = std::max (batch.exitStatus, f.status);
                if (f.rendered())
                    batch.audioSeconds += (double) f.info.frames / f.info.sampleRate;
                batch.files.push_back (std::move (f));
            }
        }
        return batch;
    }
}
