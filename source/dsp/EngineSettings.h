#pragma once

// What the engine's caller gives it: the settings of every frame, each a value from 0 to 1, and
// once, when the engine is made, what those values stand for in the engine's own units.

#include <cstddef>
#include <iterator>
#include <utility>

namespace korvel::dsp
{
    // The parameter values of one frame, as CDSP::DoProcess takes them.
    struct FrameSettings
    {
        double input, output, maximize, release, softknee, softclip, chLink;
        bool msMode, monitor, safe;
    };

    // Every field of FrameSettings, once: whatever compares or sweeps frames' settings walks these
    // lists, so a new field is compared and swept as soon as it is listed, and the checks below
    // refuse to compile until it is.
    inline constexpr double FrameSettings::* frameAmounts[] {
        &FrameSettings::input, &FrameSettings::output, &FrameSettings::maximize, &FrameSettings::release,
        &FrameSettings::softknee, &FrameSettings::softclip, &FrameSettings::chLink
    };
    inline constexpr bool FrameSettings::* frameSwitches[] {
        &FrameSettings::msMode, &FrameSettings::monitor, &FrameSettings::safe
    };

    namespace fieldCheck
    {
        // Converts to any field's type, so that braces of n of them initialise an aggregate of
        // at least n fields.
        struct AnyField
        {
            template <class T>
            constexpr operator T() const noexcept;
        };

        template <std::size_t>
        using Any = AnyField;

        template <class T, std::size_t... i>
        constexpr auto initialisable (std::index_sequence<i...>) -> decltype (T { Any<i> {}... }, true) { return true; }
        template <class T>
        constexpr bool initialisable (...) { return false; }

        // Whether an aggregate T has exactly n fields: n values initialise it, n + 1 do not.
        template <class T, std::size_t n>
        constexpr bool hasFields()
        {
            return initialisable<T> (std::make_index_sequence<n> {}) && ! initialisable<T> (std::make_index_sequence<n + 1> {});
        }

        template <class Field, std::size_t n>
        constexpr bool distinct (Field const (&fields)[n])
        {
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = i + 1; j < n; ++j)
                    if (fields[i] == fields[j])
                        return false;
            return true;
        }
    }

    static_assert (fieldCheck::distinct (frameAmounts) && fieldCheck::distinct (frameSwitches),
                   "each field of FrameSettings is listed once");
    static_assert (fieldCheck::hasFields<FrameSettings, std::size (frameAmounts) + std::size (frameSwitches)>(),
                   "every field of FrameSettings is listed in frameAmounts or frameSwitches");

    // A setting's value v from 0 to 1 stands for offset + factor * v in the engine's unit.
    struct SettingScale
    {
        double offset, factor;
    };

    // The units of the settings that are not plain amounts from 0 to 1.
    struct SettingScales
    {
        SettingScale input, output, maximize;   // gains in dB
        SettingScale release;                   // the band stages' release in ms
    };
}
