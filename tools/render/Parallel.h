#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace korvel::render
{
    // Calls work (i) for every i below count, on up to threads threads (one per core when
    // threads <= 0), the calling thread among them; returns when all are done.
    template <typename Work>
    void parallelFor (size_t count, int threads, Work&& work)
    {
        if (threads <= 0)
            threads = (int) std::max (1u, std::thread::hardware_concurrency());
        threads = std::min (threads, (int) std::max<size_t> (1, count));

        std::atomic<size_t> next { 0 };
        const auto run = [&]
        {
            for (size_t i; (i = next.fetch_add (1)) < count;)
                work (i);
        };

        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back (run);
        run();
        for (auto& t : pool)
            t.join();
    }
}
