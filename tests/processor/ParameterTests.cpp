/*
 * Checks the parameter declarations against formulas written out in full. Each unit readout,
 * alternative readout and gain factor that params derives from a normalised value must give
 * identical bits on all 1001 steps a continuous knob can take. Every declared unit scale must also
 * survive the trip from normalised to unit and back within 1e-12. The step values come from a real
 * KorvelAudioProcessor, so they carry the snapping and single-precision storage of its parameters.
 */
#include "Parameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace params = korvel::params;

namespace
{
    // Compares bit patterns, so unlike ==, 0.0 and -0.0 count as different and a NaN matches
    // itself.
    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    // Every value a continuous parameter can hold: its 1001 steps, as the parameter stores them.
    std::vector<float> everyStep (juce::AudioParameterFloat& parameter)
    {
        std::vector<float> values;
        for (int k = 0; k <= 1000; ++k)
        {
            // Setting through the host interface and reading back with get() yields the value as
            // the parameter stores it in single precision, not k / 1000 computed in double.
            parameter.setValueNotifyingHost ((float) k / 1000.0f);
            values.push_back (parameter.get());
        }
        return values;
    }

    juce::AudioParameterFloat& knob (KorvelAudioProcessor& p, params::Index i)
    {
        return *dynamic_cast<juce::AudioParameterFloat*> (p.getParameters()[i]);
    }
}

// The declared scalings are the formulas the engine, the meters and the readouts were written
// with, bit for bit, on every step: a different operation order would change the sound or a
// readout somewhere.
TEST (Parameters, DeclaredScalingMatchesTheWrittenOutFormulasOnEveryStep)
{
    // The written-out gains form 10^x as exp(x · ln10). They must match the declared gain bit for
    // bit in exactly this form.
    constexpr double ln10 = 2.302585092994046;
    using Formula = std::function<double (double)>;
    struct Case { params::Index index; const char* what; Formula declared; Formula written; };
    // Each helper captures an index and returns a one-argument formula, so declared and written
    // formulas share one signature in the table.
    const auto inUnit = [] (params::Index i) { return [i] (double v) { return params::inUnit (i, v); }; };
    const auto inAlternative = [] (params::Index i) { return [i] (double v) { return params::inAlternative (i, v); }; };
    const auto gain = [] (params::Index i) { return [i] (double v) { return params::gainFactor (i, v); }; };

    // Worked rows: release at 0.5 gives 100 + 1400 · 0.5 = 800, and input at 0.7 gives a readout
    // of 14 - 20 = -6 and a gain of exp(-0.3 · ln10). The two release unit rows are written in
    // different operand orders, and both must match the one declared scaling.
    const Case cases[] = {
        { params::maximize, "dB readout",         inUnit (params::maximize),        [] (double v) { return v * 20.0; } },
        { params::maximize, "percent readout",    inAlternative (params::maximize), [] (double v) { return v * 100.0; } },
        { params::maximize, "gain",               gain (params::maximize),          [] (double v) { return std::exp (20.0 * v / 20.0 * ln10); } },
        { params::release,  "engine's release",   inUnit (params::release),         [] (double v) { return 100.0 + 1400.0 * v; } },
        { params::release,  "readout",            inUnit (params::release),         [] (double v) { return v * 1400.0 + 100.0; } },
        { params::release,  "seconds",            inAlternative (params::release),  [] (double v) { return 0.1 + 1.4 * v; } },
        { params::softknee, "readout",            inUnit (params::softknee),        [] (double v) { return v * 100.0; } },
        { params::chLink,   "readout",            inUnit (params::chLink),          [] (double v) { return v * 100.0; } },
        { params::softclip, "readout",            inUnit (params::softclip),        [] (double v) { return v * 100.0; } },
        { params::input,    "readout",            inUnit (params::input),           [] (double v) { return v * 20.0 - 20.0; } },
        { params::input,    "gain",               gain (params::input),             [] (double v) { return std::exp ((20.0 * v - 20.0) / 20.0 * ln10); } },
        { params::output,   "readout",            inUnit (params::output),          [] (double v) { return v * 20.0 - 20.0; } },
        { params::output,   "gain",               gain (params::output),            [] (double v) { return std::exp ((20.0 * v - 20.0) / 20.0 * ln10); } },
    };

    KorvelAudioProcessor p;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (params::declarationOf (c.index).id) + " " + c.what);
        // Counts every differing step instead of stopping at the first, so a failure reports how
        // many of the 1001 steps are off.
        int differing = 0;
        for (const float v : everyStep (knob (p, c.index)))
            differing += sameBits (c.declared (v), c.written (v)) ? 0 : 1;
        EXPECT_EQ (differing, 0);
    }
}

// A value given in a unit (a renderer flag) comes back as the step that shows it.
TEST (Parameters, UnitsConvertBothWays)
{
    for (const auto& d : params::all)
    {
        // Toggles have no continuous scale and are skipped. For the rest, both the main scale and
        // the alternative, where one exists, are checked.
        if (d.kind != params::Kind::continuous)
            continue;
        SCOPED_TRACE (d.id);
        for (const auto& scale : { d.scale, d.alternative })
        {
            if (! scale.exists())
                continue;
            for (int k = 0; k <= 1000; ++k)
            {
                // The trip starts on the normalised side: each step goes to its unit value and
                // must come back within 1e-12 of where it began.
                const double v = k / 1000.0;
                EXPECT_NEAR (scale.toNormalised (scale.fromNormalised (v)), v, 1e-12) << scale.unit << " step " << k;
            }
        }
    }
}
