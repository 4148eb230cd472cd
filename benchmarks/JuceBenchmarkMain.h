#pragma once

// The benchmarks' main inside the JUCE runtime that a host provides: the processor's parameters,
// pictures, fonts and components all expect it.

#include "BenchmarkMain.h"

#include <juce_events/juce_events.h>

namespace korvel::bench
{
    inline int runBenchmarksInJuce (int argc, char** argv, const std::function<void()>& registerMore = {})
    {
        juce::ScopedJuceInitialiser_GUI juce;
        return runBenchmarks (argc, argv, registerMore);
    }
}
