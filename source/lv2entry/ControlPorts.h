#pragma once

#include "Parameters.h"
#include "lv2entry/PortsIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The second plug-in in the LV2 bundle, for hosts that set a plug-in through control ports alone
// (Audacity, lilv's lv2apply, stage and pedalboard devices): the same processor, run by the
// framework's wrapper, with one control input per parameter instead of patch parameters. Its
// URI and name are the build's (KORVEL_LV2_PORTS_URI, KORVEL_LV2_PORTS_NAME in PortsIdentity.h).
//
// Its ports, and how a control's value becomes the parameter's 0..1 value, are stated here once
// for the plug-in and for the description the build writes of it.
namespace korvel::lv2::controlPorts
{
    // The processor's buses: stereo in, stereo out.
    inline constexpr uint32_t audioChannels = 2;

    // The framework's ports, in its order: the audio inputs, the audio outputs, then these.
    enum class FrameworkPort : uint32_t { eventsIn, eventsOut, latency, freeWheeling, enabled };
    constexpr uint32_t frameworkIndex (FrameworkPort p) noexcept { return 2 * audioChannels + (uint32_t) p; }

    // This plug-in's: the same audio ports at the same indices, the latency, then one control per
    // parameter in the table's order. The framework's free-wheeling and enabled ports are left
    // out: Korvel ignores the first, and the second would be a second Enable beside dbEnable,
    // which saved states hold.
    inline constexpr uint32_t latency = 2 * audioChannels;
    inline constexpr uint32_t firstControl = latency + 1;
    inline constexpr uint32_t portCount = firstControl + (uint32_t) params::count;

    // A control in the parameter's unit (dB, ms, %), so a host's own dialog can show "6 dB";
    // a switch from 0 to 1.
    struct Range
    {
        double minimum, maximum, defaultValue;
    };

    // A stored value on the parameter's 0.001 grid, as the parameter itself keeps it.
    inline double onGrid (double normalised) noexcept
    {
        const double steps = std::round (1.0 / (double) params::step);
        return std::round (normalised * steps) / steps;
    }

    inline Range rangeOf (const params::Declaration& d) noexcept
    {
        if (d.kind == params::Kind::toggle)
            return { 0.0, 1.0, params::isOn (d.defaultValue) ? 1.0 : 0.0 };
        return { d.scale.lowest(), d.scale.highest(), d.scale.fromNormalised (onGrid (d.defaultValue)) };
    }

    // A control's value as the parameter's 0..1 value; the parameter then snaps it to its grid.
    inline float parameterValue (const params::Declaration& d, float control) noexcept
    {
        if (d.kind == params::Kind::toggle)
            return params::isOn (control) ? 1.0f : 0.0f;
        const auto range = rangeOf (d);
        const double clamped = std::min (std::max ((double) control, range.minimum), range.maximum);
        return (float) d.scale.toNormalised (clamped);
    }
}
