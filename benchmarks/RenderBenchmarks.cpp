// What a delivery costs next to a plain render: korvel-render's library on a 60 s stretch of the
// demo loop (48 kHz stereo, 24-bit), one file, as `korvel-render loop.wav -o out.wav` and as
// `... --for streaming` and `... --target-lufs -10 --ceiling-dbtp -1` with -j 2 (the machine's
// cores). Counters: the wall time of one run (s), the renders made to choose (searchRenders) and
// the true-peak reading's share of it, from a run of the meters alone over the same audio.

#include "AudioFile.h"
#include "BenchmarkMain.h"
#include "DeliveryTargets.h"
#include "DemoLoop.h"
#include "FileRender.h"
#include "Loudness.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace
{
    using namespace korvel::render;
    namespace fs = std::filesystem;

    constexpr double seconds = 60.0;

    const std::string& loopFile()
    {
        static const std::string path = []
        {
            const auto p = (fs::temp_directory_path() / "korvel-render-benchmark-loop.wav").string();
            auto samples = makeDemoLoop (demoSampleRate, seconds);
            AudioFileWriter writer (Container::wav, Encoding::pcm24, true);
            if (writer.open (p, 2, demoSampleRate).failed() || writer.write (samples.data(), (int) (samples.size() / 2)).failed()
                || writer.commit().failed())
                std::fprintf (stderr, "cannot write %s\n", p.c_str());
            return p;
        }();
        return path;
    }

    void render (benchmark::State& state, DeliveryGoal goal)
    {
        Programme programme;
        programme.files.push_back ({ loopFile(), (fs::temp_directory_path() / "korvel-render-benchmark-out.wav").string(),
                                     std::nullopt, std::nullopt, true, {} });
        ProcessorSettings settings;
        int searchRenders = 0;
        for (auto _ : state)
        {
            FileProgress progress;
            const auto result = renderProgramme (programme, goal, settings, { &progress }, 2);
            if (result.files[0].status != exitOk)
                state.SkipWithError (result.files[0].error.c_str());
            searchRenders = result.searchRenders;
        }
        state.counters["searchRenders"] = searchRenders;
        state.counters["audioSeconds"] = seconds;
    }

    // The three true-peak readings alone over the loop, for their share of a render.
    void truePeakMeters (benchmark::State& state)
    {
        const auto samples = makeDemoLoop (demoSampleRate, seconds);
        for (auto _ : state)
        {
            LoudnessMeter meter (2, demoSampleRate);
            for (size_t at = 0; at < samples.size(); at += 1024)
                meter.add (samples.data() + at, std::min<size_t> (512, (samples.size() - at) / 2));
            benchmark::DoNotOptimize (meter.figures());
        }
    }

    void integratedLoudnessOnly (benchmark::State& state)
    {
        const auto samples = makeDemoLoop (demoSampleRate, seconds);
        for (auto _ : state)
        {
            LoudnessMeter meter (2, demoSampleRate, LoudnessMeter::Detail::integratedOnly);
            for (size_t at = 0; at < samples.size(); at += 1024)
                meter.add (samples.data() + at, std::min<size_t> (512, (samples.size() - at) / 2));
            benchmark::DoNotOptimize (meter.figures());
        }
    }
}

int main (int argc, char** argv)
{
    return korvel::bench::runBenchmarks (argc, argv, []
    {
        const auto streaming = deliveryTargets[1];
        benchmark::RegisterBenchmark ("render/plain", render, DeliveryGoal {})->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
        benchmark::RegisterBenchmark ("render/for-streaming", render,
                                      DeliveryGoal { LoudnessTarget { streaming.lufs, 0.1 }, streaming.ceilingDbtp, false })
            ->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
        benchmark::RegisterBenchmark ("render/target-10-ceiling-1", render, DeliveryGoal { LoudnessTarget { -10.0, 0.1 }, -1.0, false })
            ->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
        benchmark::RegisterBenchmark ("meters/full", truePeakMeters)->Unit (benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark ("meters/integratedOnly", integratedLoudnessOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
    });
}
