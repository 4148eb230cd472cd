// Feeds arbitrary bytes to the saved-state reader, as a damaged or foreign project file would.
// Every parameter must stay inside 0..1; a block saved after loading must be a fixed point
// (loading it again changes nothing and saves the same bytes); and a fresh instance loading it
// holds the same values, within the reader's one-unit-of-rounding equality.

#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    KorvelAudioProcessor p;
    p.setStateInformation (data, (int) size);

    for (auto* param : p.getParameters())
    {
        const float v = param->getValue();
        if (! (v >= 0.0f && v <= 1.0f))
            std::abort();
    }

    juce::MemoryBlock first;
    p.getStateInformation (first);

    p.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    p.getStateInformation (second);
    if (first != second)
        std::abort();

    KorvelAudioProcessor q;
    q.setStateInformation (first.getData(), (int) first.getSize());
    for (int i = 0; i < p.getParameters().size(); ++i)
        if (! korvel::params::approximatelyEqual (p.getParameters()[i]->getValue(), q.getParameters()[i]->getValue()))
            std::abort();

    return 0;
}
