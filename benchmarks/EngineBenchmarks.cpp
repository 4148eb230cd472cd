// Cost of the engine alone at 48 kHz with heavy limiting: frame by frame (CDSP::processBlock of
// one frame, as CDSP::DoProcess runs it) in 512-frame blocks, or 512 frames at a time. Needs
// nothing but the engine library.
//
// engineAlone/<variant> runs the kernel the engine picks for this processor; engineKernel/<kernel>
// runs the stereo case frame by frame on each kernel this processor can run, engineBlock/<kernel>
// the same frames through CDSP::processBlock. The counters are those of BenchmarkProgramme.h.

#include "BenchmarkMain.h"
#include "BenchmarkProgramme.h"
#include "dsp/CDSP.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
    using namespace korvel::bench;

    void runEngine (benchmark::State& state, CDSP& dsp, Variant variant, bool inBlocks = false)
    {
        const auto& in = programme();
        dsp.prepare (sampleRate);

        const bool mono = variant == Variant::mono;
        const CDSP::FrameSettings frame = heavyFrame (variant);

        std::vector<double> outL ((size_t) blockSize), outR ((size_t) blockSize);
        std::vector<double> inL ((size_t) blockSize), inR ((size_t) blockSize);
        const std::vector<CDSP::FrameSettings> settings ((size_t) blockSize, frame);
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
                    dsp.processBlock (&inL[k], &inR[k], &outL[k], mono ? nullptr : &outR[k], 1, sampleRate, &frame, mono);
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
        CDSP dsp (korvel::params::engineScales());
        state.SetLabel (dsp.getKernelName());
        runEngine (state, dsp, variant);
    }

    // The engine with each kernel this processor can run, the portable one included, frame by
    // frame or in blocks.
    void engineKernel (benchmark::State& state, const korvel::dsp::EngineKernel* kernel, bool inBlocks)
    {
        CDSP dsp (korvel::params::engineScales(), *kernel);
        runEngine (state, dsp, Variant::stereo, inBlocks);
    }
}

BENCHMARK_CAPTURE (engineAlone, stereo, Variant::stereo);
BENCHMARK_CAPTURE (engineAlone, mono, Variant::mono);
BENCHMARK_CAPTURE (engineAlone, midSide, Variant::midSide);
BENCHMARK_CAPTURE (engineAlone, safe, Variant::safe);

int main (int argc, char** argv)
{
    return korvel::bench::runBenchmarks (argc, argv, [] {
        for (const auto* kernel : korvel::dsp::runnableKernels())
        {
            benchmark::RegisterBenchmark ((std::string ("engineKernel/") + kernel->name).c_str(), engineKernel, kernel, false);
            benchmark::RegisterBenchmark ((std::string ("engineBlock/") + kernel->name).c_str(), engineKernel, kernel, true);
        }
    });
}
