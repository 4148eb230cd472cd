#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace korvel::render
{
    BatchResult runBatch (const std::vector<FileJob>& jobs, const ProcessorSettings& settings, int threads,
                          std::deque<FileProgress>& progress, ProgressDisplay& display)
    {
        BatchResult batch;
        batch.files.resize (jobs.size());

        if (threads <= 0)
            threads = (int) std::max (1u, std::thread::hardware_concurrency());
        threads = std::min (threads, (int) std::max<size_t> (1, jobs.size()));

        const auto started = std::chrono::steady_clock::now();
        std::atomic<size_t> next { 0 };

        const auto work = [&]
        {
            for (size_t i; (i = next.fetch_add (1)) < jobs.size();)
            {
                auto& result = batch.files[i];
                result = renderFile (jobs[i], settings, progress[i]);
                if (result.status != exitOk)
                    display.message ("korvel-render: " + result.input + ": " + result.error);
            }
        };

        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back (work);
        work();
        for (auto& t : pool)
            t.join();

        batch.wallSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        for (const auto& f : batch.files)
        {
            batch.exitStatus = std::max (batch.exitStatus, f.status);
            if (f.target)
                batch.searchRenders += f.target->outcome.renders;
            if (f.rendered())
                batch.audioSeconds += (double) f.info.frames / f.info.sampleRate;
        }
        return batch;
    }
}
