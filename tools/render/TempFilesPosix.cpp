#include "TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace korvel::render::tempfiles
{
    namespace
    {
        std::mutex& lock()
        {
            static std::mutex m;
            return m;
        }

        std::vector<std::string>& pending()
        {
            static std::vector<std::string> paths;
            return paths;
        }

        // 0666 less the process's umask. umask can only be read by setting it: done once, from
        // removeOnInterrupt(), before files are written.
        mode_t newFileMode()
        {
            static const mode_t mode = []
            {
                const mode_t mask = ::umask (0);
                ::umask (mask);
                return (mode_t) (0666 & ~mask);
            }();
            return mode;
        }

        void forget (const std::string& path)
        {
            auto& p = pending();
            p.erase (std::remove (p.begin(), p.end(), path), p.end());
        }
    }

    int create (const std::string& destination, std::string& tempPath)
    {
        const std::filesystem::path dest (destination);
        const auto dir = dest.has_parent_path() ? dest.parent_path() : std::filesystem::path (".");
        std::string pattern = (dir / ("." + dest.filename().string() + ".korvel-XXXXXX")).string();

        std::lock_guard<std::mutex> guard (lock());
        const int fd = ::mkstemp (pattern.data());
        if (fd >= 0)
        {
            tempPath = pattern;
            pending().push_back (pattern);
        }
        return fd;
    }

    void discard (const std::string& tempPath)
    {
        std::lock_guard<std::mutex> guard (lock());
        ::unlink (tempPath.c_str());
        forget (tempPath);
    }

    int commit (const std::string& tempPath, const std::string& destination)
    {
        std::lock_guard<std::mutex> guard (lock());
        const int result = ::rename (tempPath.c_str(), destination.c_str()) == 0 ? 0 : errno;
        if (result == 0)
            forget (tempPath);
        return result;
    }

    int finish (int fd)
    {
        return ::fsync (fd) == 0 && ::fchmod (fd, newFileMode()) == 0 ? 0 : errno;
    }

    // SIGINT, SIGTERM and SIGHUP are blocked in the caller and the threads it starts, and
    // handled by a watcher thread, which ends the process by the same signal.
    void removeOnInterrupt()
    {
        newFileMode();

        sigset_t signals;
        sigemptyset (&signals);
        for (int s : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&signals, s);
        pthread_sigmask (SIG_BLOCK, &signals, nullptr);

        std::thread ([signals]
        {
            int received = 0;
            sigwait (&signals, &received);

            // Held until the process ends, so no file is renamed half-way through this.
            lock().lock();
            for (const auto& path : pending())
                ::unlink (path.c_str());

            std::signal (received, SIG_DFL);
            pthread_sigmask (SIG_UNBLOCK, &signals, nullptr);
            std::raise (received);
        }).detach();
    }
}
