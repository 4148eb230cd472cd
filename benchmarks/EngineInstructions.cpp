// The engine's work on a number of frames of the benchmark programme, for counting instructions
// under an emulator (scripts/arm64/count-instructions.sh), where no timing means anything:
//   korvel_engine_instructions FRAMES [safe|default] [block|frame] [KERNEL]
// runs FRAMES frames (at most a second's worth) in one block (the wavefront path) or frame by
// frame, on the kernel named (one this processor runs) or else the one the engine picks. Everything else it does is the same whatever FRAMES is, so
// the difference between two counts is the engine's work alone.

#include "BenchmarkProgramme.h"
#include "dsp/CDSP.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main (int argc, char** argv)
{
    using namespace korvel::bench;
    const auto& in = programme();
    const int frames = argc > 1 ? std::atoi (argv[1]) : 0;
    const std::string mode = argc > 2 ? argv[2] : "safe";
    const std::string path = argc > 3 ? argv[3] : "block";
    const auto kernels = korvel::dsp::runnableKernels();
    const korvel::dsp::EngineKernel* kernel = kernels.kernels[0];
    if (argc > 4)
    {
        kernel = nullptr;
        for (const auto* k : kernels)
            if (argv[4] == std::string (k->name))
                kernel = k;
    }
    if (frames < 1 || frames > in.size() || (mode != "safe" && mode != "default") || (path != "block" && path != "frame")
        || kernel == nullptr)
    {
        std::fprintf (stderr, "usage: %s FRAMES(1..%d) [safe|default] [block|frame] [KERNEL]\n", argv[0], in.size());
        return 2;
    }

    const std::vector<double> inL (in.left.begin(), in.left.end()), inR (in.right.begin(), in.right.end());
    std::vector<double> outL (inL.size()), outR (inR.size());
    const CDSP::FrameSettings frame = heavyFrame (mode == "safe" ? Variant::safe : Variant::stereo);
    const std::vector<CDSP::FrameSettings> settings (inL.size(), frame);

    CDSP dsp (korvel::params::engineScales(), *kernel);
    dsp.prepare (sampleRate, in.size());
    if (path == "block")
        dsp.processBlock (inL.data(), inR.data(), outL.data(), outR.data(), frames, sampleRate, settings.data(), false);
    else
        for (size_t f = 0; f < (size_t) frames; ++f)
            dsp.processBlock (&inL[f], &inR[f], &outL[f], &outR[f], 1, sampleRate, &frame, false);

    // The bands limiting at the end show that the programme drove every one of them.
    std::printf ("%s kernel, %d frames, %d of %d bands limiting\n", dsp.getKernelName(), frames, limitingBands (dsp), CDSP::numBands);
    return 0;
}
