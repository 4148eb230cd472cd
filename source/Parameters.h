#pragma once

#include <array>
#include <string_view>

// The eleven automatable parameters, declared once. Their order is the index the host sees,
// and their IDs are what saved states and host automation refer to: neither may change.
namespace korvel::params
{
    enum Index
    {
        enable, channelMode, safeMode, monitor,
        maximize, release, softknee, chLink, softclip, input, output,
        count
    };

    enum class Kind { toggle, continuous };

    struct Declaration
    {
        std::string_view id;
        std::string_view name;
        Kind kind;
        float defaultValue;
    };

    inline constexpr std::array<Declaration, count> all {{
        { "dbEnable",       "Enable",       Kind::toggle,     1.0f },
        { "dbChannel_mode", "Channel Mode", Kind::toggle,     0.0f },
        { "dbSafe_mode",    "Safe Mode",    Kind::toggle,     0.0f },
        { "dbMonitor",      "Monitor",      Kind::toggle,     0.0f },
        { "dbMaximize",     "Maximize",     Kind::continuous, 0.0f },
        { "dbRelease",      "Release",      Kind::continuous, 0.5f },
        { "dbSoftknee",     "Softknee",     Kind::continuous, 0.2f },
        { "dbCH_link",      "CH Link",      Kind::continuous, 0.7f },
        { "dbSoftclip",     "Softclip",     Kind::continuous, 0.1f },
        { "dbInput",        "Input",        Kind::continuous, 1.0f },
        { "dbOutput",       "Output",       Kind::continuous, 0.995f },
    }};

    // Continuous values run from 0 to 1 in steps of this size.
    inline constexpr float step = 0.001f;

    // A switch is on while its stored value is at least one half.
    inline constexpr bool isOn (double value) noexcept { return value >= 0.5; }

    // Equality of two single-precision values within one unit of rounding, used wherever a
    // value from outside (a saved state, a knob) is compared with a parameter before setting it.
    bool approximatelyEqual (float a, float b) noexcept;
}
