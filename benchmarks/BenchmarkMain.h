#pragma once

// Google Benchmark's usual main, with room for benchmarks that can only be listed at run time.

#include <benchmark/benchmark.h>

#include <functional>

namespace korvel::bench
{
    // registerMore adds the benchmarks that can only be listed at run time.
    inline int runBenchmarks (int argc, char** argv, const std::function<void()>& registerMore = {})
    {
        if (registerMore)
            registerMore();

        benchmark::Initialize (&argc, argv);
        if (benchmark::ReportUnrecognizedArguments (argc, argv))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
}
