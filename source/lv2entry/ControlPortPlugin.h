#pragma once

#include <lv2/core/lv2.h>

namespace korvel::lv2
{
    // The control-port plug-in's descriptor (ControlPorts.h). Each of its instances holds one of
    // the framework's, given the same host features, and turns control values into the patch
    // messages the framework's wrapper reads.
    const LV2_Descriptor* controlPortDescriptor (const LV2_Descriptor& framework);
}
