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

        std::string_view trim (std::string_view s)
        {
            while (! s.empty() && std::isspace ((unsigned char) s.front()))
                s.remove_prefix (1);
            while (! s.empty() && std::isspace ((unsigned char) s.back()))
                s.remove_suffix (1);
            return s;
        }

        bool equalsIgnoringCase (std::string_view a, std::string_view b)
        {
            return a.size() == b.size()
                && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                               { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
        }

        std::string formatNumber (double v)
        {
            char buf[32];
            std::snprintf (buf, sizeof buf, "%g", v);
            return buf;
        }

        std::string unitList (const KnobFlag& flag)
        {
            std::string list;
            for (const auto& u : flag.units)
            {
                if (! list.empty())
                    list += " or ";
                list += formatNumber (u.low) + " to " + formatNumber (u.high) + " " + std::string (u.suffix);
            }
            return list;
        }
    }

    const std::vector<KnobFlag>& knobFlags()
    {
        static const std::vector<KnobFlag> flags {
            { "--maximize", maximize, { { "dB", 0.0, 20.0, 0.0, 20.0 }, { "%", 0.0, 100.0, 0.0, 100.0 } }, 2 },
            { "--release",  release,  { { "ms", 100.0, 1500.0, 100.0, 1400.0 }, { "s", 0.1, 1.5, 0.1, 1.4 } }, 1 },
            { "--softknee", softknee, { { "%", 0.0, 100.0, 0.0, 100.0 } }, 1 },
            { "--link",     chLink,   { { "%", 0.0, 100.0, 0.0, 100.0 } }, 1 },
            { "--softclip", softclip, { { "%", 0.0, 100.0, 0.0, 100.0 } }, 1 },
            { "--input",    input,    { { "dB", -20.0, 0.0, -20.0, 20.0 } }, 2 },
            { "--output",   output,   { { "dB", -20.0, 0.0, -20.0, 20.0 } }, 2 },
        };
        return flags;
    }

    const KnobFlag* findKnobFlag (std::string_view flag)
    {
        for (const auto& f : knobFlags())
            if (f.flag == flag)
                return &f;
        return nullptr;
    }

    int switchForFlag (std::string_view flag)
    {
        if (flag == "--ms")      return channelMode;
        if (flag == "--safe")    return safeMode;
        if (flag == "--monitor") return monitor;
        return -1;
    }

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
        const auto value = trim (text);
        const std::string shown = std::string (flag.flag) + " " + std::string (value);

        for (const auto& unit : flag.units)
        {
            if (value.size() <= unit.suffix.size()
                || ! equalsIgnoringCase (value.substr (value.size() - unit.suffix.size()), unit.suffix))
                continue;

            const auto number = parseNumber (value.substr (0, value.size() - unit.suffix.size()));
            if (! number)
                continue;

            if (*number < unit.low || *number > unit.high)
                return { 0.0f, shown + ": out of range (" + unitList (flag) + ")" };

            const double v = (*number - unit.offset) / unit.scale;
            return { (float) std::clamp (v, 0.0, 1.0), {} };
        }

        return { 0.0f, shown + ": needs a number with a unit (" + unitList (flag) + ")" };
    }

    RawAssignment parseRawAssignment (std::string_view text)
    {
        const auto eq = text.find ('=');
        if (eq == std::string_view::npos)
            return { -1, 0.0f, "--param " + std::string (text) + ": expected ID=VALUE, e.g. dbMaximize=0.3" };

        const auto id = trim (text.substr (0, eq));
        const auto found = std::find_if (all.begin(), all.end(), [&] (const Declaration& d) { return d.id == id; });
        if (found == all.end())
            return { -1, 0.0f, "--param " + std::string (text) + ": unknown parameter ID '" + std::string (id) + "'" };

        const auto number = parseNumber (text.substr (eq + 1));
        if (! number || *number < 0.0 || *number > 1.0)
            return { -1, 0.0f, "--param " + std::string (text) + ": the value must be a number from 0 to 1" };

        return { (int) (found - all.begin()), (float) *number, {} };
    }

    std::string displayValue (int parameter, float normalised)
    {
        if (all[(size_t) parameter].kind == Kind::toggle)
            return isOn (normalised) ? "on" : "off";

        const auto& flag = *std::find_if (knobFlags().begin(), knobFlags().end(),
                                          [parameter] (const KnobFlag& f) { return f.parameter == parameter; });
        const auto& unit = flag.units.front();

        char buf[48];
        std::snprintf (buf, sizeof buf, "%.*f %s", flag.shownDecimals, unit.offset + unit.scale * normalised,
                       std::string (unit.suffix).c_str());
        return buf;
    }
}
