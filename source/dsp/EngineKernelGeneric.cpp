// The portable kernel: one value at a time with the C maths library. It needs nothing beyond
// standard C++, so it is the baseline on x86-64 and the kernel on every other processor.

#include "EngineFrame.h"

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
            static void store (double* p, Vec v) { *p = v; }
            static Vec gather (const double* p) { return *p; }
            static Vec abs (Vec x) { return std::fabs (x); }
            static Vec exp (Vec x) { return std::exp (x); }
            static Vec log10 (Vec x) { return std::log10 (x); }
            static double sum (Vec v) { return v; }
            static bool anyQuiet (Vec v) { return std::fabs (v) < korvel::gain::silenceFloor; }

            template <int n>
            static void expEach (double (&v)[n])
            {
                for (double& x : v)
                    x = std::exp (x);
            }

            static void expPair (double (&v)[2]) { expEach (v); }
            static void exp8 (double (&v)[8]) { expEach (v); }

            static void log10Pair (double (&v)[2])
            {
                for (double& x : v)
                    x = std::log10 (x);
            }
        };
    }

    const EngineKernel genericKernel { "generic", &FrameProcessor<ScalarOps>::process };
}
