#pragma once

#include <string>

// Unfinished output files, and their removal when the process is interrupted.
namespace korvel::render::tempfiles
{
    // Creates an empty file with a unique hidden name beside destination, opened for writing,
    // and remembers it. Returns the descriptor (or -1, with errno set) and the name.
    int create (const std::string& destination, std::string& tempPath);

    // Forgets a temporary file after deleting it.
    void discard (const std::string& tempPath);

    // Renames a finished temporary file to its destination and forgets it, as one step that an
    // interruption cannot split. Returns 0 or an errno value.
    int commit (const std::string& tempPath, const std::string& destination);

    // The permissions a newly created file would get (0666 less the process's umask).
    unsigned int newFileMode();

    // From now on SIGINT, SIGTERM and SIGHUP delete every remembered temporary file and then end
    // the process by the same signal. Call before starting any other thread: the signals are
    // blocked in the caller and the threads it starts, and handled by a watcher thread.
    void removeOnInterrupt();
}
