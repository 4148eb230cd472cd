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

    // How near a loudness target a render must land when no tolerance is given, in LU.
    inline constexpr double defaultToleranceLu = 0.1;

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
        std::optional<double> ceilingDbtp;         // the output's true peak stays at or below this
        bool outputGiven = false;                  // Output set here: a target may move Maximize only
        bool album = false;                        // one setting for all inputs, the album on target
        std::string savePreset;                    // a .vstpreset, or a folder of them, of the settings used

        bool json = false;
        bool quiet = false;
        int jobs = 0;                              // 0: one per core
        int blockSize = 512;

        // A master to deliver: the settings are chosen for a ceiling or for the album together, so
        // the output must be what the plug-in delivers (not its monitor mode).
        bool delivering() const noexcept { return ceilingDbtp.has_value() || album; }

        std::string makeDemo;                      // write the demo loop here and do nothing else
        bool help = false;
    };

    struct ParsedCommandLine
    {
        Options options;
        std::string error;   // one line, empty when the command line is good
    };

    ParsedCommandLine parseCommandLine (const std::vector<std::string>& args);

    // The usage text; it names the file formats given, by default those this build supports.
    std::string helpText (const std::vector<Container>& formats = supportedContainers());
}
