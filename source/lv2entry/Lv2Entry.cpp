// The LV2 plug-ins' entry point. The framework's wrapper exports lv2_descriptor itself; the build
// renames that one in the wrapper's compilation unit (to KORVEL_FRAMEWORK_LV2_DESCRIPTOR), so that
// hosts reach this one. Index 0 is the framework's plug-in, handed the host's features as the
// wrapper insists on reading them (HostFeatures), with everything else left to it; index 1 is the
// control-port plug-in riding on it (ControlPortPlugin).

#include "lv2entry/ControlPortPlugin.h"
#include "lv2entry/HostFeatures.h"

extern "C" const LV2_Descriptor* KORVEL_FRAMEWORK_LV2_DESCRIPTOR (uint32_t index);

namespace
{
    const LV2_Descriptor& frameworkDescriptor() { return *KORVEL_FRAMEWORK_LV2_DESCRIPTOR (0); }

    LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath,
                            const LV2_Feature* const* hostFeatures)
    {
        const korvel::lv2::HostFeatures features (hostFeatures);
        return frameworkDescriptor().instantiate (&frameworkDescriptor(), sampleRate, bundlePath, features.get());
    }
}

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index == 1)
        return korvel::lv2::controlPortDescriptor (frameworkDescriptor());
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descriptor = []
    {
        LV2_Descriptor d = frameworkDescriptor();
        d.instantiate = instantiate;
        return d;
    }();
    return &descriptor;
}
