// What a delivery costs next to a plain render: korvel-render's library on a 60 s stretch of the
// demo loop (48 kHz stereo, 24-bit), one file, as `korvel-render loop.wav -o out.wav` and as
// `... --for streaming` and `... --target-lufs -10 --ceiling-dbtp -1` with -j 2 (the machine's
// cores); and an album of two 30 s tracks (the loop, and the loop 6 dB down) as a plain -j 2
// batch and as `--album --for streaming -j 2`; the same single-file runs on a minute of a song-like
// mix at 44.1 kHz (song/...). Time is the wall time of one run, CPU the CPU time of the whole
// process in it (every thread): on a loaded machine only CPU means much, on an idle one the wall
// times are the figures that count. Counters: the renders made to choose (searchRenders), those
// that wrote the file (finalRenders: none when a delivery writes its chosen search render).
// meters/... time the meters alone over the same audio. Run them side by side: the machine's load
// moves every figure.

#include "AudioFile.h"
#include "Batch.h"
#include "BenchmarkMain.h"
#include "DeliveryTargets.h"
#include "DemoLoop.h"
#include "FileRender.h"
#include "Loudness.h"
#include "Progress.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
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

    // A song-like mix the search was not tuned on: 44.1 kHz, 120 bpm, a verse of kick, hats, bass
    // and a quiet pad, a louder chorus that adds snare and a lead, then a quiet breakdown of pad
    // alone; peaks at -1 dBFS.
    const std::string& songFile()
    {
        static const std::string path = []
        {
            constexpr double rate = 44100.0, twoPi = 6.283185307179586, beat = 0.5;
            const auto frames = (size_t) (rate * seconds);
            std::vector<float> samples (2 * frames);
            uint32_t seed = 2024u;
            const auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return (double) seed / 2147483648.0 - 1.0; };
            const double roots[] = { 55.0, 43.65, 49.0, 41.2 };   // A, F, G, E: a bar each
            double hat = 0.0, lowNoise = 0.0, peak = 0.0;
            std::vector<double> mix (2 * frames);
            for (size_t i = 0; i < frames; ++i)
            {
                const double t = (double) i / rate, inBeat = std::fmod (t, beat), inHalf = std::fmod (t, beat / 2);
                const bool chorus = t >= seconds / 4 && t < seconds * 3 / 4, breakdown = t >= seconds * 3 / 4;
                const double root = roots[(size_t) (t / (4 * beat)) % 4];
                const double kick = breakdown ? 0.0 : std::exp (-inBeat * 18.0) * std::sin (twoPi * (45.0 * inBeat + 60.0 * (1.0 - std::exp (-inBeat * 30.0)) / 30.0));
                const double n = noise();
                hat += 0.6 * (n - hat);
                const double hats = breakdown ? 0.0 : (n - hat) * std::exp (-inHalf * 60.0) * 0.25;
                lowNoise += 0.2 * (n - lowNoise);
                const bool backbeat = std::fmod (t, 2 * beat) >= beat;
                const double snare = chorus && backbeat ? (0.6 * lowNoise + 0.4 * std::sin (twoPi * 190.0 * t)) * std::exp (-inBeat * 14.0) : 0.0;
                double bass = 0.0, pad = 0.0;
                for (int h = 1; h <= 6; ++h)
                    bass += std::sin (twoPi * root * h * t) / h;
                for (const double ratio : { 4.0, 5.0, 6.0, 8.0 })
                    pad += std::sin (twoPi * root * ratio * t * 1.002) + std::sin (twoPi * root * ratio * t * 0.998);
                const double lead = chorus ? 0.15 * std::sin (twoPi * root * 12.0 * t + 2.0 * std::sin (twoPi * 5.0 * t)) : 0.0;
                const double padLevel = breakdown ? 0.05 : chorus ? 0.04 : 0.02;
                const double bassLevel = breakdown ? 0.0 : 0.25 * (1.0 - 0.5 * std::exp (-inBeat * 8.0));
                const double centre = 0.9 * kick + 0.5 * snare + bassLevel * bass + lead;
                mix[2 * i] = std::tanh (centre + padLevel * pad + hats);
                mix[2 * i + 1] = std::tanh (centre + padLevel * pad * 0.8 - hats);
                peak = std::max ({ peak, std::abs (mix[2 * i]), std::abs (mix[2 * i + 1]) });
            }
            for (size_t k = 0; k < mix.size(); ++k)
                samples[k] = (float) (mix[k] * 0.891 / peak);

            const auto p = (fs::temp_directory_path() / "korvel-render-benchmark-song.wav").string();
            AudioFileWriter writer (Container::wav, Encoding::pcm24, true);
            if (writer.open (p, 2, rate).failed() || writer.write (samples.data(), (int) frames).failed() || writer.commit().failed())
                std::fprintf (stderr, "cannot write %s\n", p.c_str());
            return p;
        }();
        return path;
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

    // What one run of a delivery reports about its renders.
    struct Renders
    {
        bool ok;
        std::string error;
        int searchRenders, finalRenders;
    };

    // Times run in every iteration and reports the renders its last one took.
    template <typename Run>
    void countingRenders (benchmark::State& state, Run run)
    {
        Renders last { true, {}, 0, 0 };
        for (auto _ : state)
        {
            last = run();
            if (! last.ok)
                state.SkipWithError (last.error.c_str());
        }
        state.counters["searchRenders"] = last.searchRenders;
        state.counters["finalRenders"] = last.finalRenders;
        state.counters["audioSeconds"] = seconds;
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

        countingRenders (state, [&]
        {
            std::deque<FileProgress> progress (2);
            ProgressDisplay display (progress, false);
            const auto result = runBatch (programmes, goal, {}, 2, progress, display);
            return Renders { result.exitStatus == exitOk, result.files[0].error, result.searchRenders, result.finalRenders };
        });
    }

    void render (benchmark::State& state, const std::string& (*input)(), DeliveryGoal goal)
    {
        Programme programme;
        programme.files.push_back (jobFor (input(), "korvel-render-benchmark-out.wav"));
        ProcessorSettings settings;
        countingRenders (state, [&]
        {
            FileProgress progress;
            const auto result = renderProgramme (programme, goal, settings, { &progress }, 2);
            return Renders { result.files[0].status == exitOk, result.files[0].error, result.searchRenders, result.finalRenders };
        });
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
        struct Input { const char* name; const std::string& (*file)(); };
        for (const auto& in : { Input { "render", loopFile }, Input { "song", songFile } })
        {
            const std::string name = in.name;
            benchmark::RegisterBenchmark ((name + "/plain").c_str(), render, in.file, DeliveryGoal {})
                ->Unit (benchmark::kSecond)->Iterations (2)->MeasureProcessCPUTime()->UseRealTime();
            benchmark::RegisterBenchmark ((name + "/for-streaming").c_str(), render, in.file,
                                          DeliveryGoal { LoudnessTarget { streaming.lufs, 0.1 }, streaming.ceilingDbtp, false })
                ->Unit (benchmark::kSecond)->Iterations (2)->MeasureProcessCPUTime()->UseRealTime();
            benchmark::RegisterBenchmark ((name + "/target-10-ceiling-1").c_str(), render, in.file,
                                          DeliveryGoal { LoudnessTarget { -10.0, 0.1 }, -1.0, false })
                ->Unit (benchmark::kSecond)->Iterations (2)->MeasureProcessCPUTime()->UseRealTime();
        }
        benchmark::RegisterBenchmark ("album/plain-batch", album, false, DeliveryGoal {})
            ->Unit (benchmark::kSecond)->Iterations (2)->MeasureProcessCPUTime()->UseRealTime();
        benchmark::RegisterBenchmark ("album/for-streaming", album, true,
                                      DeliveryGoal { LoudnessTarget { streaming.lufs, 0.1 }, streaming.ceilingDbtp, false })
            ->Unit (benchmark::kSecond)->Iterations (2)->MeasureProcessCPUTime()->UseRealTime();
        benchmark::RegisterBenchmark ("meters/full", truePeakMeters)->Unit (benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark ("meters/integratedOnly", integratedLoudnessOnly)->Unit (benchmark::kMillisecond)->UseRealTime();
    });
}
