#pragma once

#include "Outcome.h"

#include <string>
#include <vector>

// Reads a plug-in state saved by a host: the processor's own state block, as a host stores it
// (the block may be followed by data the framework's VST3 client appends), or a VST3 preset
// file (.vstpreset), whose component-state chunk holds that block. Writes such presets too.
namespace korvel::render
{
    // Fills block with the bytes setStateInformation takes.
    Outcome loadStateBlock (const std::string& path, std::vector<char>& block);

    // The plug-in's VST3 class ID as a preset file spells it: 32 hexadecimal digits.
    std::string vst3ClassId();

    // Writes block as the component state of a .vstpreset for the plug-in, which a host loads
    // into it. The file is written under a temporary name and renamed when complete.
    Outcome saveVst3Preset (const std::string& path, const std::vector<char>& block);
}
