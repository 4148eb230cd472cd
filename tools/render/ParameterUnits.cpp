/*
 * Maps the renderer's knob and switch flags onto plug-in parameters, and converts values between
 * the units a user types and the parameters' 0..1 values. KnobFlag::units lists a parameter's own
 * scale, then its alternative. parseKnobValue tries those units in that order: it matches the unit
 * as a suffix, parses the number in front of it, checks it against that unit's range and
 * normalises it. A constexpr table holds one row per continuous parameter, and a static_assert
 * checks at compile time that the rows follow params::all. parseRawAssignment takes ID=value with
 * a raw 0..1 value, while displayValue and shortValue turn 0..1 values back into text for reports
 * and help.
 */
#include "ParameterUnits.h"

#include "Parameters.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvel::render
{
    namespace
    {
        using namespace korvel::params;

        // Strips whitespace from both ends. The cast to unsigned char keeps std::isspace defined
        // for bytes above 127, such as the bytes of UTF-8 characters.
        std::string_view trim (std::string_view s)
        {
            while (! s.empty() && std::isspace ((unsigned char) s.front()))
                s.remove_prefix (1);
            while (! s.empty() && std::isspace ((unsigned char) s.back()))
                s.remove_suffix (1);
            return s;
        }

        // Checks the lengths first, then compares byte by byte after tolower. Unit suffixes are
        // matched this way, so "6DB" and "6dB" both match "dB".
        bool equalsIgnoringCase (std::string_view a, std::string_view b)
        {
            return a.size() == b.size()
                && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                               { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
        }

        // %g drops trailing zeros, so range ends read "0" and "20" rather than "0.000000" and
        // "20.000000".
        std::string formatNumber (double v)
        {
            char buf[32];
            std::snprintf (buf, sizeof buf, "%g", v);
            return buf;
        }
    }

    // The parameter's own scale comes first, so its displayed unit is tried first when parsing and
    // named first in ranges(). The alternative is added only when it exists().
    std::vector<Scale> KnobFlag::units() const
    {
        const auto& d = declarationOf (parameter);
        if (d.alternative.exists())
            return { d.scale, d.alternative };
        return { d.scale };
    }

    // The separator goes only between units, so a parameter with one unit gets none. The unit
    // follows a space, giving "100 %".
    std::string KnobFlag::ranges (std::string_view separator) const
    {
        std::string list;
        for (const auto& u : units())
        {
            if (! list.empty())
                list += separator;
            list += formatNumber (u.lowest()) + " to " + formatNumber (u.highest()) + " " + std::string (u.unit);
        }
        return list;
    }

    namespace
    {
        // The array is sized by countOf (Kind::continuous), and the static_assert below compares
        // each row's parameter with the continuous entries of params::all in order. A new
        // continuous parameter therefore needs a row here, in the same place.
        constexpr std::array<KnobFlag, countOf (Kind::continuous)> flags {{
            { "--maximize", maximize, "G", "Maximize gain", "maximize",  "  (e.g. 6dB, 30%)" },
            { "--release",  release,  "T", "Release",       "release",   "  (e.g. 400ms)" },
            { "--softknee", softknee, "P", "Soft knee",     "soft knee", "" },
            { "--link",     chLink,   "P", "Channel link",  "link",      "" },
            { "--softclip", softclip, "P", "Soft clip",     "soft clip", "" },
            { "--input",    input,    "G", "Input gain",    "input",     "" },
            { "--output",   output,   "G", "Output gain",   "output",    "" },
        }};

        // A row for every continuous parameter, in host order, so the help and the list of
        // defaults follow the parameters.
        constexpr bool flagsFollowTheParameters() noexcept
        {
            // row advances only on continuous declarations and skips toggles. So the row-th flag
            // is compared with the row-th continuous parameter.
            size_t row = 0;
            for (const auto& d : all)
                if (d.kind == Kind::continuous && flags[row++].parameter != d.index)
                    return false;
            return true;
        }
        static_assert (flagsFollowTheParameters(), "every continuous parameter has its flag row, in host order");
    }

    // Returns the static table itself. Its string_views point at literals, so they stay valid for
    // the whole run.
    const std::array<KnobFlag, countOf (Kind::continuous)>& knobFlags()
    {
        return flags;
    }

    // Linear search by exact, case-sensitive flag text, which the caller has already split from
    // any "=value". nullptr lets parseCommandLine try the other kinds of flag.
    const KnobFlag* findKnobFlag (std::string_view flag)
    {
        for (const auto& f : knobFlags())
            if (f.flag == flag)
                return &f;
        return nullptr;
    }

    // Each switch names the parameter the caller then sets to 1.0; -1 means the text is not a
    // switch.
    int switchForFlag (std::string_view flag)
    {
        if (flag == "--ms")      return channelMode;
        if (flag == "--safe")    return safeMode;
        if (flag == "--monitor") return monitor;
        return -1;
    }

    // Example: " +3.5 " is trimmed, its '+' is dropped (std::from_chars does not accept one) and
    // it gives 3.5. "3.5x" fails because not all of the text was consumed, and "inf" and "nan"
    // parse but fail isfinite. from_chars ignores the locale, so the decimal point is always '.'.
    std::optional<double> parseNumber (std::string_view text)
    {
        text = trim (text);
        if (! text.empty() && text.front() == '+')
            text.remove_prefix (1);

        double v = 0.0;
        const auto [end, ec] = std::from_chars (text.data(), text.data() + text.size(), v);
        if (ec != std::errc() || end != text.data() + text.size() || ! std::isfinite (v))
            return std::nullopt;
        return v;
    }

    ParsedValue parseKnobValue (const KnobFlag& flag, std::string_view text)
    {
        // shown is rebuilt from the flag and the trimmed value, for use in error messages only.
        const auto value = trim (text);
        const std::string shown = std::string (flag.flag) + " " + std::string (value);

        for (const auto& unit : flag.units())
        {
            // The value must be longer than the unit so that some number precedes it; "dB" alone
            // skips this unit.
            if (value.size() <= unit.unit.size()
                || ! equalsIgnoringCase (value.substr (value.size() - unit.unit.size()), unit.unit))
                continue;

            // parseNumber trims, so a space before the unit is allowed: "-3 dB" leaves "-3 ",
            // which gives -3.
            const auto number = parseNumber (value.substr (0, value.size() - unit.unit.size()));
            // A suffix can match inside a longer unit: "s" matches the end of "400ms" but leaves
            // "400m", which does not parse. So the loop goes on to the next unit instead of
            // reporting an error.
            if (! number)
                continue;

            // Checked in the user's unit against that unit's own bounds, before normalising. The
            // first unit that parses decides, so an out-of-range value is not retried in another
            // unit.
            if (*number < unit.lowest() || *number > unit.highest())
                return { 0.0f, shown + ": out of range (" + flag.ranges (" or ") + ")" };

            // The clamp keeps the result within 0..1 whatever toNormalised returns at the ends of
            // the range.
            return { (float) std::clamp (unit.toNormalised (*number), 0.0, 1.0), {} };
        }

        // Reached when no unit matched with a parsable number in front of it, including a bare
        // number such as "6".
        return { 0.0f, shown + ": needs a number with a unit (" + flag.ranges (" or ") + ")" };
    }

    RawAssignment parseRawAssignment (std::string_view text)
    {
        const auto eq = text.find ('=');
        if (eq == std::string_view::npos)
            return { -1, 0.0f, "--param " + std::string (text) + ": expected ID=VALUE, e.g. dbMaximize=0.3" };

        // The ID is trimmed before the lookup, so "dbMaximize = 0.3" is accepted too; parseNumber
        // trims the value side.
        const auto id = trim (text.substr (0, eq));
        const auto* found = find (id);
        if (found == nullptr)
            return { -1, 0.0f, "--param " + std::string (text) + ": unknown parameter ID '" + std::string (id) + "'" };

        const auto number = parseNumber (text.substr (eq + 1));
        // This is the raw normalised value, checked from 0 to 1 inclusive rather than in the
        // parameter's unit. Toggles take any value in that range here as well.
        if (! number || *number < 0.0 || *number > 1.0)
            return { -1, 0.0f, "--param " + std::string (text) + ": the value must be a number from 0 to 1" };

        return { found->index, (float) *number, {} };
    }

    std::string displayValue (int parameter, float normalised)
    {
        // Toggles read "on" or "off" through isOn. Other kinds go through the parameter's own
        // scale at textDecimals places, so a 2-decimal dB parameter prints e.g. "6.00 dB".
        const auto& d = declarationOf ((Index) parameter);
        if (d.kind == Kind::toggle)
            return isOn (normalised) ? "on" : "off";

        char buf[48];
        std::snprintf (buf, sizeof buf, "%.*f %s", d.textDecimals, d.scale.fromNormalised (normalised),
                       std::string (d.scale.unit).c_str());
        return buf;
    }

    // Example: with textDecimals 1, 800 prints as "800.0", becomes "800." and ends as "800"; with
    // 2, -0.1 prints as "-0.10" and becomes "-0.1".
    std::string shortValue (Index parameter, float normalised)
    {
        const auto& d = declarationOf (parameter);
        char buf[48];
        std::snprintf (buf, sizeof buf, "%.*f", d.textDecimals, d.scale.fromNormalised (normalised));

        std::string number = buf;
        // Zeros are trimmed only after a decimal point, so an integer result such as "800"
        // (textDecimals 0) keeps its own zeros.
        if (number.find ('.') != std::string::npos)
        {
            // When every decimal is zero, find_last_not_of stops at the '.', which the next step
            // removes.
            number.erase (number.find_last_not_of ('0') + 1);
            if (number.back() == '.')
                number.pop_back();
        }
        return number + " " + std::string (d.scale.unit);
    }
}
