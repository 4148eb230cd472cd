#pragma once

#include <string>

// Unfinished output files, and their removal when the process is interrupted. Paths are UTF-8.
// One implementation per system: TempFilesPosix.cpp and TempFilesWindows.cpp.
namespace korvel::render::tempfiles
{
    // Creates an empty file with a unique hidden name beside destination, opened for writing,
    // and remembers it. Returns the descriptor (or -1, with errno set) and the name.
    int create (const std::string& destination, std::string& tempPath);

    // Makes a finished file's contents durable and gives it the permissions an ordinary new
    // file would get. Returns 0 or an errno value.
    int finish (int fd);

    // Forgets a temporary file after deleting it.
    void discard (const std::string& tempPath);

    // Renames a finished temporary file to its destination, replacing any file there, and
    // forgets it, as one step that an interruption cannot split. Returns 0 or an errno value.
    int commit (const std::string& tempPath, const std::string& destination);

    // From now on an interruption (Ctrl-C, termination, the terminal closing) deletes every
    // remembered temporary file and then ends the process as the interruption would have.
    // Call before starting any other thread.
    void removeOnInterrupt();
}
