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
        std::vector<std::string> createdFolders;   // made by the plan, deepest first
    };

    // May create the output folder (and the preset folder).
    OutputPlan planOutputs (const Options&);

    // Removes the folders the plan made that are still empty, when a run wrote nothing into them.
    void removeFoldersLeftEmpty (const OutputPlan&);
}
