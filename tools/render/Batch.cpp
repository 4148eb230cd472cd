/*
 * Renders programmes side by side through parallelFor, each writing only its own slot of results,
 * and reports each programme's failures as soon as it finishes. Once every task has returned, the
 * per-programme results are merged in programme order into one BatchResult holding the files, the
 * render counts, the album figures, the highest exit status and the timings.
 */
#include "Batch.h"

#include "Parallel.h"

#include <algorithm>
#include <chrono>

namespace korvel::render
{
    namespace
    {
        // One line per failure: a file's own reason under its name, and an error the album's
        // files share once, under the album.
        std::vector<std::string> failureLines (const Programme& programme, const ProgrammeResult& result)
        {
            std::vector<std::string> lines, shared;
            for (const auto& f : result.files)
            {
                if (f.status == exitOk)
                    continue;
                // In an album, an error text carried by more than one file is shared: three files
                // failing with the same text give one "album:" line, while a lone error stays
                // under its file's name.
                const bool albumWide = programme.album && std::count_if (result.files.begin(), result.files.end(),
                                                                         [&] (const FileResult& o) { return o.error == f.error; }) > 1;
                if (! albumWide)
                    lines.push_back ("korvel-render: " + f.input + ": " + f.error);
                else if (std::find (shared.begin(), shared.end(), f.error) == shared.end())
                {
                    shared.push_back (f.error);
                    lines.push_back ("korvel-render: album: " + f.error);
                }
            }
            return lines;
        }
    }

    BatchResult runBatch (const std::vector<Programme>& programmes, const DeliveryGoal& goal, const ProcessorSettings& settings,
                          int threads, std::deque<FileProgress>& progress, ProgressDisplay& display)
    {
        std::vector<ProgrammeResult> results (programmes.size());
        std::vector<std::vector<FileProgress*>> progressOf (programmes.size());
        // The file counter runs across programmes, so progress needs one entry per file in order;
        // programmes of 2 and 3 files take entries 0-1 and 2-4.
        for (size_t p = 0, file = 0; p < programmes.size(); ++p)
            for (size_t i = 0; i < programmes[p].files.size(); ++i)
                progressOf[p].push_back (&progress[file++]);

        const auto started = std::chrono::steady_clock::now();
        // A single programme gets every thread for its own files; several programmes get one each,
        // so the two levels never multiply.
        const int threadsWithin = programmes.size() == 1 ? threads : 1;
        parallelFor (programmes.size(), threads, [&] (size_t p)
        {
            results[p] = renderProgramme (programmes[p], goal, settings, progressOf[p], threadsWithin);
            for (const auto& line : failureLines (programmes[p], results[p]))
                display.message (line);
        });

        BatchResult batch;
        batch.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        for (auto& r : results)
        {
            batch.searchRenders += r.searchRenders;
            batch.finalRenders += r.finalRenders;
            // When several results carry album figures, the last one in order is kept.
            if (r.album)
                batch.album = r.album;
            for (auto& f : r.files)
            {
                batch.exitStatus = std::max (batch.exitStatus, f.status);
                if (f.rendered())
                    batch.audioSeconds += (double) f.info.frames / f.info.sampleRate;
                // Moving out is fine because results is not read again after this loop.
                batch.files.push_back (std::move (f));
            }
        }
        return batch;
    }
}
