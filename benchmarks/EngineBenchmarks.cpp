// Cost of the maximizer's signal path at 48 kHz with heavy limiting: the engine alone, frame by
// frame (CDSP::DoProcess) in 512-frame blocks, and the float block processing of the whole
// processor.
//
// engineKernel/<kernel> runs the stereo case frame by frame on each kernel this processor can run,
// engineBlock/<kernel> the same frames 512 at a time through CDSP::processBlock;
// floatBlocks/<kernel>/<variant>/<block size> the processor with that kernel, in blocks of 1, 32,
// 512 and 4096 frames.
//
// Counters: time_per_frame is CPU time per stereo (or mono) frame; audio_seconds the seconds of
// audio processed per CPU second, i.e. the real-time factor; limiting_bands how many of lane 0's
// 32 band gains were below 0 dB at the end of the run (the stimulus keeps all of them limiting).

#include "BenchmarkMain.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "dsp/CDSP.h"
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr float heavyMaximize = 0.75f;

    enum class Variant { stereo, mono, midSide, safe };

    // One second of programme: a tone at every band centre (so that every band limits at
    // +15 dB of Maximize) over low noise, slightly different in the two channels.
    struct Programme
    {
        std::vector<float> left, right;

        Programme()
        {
            const int frames = (int) sampleRate;
            left.resize ((size_t) frames);
            right.resize ((size_t) frames);
            uint32_t seed = 2024u;
            auto noise = [&seed] { seed = seed * 1664525u + 1013904223u; return (double) seed / 4294967296.0 * 2.0 - 1.0; };
            const double twoPi = 6.283185307179586;

            for (int i = 0; i < frames; ++i)
            {
                double l = 0.05 * noise(), r = 0.05 * noise();
                for (size_t b = 0; b < CDSP::bandFreq.size(); ++b)
                {
                    const double phase = twoPi * CDSP::bandFreq[b] * i / sampleRate;
                    l += 0.025 * std::sin (phase + (double) b);
                    r += 0.025 * std::sin (phase + 0.5 * (double) b);
                }
                left[(size_t) i] = (float) l;
                right[(size_t) i] = (float) r;
            }
        }

        int size() const { return (int) left.size(); }
    };

    const Programme& programme()
    {
        static const Programme p;
        return p;
    }

    float defaultOf (korvel::params::Index index) { return korvel::params::all[(size_t) index].defaultValue; }

    int limitingBands (const CDSP& dsp)
    {
        int n = 0;
        for (int b = 0; b < CDSP::numBands; ++b)
            n += dsp.getGainState (0, b) < 0.0 ? 1 : 0;
        return n;
    }

    void setCounters (benchmark::State& state, int64_t frames, const CDSP& dsp)
    {
        using benchmark::Counter;
        state.counters["time_per_frame"] = Counter ((double) frames, Counter::kIsRate | Counter::kInvert);
        state.counters["audio_seconds"] = Counter ((double) frames / sampleRate, Counter::kIsRate);
        state.counters["limiting_bands"] = limitingBands (dsp);
    }

    void runEngine (benchmark::State& state, CDSP& dsp, Variant variant, bool inBlocks = false)
    {
        using namespace korvel::params;
        const auto& in = programme();
        dsp.prepare (sampleRate);

        const bool mono = variant == Variant::mono;
        const bool ms = variant == Variant::midSide;
        const bool safe = variant == Variant::safe;
        const double input = defaultOf (Index::input), output = defaultOf (Index::output);
        const double release = defaultOf (Index::release), softknee = defaultOf (Index::softknee);
        const double softclip = defaultOf (Index::softclip), chLink = defaultOf (Index::chLink);
        const double maximize = heavyMaximize;

        std::vector<double> outL ((size_t) blockSize), outR ((size_t) blockSize);
        std::vector<double> inL ((size_t) blockSize), inR ((size_t) blockSize);
        const std::vector<CDSP::FrameSettings> settings ((size_t) blockSize, { input, output, maximize, release, softknee, softclip,
                                                                              chLink, ms, false, safe });
        int position = 0;
        int64_t frames = 0;

        for (auto _ : state)
        {
            for (int k = 0; k < blockSize; ++k)
            {
                inL[(size_t) k] = in.left[(size_t) (position + k)];
                inR[(size_t) k] = mono ? inL[(size_t) k] : (double) in.right[(size_t) (position + k)];
            }

            if (inBlocks)
            {
                dsp.processBlock (inL.data(), inR.data(), outL.data(), outR.data(), blockSize, sampleRate, settings.data(), mono);
            }
            else
            {
                for (size_t k = 0; k < (size_t) blockSize; ++k)
                    dsp.DoProcess (inL[k], inR[k], &outL[k], mono ? &outL[k] : &outR[k], sampleRate,
                                   input, output, maximize, release, softknee, softclip, chLink, ms, false, safe, mono);
            }
            benchmark::DoNotOptimize (outL.data());
            benchmark::DoNotOptimize (outR.data());
            benchmark::ClobberMemory();

            position = (position + blockSize) % (in.size() - blockSize);
            frames += blockSize;
        }

        setCounters (state, frames, dsp);
    }

    // The engine with the kernel it picks for this processor.
    void engineAlone (benchmark::State& state, Variant variant)
    {
        CDSP dsp;
        state.SetLabel (dsp.getKernelName());
        runEngine (state, dsp, variant);
    }

    // The engine with each kernel this processor can run, the portable one included, frame by
    // frame or in blocks.
    void engineKernel (benchmark::State& state, const korvel::dsp::EngineKernel* kernel, bool inBlocks)
    {
        CDSP dsp (*kernel);
        runEngine (state, dsp, Variant::stereo, inBlocks);
    }

    // The processor's float block processing, its engine running on the given kernel.
    void floatBlocks (benchmark::State& state, const korvel::dsp::EngineKernel* kernel, Variant variant, int blockSize)
    {
        using namespace korvel::params;
        const auto& in = programme();
        const int channels = variant == Variant::mono ? 1 : 2;
        korvel::testing::ProcessorHarness harness (channels, sampleRate, blockSize);
        harness.processor->dsp = std::make_unique<CDSP> (*kernel);
        harness.processor->prepareToPlay (sampleRate, blockSize);
        harness.set (Index::maximize, heavyMaximize);
        harness.set (Index::channelMode, variant == Variant::midSide ? 1.0f : 0.0f);
        harness.set (Index::safeMode, variant == Variant::safe ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (channels, blockSize);
        int position = 0;
        int64_t frames = 0;

        for (auto _ : state)
        {
            buffer.copyFrom (0, 0, in.left.data() + position, blockSize);
            if (channels == 2)
                buffer.copyFrom (1, 0, in.right.data() + position, blockSize);

            harness.process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();

            position = (position + blockSize) % (in.size() - blockSize);
            frames += blockSize;
        }

        setCounters (state, frames, *harness.processor->dsp);
    }
}

