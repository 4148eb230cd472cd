#pragma once

#include <cstddef>

namespace korvel::skin
{
    // Lets the system take back this process's copy of the memory pages that hold some bytes,
    // where they are read-only pages of a file the process has mapped (the module's compiled-in
    // pictures): the system reads them again from its file cache when they are next used, as it
    // does after taking them back itself when memory is short. Only pages the bytes fill whole
    // are given back. Bytes anywhere else, and on systems without a way to do this, are left as
    // they are. Returns whether any page was given back.
    bool releaseFilePages (const unsigned char* data, std::size_t size);
}
