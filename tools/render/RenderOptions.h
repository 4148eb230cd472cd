#pragma once

#include "AudioFile.h"

#include <optional>
#include <string>
#include <vector>

// The renderer's command line, parsed into what a run needs. Parsing checks every flag and
// value; files are looked at later.
namespace korvel::render
{
    struct ParameterAssignment
    {
        int parameter;      // korvel::params::Index
        float normalised;   // 0..1, before the parameter snaps it to its step
    };

    struct LoudnessTarget
    {
        double lufs;
        double tolerance;
    };

    struct Options
    {
        std::vector<std::string> inputs;
        std::string output;                        // a file, or a folder for several inputs
        std::optional<Container> container;        // --format; else from -o's extension or the input's
        std::optional<Encoding> encoding;          // --bits; else the input's
        bool dither = true;

        std::string stateFile;                     // applied before the parameter flags
        std::vector<ParameterAssignment> assignments;   // in command-line order; the last one wins
        std::optional<LoudnessTarget> target;

        bool json = false;
        bool quiet = false;
        int jobs = 0;                              // 0: one per core
        int blockSize = 512;

        std::string makeDemo;                      // write the demo loop here and do nothing else
        bool help = false;
    };

    struct ParsedCommandLine
    {
        Options options;
        std::string error;   // one line, empty when the command line is good
    };

    ParsedCommandLine parseCommandLine (const std::vector<std::string>& args);

    std::string helpText();
}