BENCHMARK_CAPTURE (engineAlone, stereo, Variant::stereo);
BENCHMARK_CAPTURE (engineAlone, mono, Variant::mono);
BENCHMARK_CAPTURE (engineAlone, midSide, Variant::midSide);
BENCHMARK_CAPTURE (engineAlone, safe, Variant::safe);

int main (int argc, char** argv)
{
    return korvel::bench::runBenchmarks (argc, argv, [] {
        const std::pair<const char*, Variant> variants[] = {
            { "stereo", Variant::stereo }, { "mono", Variant::mono }, { "midSide", Variant::midSide }, { "safe", Variant::safe }
        };

        for (const auto* kernel : korvel::dsp::runnableKernels())
        {
            benchmark::RegisterBenchmark ((std::string ("engineKernel/") + kernel->name).c_str(), engineKernel, kernel, false);
            benchmark::RegisterBenchmark ((std::string ("engineBlock/") + kernel->name).c_str(), engineKernel, kernel, true);

            for (const auto& [variantName, variant] : variants)
                for (const int blockSize : { 1, 32, 512, 4096 })
                    benchmark::RegisterBenchmark ((std::string ("floatBlocks/") + kernel->name + "/" + variantName + "/"
                                                   + std::to_string (blockSize)).c_str(),
                                                  floatBlocks, kernel, variant, blockSize);
        }
    });
}
