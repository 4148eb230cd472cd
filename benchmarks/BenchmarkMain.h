#pragma once

// Google Benchmark's usual main, inside the JUCE runtime that a host provides: the processor's
// parameters, pictures, fonts and components all expect it.

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace korvel::bench
{
    // registerMore adds the benchmarks that can only be listed at run time.
    inline int runBenchmarks (int argc, char** argv, const std::function<void()>& registerMore = {})
    {
        juce::ScopedJuceInitialiser_GUI juce;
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
