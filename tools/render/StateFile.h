#pragma once

#include "Outcome.h"

#include <string>
#include <vector>

// Reads a plug-in state saved by a host: the processor's own state block, as a host stores it
// (the block may be followed by data the framework's VST3 client appends), or a VST3 preset
// file (.vstpreset), whose component-state chunk holds that block.
namespace korvel::render
{
    // Fills block with the bytes setStateInformation takes.
    Outcome loadStateBlock (const std::string& path, std::vector<char>& block);
}
