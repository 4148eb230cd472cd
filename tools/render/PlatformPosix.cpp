/*
 * The POSIX side of the platform layer: arguments are taken as they arrive, already treated as
 * UTF-8 bytes, and paths go straight to stat, access and sf_open.
 */
#include "Platform.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::render::platform
{
    std::vector<std::string> arguments (int argc, char** argv)
    {
        return std::vector<std::string> (argv + 1, argv + argc);
    }

    bool progressTerminal()
    {
        return ::isatty (STDERR_FILENO);
    }

    // stat follows symbolic links, so a link to a regular file is accepted. Each failure returns
    // the message for the errno of the call that failed, and access checks read permission for the
    // real user.
    std::string whyUnreadable (const std::string& path)
    {
        struct stat st {};
        if (::stat (path.c_str(), &st) != 0)
            return std::strerror (errno);
        if (! S_ISREG (st.st_mode))
            return "not a regular file";
        if (::access (path.c_str(), R_OK) != 0)
            return std::strerror (errno);
        return {};
    }

    SNDFILE* openSoundFile (const std::string& path, SF_INFO& info)
    {
        return sf_open (path.c_str(), SFM_READ, &info);
    }
}
