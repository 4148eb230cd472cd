// The portable kernel: one value at a time with the C maths library. It needs nothing beyond
// standard C++, so it is the baseline on x86-64 and AArch64 and the kernel on every other processor.

#include "EngineWavefront.h"

#include <cmath>

namespace korvel::dsp
{
    namespace
    {
        struct ScalarOps
        {
            using Vec = double;
            static constexpr int width = 1;

            static Vec load (const double* p) { return *p; }
            static Vec loadu (const double* p) { return *p; }
            static void store (double* p, Vec v) { *p = v; }
            static Vec gather (const double* p) { return *p; }
            static Vec abs (Vec x) { return std::fabs (x); }
            static Vec exp (Vec x) { return std::exp (x); }
            static Vec log10 (Vec x) { return std::log10 (x); }
            static double last (Vec v) { return v; }
            static Vec shiftIn (Vec prev, Vec) { return prev; }
            static bool anyQuiet (Vec v) { return std::fabs (v) < korvel::gain::silenceFloor; }

            static void exp8 (double (&v)[8]) { expValues (v, 8); }

            static void expValues (double* v, int count)
            {
                for (int i = 0; i < count; ++i)
                    v[i] = std::exp (v[i]);
            }

            static void log10Values (double* v, int count)
            {
                for (int i = 0; i < count; ++i)
                    v[i] = std::log10 (v[i]);
            }
        };
    }

    const EngineKernel genericKernel { "generic", &RunProcessor<ScalarOps>::process, &RunProcessor<ScalarOps>::outputGain };
}
