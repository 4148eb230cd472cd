// Feeds arbitrary bytes to the saved-state reader, as a damaged or foreign project file would.
// Every parameter must stay inside 0..1, and a block saved after loading must be a fixed point:
// loading it again into a fresh instance and saving gives the same bytes.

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

    KorvelAudioProcessor q;
    q.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    q.getStateInformation (second);

    if (first != second)
        std::abort();

    return 0;
}
