#pragma once

#include <array>
#include <string_view>

// The named delivery targets of --for: an integrated loudness and a true-peak ceiling, each as
// its source states it. Only published figures belong here.
namespace korvel::render
{
    struct DeliveryTarget
    {
        std::string_view name;
        double lufs;
        double ceilingDbtp;
        std::string_view source;
    };

    inline constexpr std::array<DeliveryTarget, 2> deliveryTargets {{
        { "ebu-r128",  -23.0, -1.0, "EBU R 128, broadcast programme loudness" },
        { "streaming", -14.0, -1.0, "the streaming services' published advice (Spotify's guide for artists); "
                                    "AES TD1008 also asks for -1 dBTP at a lossy encoder's input" },
    }};

    // The range a true-peak ceiling may be given in: Output can lower a master by 20 dB at most.
    inline constexpr double lowestCeilingDbtp = -20.0;
    inline constexpr double highestCeilingDbtp = 0.0;
}
