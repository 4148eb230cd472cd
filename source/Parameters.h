#pragma once

#include "dsp/EngineSettings.h"
#include "dsp/GainMath.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// The automatable parameters, declared once. Their order is the index the host sees,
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

    // How a stored 0..1 value reads in a unit: offset + factor * v. Hosts never see these units
    // (they get the plain 0..1 value and no unit label); the editor's readouts, the processor's
    // meter gains and the renderer's flags and report take them from here.
    struct Scale
    {
        std::string_view unit;   // "dB", "ms", "%", "s"; empty for none
        double offset = 0.0;
        double factor = 0.0;

        constexpr bool exists() const noexcept { return ! unit.empty(); }
        constexpr double lowest() const noexcept { return offset; }
        constexpr double highest() const noexcept { return offset + factor; }

        constexpr double fromNormalised (double v) const noexcept { return offset + factor * v; }
        constexpr double toNormalised (double inUnit) const noexcept { return (inUnit - offset) / factor; }

        // The same quantity in a larger unit, e.g. ms as s (1000 of this unit to one of the other).
        constexpr Scale converted (std::string_view newUnit, double perNewUnit) const noexcept
        {
            return { newUnit, offset / perNewUnit, factor / perNewUnit };
        }
    };

    // Every continuous value can also be read as a share of its travel.
    inline constexpr Scale percentOfRange { "%", 0.0, 100.0 };

    inline constexpr Scale gainCut { "dB", -20.0, 20.0 };       // Input and Output: -20 to 0 dB
    inline constexpr Scale gainBoost { "dB", 0.0, 20.0 };       // Maximize: 0 to +20 dB
    inline constexpr Scale releaseTime { "ms", 100.0, 1400.0 }; // 100 to 1500 ms

    // The field of the engine's frame settings that a parameter's value goes to, if any.
    struct EngineField
    {
        constexpr EngineField() = default;
        constexpr EngineField (double dsp::FrameSettings::* f) : amount (f) {}
        constexpr EngineField (bool dsp::FrameSettings::* f) : on (f) {}

        double dsp::FrameSettings::* amount = nullptr;   // a continuous value, 0 to 1
        bool dsp::FrameSettings::* on = nullptr;         // a switch
    };

    struct Declaration
    {
        Index index;
        std::string_view id;
        std::string_view name;
        Kind kind;
        float defaultValue;
        EngineField engine;        // none for Enable, which decides whether the engine runs at all

        Scale scale {};            // the unit the value is shown and worked with in
        Scale alternative {};      // a second unit the same value can be given or shown in
        int readoutDecimals = 0;   // decimals of the editor's readout (its point is printed on the face)
        int textDecimals = 0;      // decimals when the value is written out as text with its unit
    };

    using Frame = dsp::FrameSettings;
    inline constexpr std::array<Declaration, count> all {{
        { enable,      "dbEnable",       "Enable",       Kind::toggle,     1.0f,   {} },
        { channelMode, "dbChannel_mode", "Channel Mode", Kind::toggle,     0.0f,   &Frame::msMode },
        { safeMode,    "dbSafe_mode",    "Safe Mode",    Kind::toggle,     0.0f,   &Frame::safe },
        { monitor,     "dbMonitor",      "Monitor",      Kind::toggle,     0.0f,   &Frame::monitor },
        { maximize,    "dbMaximize",     "Maximize",     Kind::continuous, 0.0f,   &Frame::maximize, gainBoost,      percentOfRange,                      1, 2 },
        { release,     "dbRelease",      "Release",      Kind::continuous, 0.5f,   &Frame::release,  releaseTime,    releaseTime.converted ("s", 1000.0), 0, 1 },
        { softknee,    "dbSoftknee",     "Softknee",     Kind::continuous, 0.2f,   &Frame::softknee, percentOfRange, {},                                  1, 1 },
        { chLink,      "dbCH_link",      "CH Link",      Kind::continuous, 0.7f,   &Frame::chLink,   percentOfRange, {},                                  1, 1 },
        { softclip,    "dbSoftclip",     "Softclip",     Kind::continuous, 0.1f,   &Frame::softclip, percentOfRange, {},                                  1, 1 },
        { input,       "dbInput",        "Input",        Kind::continuous, 1.0f,   &Frame::input,    gainCut,        {},                                  1, 2 },
        { output,      "dbOutput",       "Output",       Kind::continuous, 0.995f, &Frame::output,   gainCut,        {},                                  1, 2 },
    }};

    // Each row sits at its own index, so code that looks a parameter up by its Index gets that
    // parameter whatever order the rows are written in; every continuous value has a unit; and a
    // switch feeds a switch of the engine, a continuous value an amount, and no field is fed twice.
    constexpr bool tableIsConsistent() noexcept
    {
        for (size_t i = 0; i < all.size(); ++i)
        {
            const auto& d = all[i];
            if ((size_t) d.index != i || (d.kind == Kind::continuous) != d.scale.exists())
                return false;
            if ((d.kind == Kind::toggle && d.engine.amount != nullptr) || (d.kind == Kind::continuous && d.engine.on != nullptr))
                return false;
            for (size_t j = 0; j < i; ++j)
                if ((d.engine.amount != nullptr && d.engine.amount == all[j].engine.amount)
                    || (d.engine.on != nullptr && d.engine.on == all[j].engine.on))
                    return false;
        }
        return true;
    }
    static_assert (tableIsConsistent(), "a parameter row is out of place, lacks its unit or feeds the engine wrongly");

    constexpr const Declaration& declarationOf (Index i) noexcept { return all[(size_t) i]; }

    // How many parameters are of a kind.
    constexpr size_t countOf (Kind kind) noexcept
    {
        size_t n = 0;
        for (const auto& d : all)
            n += d.kind == kind ? 1 : 0;
        return n;
    }

    // The declaration with this ID, or null.
    constexpr const Declaration* find (std::string_view id) noexcept
    {
        for (const auto& d : all)
            if (d.id == id)
                return &d;
        return nullptr;
    }

    // A parameter's stored 0..1 value in its own unit, or in its alternative one.
    constexpr double inUnit (Index i, double v) noexcept { return declarationOf (i).scale.fromNormalised (v); }
    constexpr double inAlternative (Index i, double v) noexcept { return declarationOf (i).alternative.fromNormalised (v); }

    // The gain factor that a parameter in dB (Input, Maximize, Output) stands for at value v.
    static inline double gainFactor (Index i, double v) noexcept { return gain::dbToFactor (inUnit (i, v)); }

    // What the engine's settings stand for, read from the rows above; the engine is given them once.
    constexpr dsp::SettingScales engineScales() noexcept
    {
        constexpr auto of = [] (Index i) { return dsp::SettingScale { declarationOf (i).scale.offset, declarationOf (i).scale.factor }; };
        return { of (input), of (output), of (maximize), of (release) };
    }

    // One pointer per parameter, of the class its kind is made as (Toggle for a switch, Continuous
    // for the rest), reached by Index: get<maximize>() is the Maximize parameter whatever order the
    // table is written in, and a switch cannot be taken for a knob.
    template <typename Toggle, typename Continuous>
    class Pointers
    {
    public:
        template <Index i>
        using ClassOf = std::conditional_t<declarationOf (i).kind == Kind::toggle, Toggle, Continuous>;

        template <Index i>
        ClassOf<i>*& get() noexcept { return std::get<(size_t) i> (pointers); }

        // Calls f (std::integral_constant<Index, i>, pointer) for every parameter, in index order.
        template <typename F>
        void forEach (F&& f) { forEachOf (f, std::make_index_sequence<count>()); }

    private:
        template <size_t... I>
        static std::tuple<ClassOf<(Index) I>*...> tupleOf (std::index_sequence<I...>);

        template <typename F, size_t... I>
        void forEachOf (F& f, std::index_sequence<I...>)
        {
            (f (std::integral_constant<Index, (Index) I>(), std::get<I> (pointers)), ...);
        }

        decltype (tupleOf (std::make_index_sequence<count>())) pointers {};
    };

    // Continuous values run from 0 to 1 in steps of this size.
    inline constexpr float step = 0.001f;

    // A switch is on while its stored value is at least one half.
    inline constexpr bool isOn (double value) noexcept { return value >= 0.5; }

    // Equality of two single-precision values within one unit of rounding, used wherever a
    // value from outside (a saved state, a knob) is compared with a parameter before setting it.
    bool approximatelyEqual (float a, float b) noexcept;
}
