#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

// What differs between systems apart from the temporary files (TempFiles.h): how the command
// line and file names are encoded, and the console. Inside the renderer every text, file names
// included, is UTF-8. One implementation per system: PlatformPosix.cpp and PlatformWindows.cpp.
namespace korvel::render::platform
{
    // The program's arguments after its name, in UTF-8.
    std::vector<std::string> arguments (int argc, char** argv);

    // Whether stderr is a terminal that can show the progress line, which redraws itself with
    // ANSI escape codes.
    bool progressTerminal();

    // Why the file at path cannot be read as an input: a system error message, or "not a
    // regular file"; empty when it can.
    std::string whyUnreadable (const std::string& path);

    // libsndfile's sf_open for reading, given a UTF-8 path.
    SNDFILE* openSoundFile (const std::string& path, SF_INFO& info);
}
