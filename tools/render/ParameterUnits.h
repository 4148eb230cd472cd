#pragma once

#include "Parameters.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The renderer's friendly parameter flags (--maximize 6dB, --release 400ms ...) and their units.
// Each unit maps a value the user typed onto the parameter's 0..1 value with the same scaling
// the plug-in's readouts use, so "6 dB" here is the "6.00 dB" a user sees on the Maximize knob.
namespace korvel::render
{
    struct KnobFlag
    {
        std::string_view flag;          // e.g. "--maximize"
        params::Index parameter;
        std::string_view placeholder;   // the value's name in the help, e.g. "G"
        std::string_view description;   // e.g. "Maximize gain"
        std::string_view shortName;     // in the list of defaults, e.g. "maximize"
        std::string_view examples;      // appended to the flag's help line; may be empty

        // The units a value may be given in: the parameter's own (how it is shown), then its
        // alternative, if it has one.
        std::vector<params::Scale> units() const;

        // "0 to 20 dB, or 0 to 100 %", with the units joined by separator.
        std::string ranges (std::string_view separator) const;
    };

    // The continuous parameters' flags, one row each, in host order.
    const std::array<KnobFlag, params::countOf (params::Kind::continuous)>& knobFlags();
    const KnobFlag* findKnobFlag (std::string_view flag);

    // A switch flag (--ms, --safe, --monitor) and the parameter it turns on, or -1.
    int switchForFlag (std::string_view flag);

    struct ParsedValue
    {
        float normalised = 0.0f;   // before the parameter's own snapping to its 0.001 step
        std::string error;         // empty when the text was accepted
    };

    // "6dB", "-3 dB", "30%", "0.4s" ... for one flag; a number without a valid unit, or one
    // outside the range, is an error that names the accepted units.
    ParsedValue parseKnobValue (const KnobFlag& flag, std::string_view text);

    // "dbMaximize=0.3": a raw 0..1 value by parameter ID.
    struct RawAssignment
    {
        int parameter = -1;
        float normalised = 0.0f;
        std::string error;
    };

    RawAssignment parseRawAssignment (std::string_view text);

    // A plain decimal number (no unit), or nothing when the text is not one. Locale-free.
    std::optional<double> parseNumber (std::string_view text);

    // How a parameter's 0..1 value reads to a user: "6.00 dB", "400.0 ms", "20.0 %", "on".
    std::string displayValue (int parameter, float normalised);

    // A continuous value in its unit, rounded to its text decimals, without trailing zeros:
    // "800 ms", "-0.1 dB".
    std::string shortValue (params::Index parameter, float normalised);
}
