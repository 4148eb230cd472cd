// Cost of the processor's float block processing at 48 kHz with heavy limiting, its engine on each
// kernel this processor can run: floatBlocks/<kernel>/<variant>/<block size>, in blocks of 1, 32,
// 512 and 4096 frames. The counters are those of BenchmarkProgramme.h.

#include "BenchmarkProgramme.h"
#include "JuceBenchmarkMain.h"
#include "PluginProcessor.h"
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace
{
    using namespace korvel::bench;

    // The processor's float block processing, its engine running on the given kernel.
    void floatBlocks (benchmark::State& state, const korvel::dsp::EngineKernel* kernel, Variant variant, int blockSize)
    {
        using namespace korvel::params;
        const auto& in = programme();
        const int channels = variant == Variant::mono ? 1 : 2;
        korvel::testing::ProcessorHarness harness (channels, sampleRate, blockSize);
        // The engine is replaced by one running on the given kernel before prepareToPlay, so that
        // call finds it in place.
        harness.processor->dsp = std::make_unique<CDSP> (korvel::params::engineScales(), *kernel);
        harness.processor->prepareToPlay (sampleRate, blockSize);
        harness.set (Index::maximize, heavyMaximize);
        // Only the midSide and safe variants switch these on, with a value of 1, and every other
        // parameter stays where the harness leaves it.
        harness.set (Index::channelMode, variant == Variant::midSide ? 1.0f : 0.0f);
        harness.set (Index::safeMode, variant == Variant::safe ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (channels, blockSize);
        int position = 0;
        int64_t frames = 0;

        for (auto _ : state)
        {
            // The block starts at position, and the mono variant reads the left channel alone.
            buffer.copyFrom (0, 0, in.left.data() + position, blockSize);
            if (channels == 2)
                buffer.copyFrom (1, 0, in.right.data() + position, blockSize);

            harness.process (buffer);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
            benchmark::ClobberMemory();

            // The wrap keeps every read inside the one-second programme: with 48000 frames and
            // blocks of 4096 it is modulo 43904, so position stays below 43904 and position + 4096
            // stays below 48000.
            position = (position + blockSize) % (in.size() - blockSize);
            frames += blockSize;
        }

        // The counters read the processor's engine after the last iteration, so limiting_bands
        // shows its final gain state.
        setCounters (state, frames, *harness.processor->dsp);
    }
}

int main (int argc, char** argv)
{
    return korvel::bench::runBenchmarksInJuce (argc, argv, [] {
        const std::pair<const char*, Variant> variants[] = {
            { "stereo", Variant::stereo }, { "mono", Variant::mono }, { "midSide", Variant::midSide }, { "safe", Variant::safe }
        };

        // Each kernel gets 4 variants × 4 block sizes, which is 16 benchmarks, named
        // floatBlocks/<kernel>/<variant>/<block size>.
        for (const auto* kernel : korvel::dsp::runnableKernels())
            for (const auto& [variantName, variant] : variants)
                for (const int blockSize : { 1, 32, 512, 4096 })
                    benchmark::RegisterBenchmark ((std::string ("floatBlocks/") + kernel->name + "/" + variantName + "/"
                                                   + std::to_string (blockSize)).c_str(),
                                                  floatBlocks, kernel, variant, blockSize);
    });
}
