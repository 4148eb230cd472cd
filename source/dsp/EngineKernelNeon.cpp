// The AArch64 kernel: two lanes of Advanced SIMD, which every AArch64 processor has, with the
// inline vector exp and log10 of NeonMaths.h (glibc has no vector maths for AArch64).

#include "EngineWavefront.h"
#include "NeonMaths.h"

namespace korvel::dsp
{
    namespace
    {
        // GCC's own vector type, for the operators and comparisons the formulas are written with;
        // it has the layout of a NEON register, so the intrinsics take it through a cast.
        typedef double Pair __attribute__ ((vector_size (16)));

        inline Pair expLanes2 (Pair x) { return (Pair) neon::exp ((float64x2_t) x); }
        inline Pair log10Lanes2 (Pair x) { return (Pair) neon::log10 ((float64x2_t) x); }

        // Applies a vector function to count values in place, two at a time; a last single value
        // travels with a filler that needs no special case.
        void inPairs (double* v, int count, double filler, Pair (*function) (Pair))
        {
            for (int i = 0; i < count; i += 2)
            {
                const bool two = count - i >= 2;
                const Pair r = function (Pair { v[i], two ? v[i + 1] : filler });
                v[i] = r[0];
                if (two)
                    v[i + 1] = r[1];
            }
        }

        struct NeonOps
        {
            using Vec = Pair;
            static constexpr int width = 2;

            static Vec load (const double* p) { return (Vec) vld1q_f64 (p); }
            static Vec loadu (const double* p) { return (Vec) vld1q_f64 (p); }
            static void store (double* p, Vec v) { vst1q_f64 (p, (float64x2_t) v); }
            static Vec gather (const double* p) { return Vec { p[0], p[1] }; }
            static Vec pair (double a, double b) { return Vec { a, b }; }
            static Vec abs (Vec x) { return (Vec) vabsq_f64 ((float64x2_t) x); }
            static Vec exp (Vec x) { return expLanes2 (x); }
            static Vec log10 (Vec x) { return log10Lanes2 (x); }
            static double last (Vec v) { return v[1]; }

            // { prev[1], cur[0] }
            static Vec shiftIn (Vec prev, Vec cur) { return (Vec) vextq_f64 ((float64x2_t) prev, (float64x2_t) cur, 1); }

            static bool anyQuiet (Vec v)
            {
                const auto quiet = abs (v) < Vec { korvel::gain::silenceFloor, korvel::gain::silenceFloor };
                return (quiet[0] | quiet[1]) != 0;
            }

            static void exp8 (double (&v)[8]) { expValues (v, 8); }

            static void expValues (double* v, int count) { inPairs (v, count, 0.0, expLanes2); }
            static void log10Values (double* v, int count) { inPairs (v, count, 1.0, log10Lanes2); }
        };
    }

    const EngineKernel neonKernel { "neon", &RunProcessor<NeonOps>::process, &RunProcessor<NeonOps>::outputGain };
}
