#include "skin/FilePages.h"

#if defined (__linux__)
 #include <sys/mman.h>
 #include <unistd.h>

 #include <algorithm>
 #include <cstdint>
 #include <cstdio>
 #include <memory>
 #include <mutex>
 #include <vector>
#endif

namespace korvel::skin
{
   #if defined (__linux__)
    namespace
    {
        struct Mapping
        {
            std::uintptr_t begin = 0, end = 0;
        };

        // The read-only private mapping of a file that holds an address, from the system's list
        // of the process's mappings; empty when the address is in any other kind of memory.
        // Giving back pages of anonymous or writable memory would lose what is in them.
        Mapping readOnlyFileMappingAt (std::uintptr_t address)
        {
            std::unique_ptr<std::FILE, int (*) (std::FILE*)> maps (std::fopen ("/proc/self/maps", "r"), &std::fclose);
            if (maps == nullptr)
                return {};

            // One mapping a line; a line longer than the buffer (a long path) is read on as
            // pieces that do not parse.
            char line[512];
            while (std::fgets (line, sizeof (line), maps.get()) != nullptr)
            {
                unsigned long begin = 0, end = 0, offset = 0, inode = 0;
                unsigned int major = 0, minor = 0;
                char permissions[5] = {};
                if (std::sscanf (line, "%lx-%lx %4s %lx %x:%x %lu", &begin, &end, permissions, &offset, &major, &minor, &inode) != 7
                    || address < begin || address >= end)
                    continue;

                const bool readOnlyPrivate = permissions[0] == 'r' && permissions[1] == '-' && permissions[3] == 'p';
                return readOnlyPrivate && inode != 0 ? Mapping { begin, end } : Mapping {};
            }
            return {};
        }

        // Mappings found to be read-only file pages; a module's stay where they are while it is
        // loaded, and the pictures lie in one of them.
        std::mutex knownLock;
        std::vector<Mapping> known;

        bool inReadOnlyFileMapping (std::uintptr_t begin, std::uintptr_t end)
        {
            const std::lock_guard<std::mutex> guard (knownLock);
            const auto holds = [&] (const Mapping& m) { return m.begin <= begin && end <= m.end; };
            if (std::any_of (known.begin(), known.end(), holds))
                return true;

            const auto found = readOnlyFileMappingAt (begin);
            if (! holds (found))
                return false;
            known.push_back (found);
            return true;
        }
    }

    bool releaseFilePages (const unsigned char* data, std::size_t size)
    {
        const auto page = (std::uintptr_t) sysconf (_SC_PAGESIZE);
        if (data == nullptr || page == 0)
            return false;

        const auto first = ((std::uintptr_t) data + page - 1) / page * page;
        const auto last = ((std::uintptr_t) data + size) / page * page;
        if (first >= last || ! inReadOnlyFileMapping (first, last))
            return false;

        return madvise (reinterpret_cast<void*> (first), last - first, MADV_DONTNEED) == 0;
    }
   #else
    bool releaseFilePages (const unsigned char*, std::size_t)
    {
        return false;
    }
   #endif
}
