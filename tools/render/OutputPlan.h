#pragma once

#include "FileRender.h"
#include "RenderOptions.h"

#include <string>
#include <vector>

// Decides where each input's output goes, and refuses any plan that would write over an input
// or write two inputs to the same place.
namespace korvel::render
{
    struct OutputPlan
    {
        std::vector<FileJob> jobs;
        std::string error;   // one line; the whole run is refused
    };

    // May create the output folder.
    OutputPlan planOutputs (const Options&);
}
