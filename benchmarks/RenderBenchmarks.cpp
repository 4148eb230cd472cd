// What a delivery costs next to a plain render: korvel-render's library on a 60 s stretch of the
// demo loop (48 kHz stereo, 24-bit), one file, as `korvel-render loop.wav -o out.wav` and as
// `... --for streaming` and `... --target-lufs -10 --ceiling-dbtp -1` with -j 2 (the machine's
// cores); and an album of two 30 s tracks (the loop, and the loop 6 dB down) as a plain -j 2
// batch and as `--album --for streaming -j 2`. Counters: the wall time of one run (s), the renders
// made to choose (searchRenders) and the true-peak reading's share of it, from a run of the meters
// alone over the same audio. Run them side by side: the machine's load moves every figure.

#include "AudioFile.h"
#include "Batch.h"
#include "BenchmarkMain.h"
#include "DeliveryTargets.h"
#include "DemoLoop.h"
#include "FileRender.h"
#include "Loudness.h"
#include "Progress.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace
{
    using namespace korvel::render;
    namespace fs = std::filesystem;

    constexpr double seconds = 60.0;

    // The demo loop, so many seconds long at a gain, written once per run as a 24-bit file.
    std::string loopFile (const char* name, double length, float gain)
    {
        const auto p = (fs::temp_directory_path() / name).string();
        auto samples = makeDemoLoop (demoSampleRate, length);
        for (auto& v : samples)
            v *= gain;
        AudioFileWriter writer (Container::wav, Encoding::pcm24, true);
        if (writer.open (p, 2, demoSampleRate).failed() || writer.write (samples.data(), (int) (samples.size() / 2)).failed()
            || writer.commit().failed())
            std::fprintf (stderr, "cannot write %s\n", p.c_str());
        return p;
    }

    const std::string& loopFile()
    {
        static const std::string path = loopFile ("korvel-render-benchmark-loop.wav", seconds, 1.0f);
        return path;
    }

    FileJob jobFor (const std::string& input, const char* output)
    {
        return { input, (fs::temp_directory_path() / output).string(), std::nullopt, std::nullopt, true, {} };
    }

    // Two 30 s tracks as a batch of two programmes (album false) or as one album, with -j 2.
    void album (benchmark::State& state, bool asAlbum, DeliveryGoal goal)
    {
        static const std::string tracks[] = { loopFile ("korvel-render-benchmark-a.wav", seconds / 2, 1.0f),
                                              loopFile ("korvel-render-benchmark-b.wav", seconds / 2, 0.5f) };
        std::vector<Programme> programmes;
        if (asAlbum)
            programmes.push_back ({ { jobFor (tracks[0], "korvel-render-benchmark-a-out.wav"), jobFor (tracks[1], "korvel-render-benchmark-b-out.wav") },
                                    true, {} });
        else
            for (const auto* out : { "korvel-render-benchmark-a-out.wav", "korvel-render-benchmark-b-out.wav" })
                programmes.push_back ({ { jobFor (tracks[programmes.size()], out) }, false, {} });

        int searchRenders = 0;
        for (auto _ : state)
        {
            std::deque<FileProgress> progress (2);
            ProgressDisplay display (progress, false);
            const auto result = runBatch (programmes, goal, {}, 2, progress, display);
            if (result.exitStatus != exitOk)
                state.SkipWithError (result.files[0].error.c_str());
            searchRenders = result.searchRenders;
        }
        state.counters["searchRenders"] = searchRenders;
        state.counters["audioSeconds"] = seconds;
    }

    void render (benchmark::State& state, DeliveryGoal goal)
    {
        Programme programme;
        programme.files.push_back (jobFor (loopFile(), "korvel-render-benchmark-out.wav"));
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
        benchmark::RegisterBenchmark ("album/plain-batch", album, false, DeliveryGoal {})
            ->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
        benchmark::RegisterBenchmark ("album/for-streaming", album, true,
                                      DeliveryGoal { LoudnessTarget { streaming.lufs, 0.1 }, streaming.ceilingDbtp, false })
            ->Unit (benchmark::kSecond)->Iterations (2)->UseRealTime();
        benchmark::RegisterBenchmark ("meters/full", truePeakMeters)->Unit (benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark ("meters/integratedOnly", integratedLoudnessOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
    });
}
