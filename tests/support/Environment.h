#pragma once

#include <cstdlib>

namespace korvel::testing
{
    // Sets an environment variable for this process unless it is set already.
    inline void setEnvironmentDefault (const char* name, const char* value)
    {
       #ifdef _WIN32
        if (std::getenv (name) == nullptr)
            _putenv_s (name, value);
       #else
        setenv (name, value, 0);
       #endif
    }
}
