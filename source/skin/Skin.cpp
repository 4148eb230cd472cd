#include "skin/Skin.h"

#define KORVEL_DECLARE_PICTURE(n)                 \
    extern const unsigned char temp##n[];         \
    extern const int temp##n##Size;

namespace korvel::skin::data
{
    KORVEL_DECLARE_PICTURE (1)  KORVEL_DECLARE_PICTURE (2)  KORVEL_DECLARE_PICTURE (3)
    KORVEL_DECLARE_PICTURE (4)  KORVEL_DECLARE_PICTURE (5)  KORVEL_DECLARE_PICTURE (6)
    KORVEL_DECLARE_PICTURE (7)  KORVEL_DECLARE_PICTURE (8)  KORVEL_DECLARE_PICTURE (9)
    KORVEL_DECLARE_PICTURE (10) KORVEL_DECLARE_PICTURE (11) KORVEL_DECLARE_PICTURE (12)
    KORVEL_DECLARE_PICTURE (13) KORVEL_DECLARE_PICTURE (14) KORVEL_DECLARE_PICTURE (15)
    KORVEL_DECLARE_PICTURE (16) KORVEL_DECLARE_PICTURE (17) KORVEL_DECLARE_PICTURE (18)
    KORVEL_DECLARE_PICTURE (19) KORVEL_DECLARE_PICTURE (20) KORVEL_DECLARE_PICTURE (21)
    KORVEL_DECLARE_PICTURE (22) KORVEL_DECLARE_PICTURE (23) KORVEL_DECLARE_PICTURE (24)
}

#undef KORVEL_DECLARE_PICTURE

namespace korvel::skin
{
    namespace
    {
        struct Entry
        {
            const char* name;
            const char* fileName;
            const unsigned char* data;
            const int& size;
        };

        // One row per Picture, in the same order.
        const Entry catalogue[] {
            { "background_off",         "background_off.png",         data::temp1,  data::temp1Size },
            { "background_on",          "background_on.png",          data::temp2,  data::temp2Size },
            { "maximize_knob_strip_a",  "maximize_knob_strip_a.jpg",  data::temp3,  data::temp3Size },
            { "maximize_knob_strip_b",  "maximize_knob_strip_b.jpg",  data::temp4,  data::temp4Size },
            { "maximize_knob_mask",     "maximize_knob_mask.png",     data::temp5,  data::temp5Size },
            { "unit_db",                "unit_db.png",                data::temp6,  data::temp6Size },
            { "power_switch",           "power_switch.png",           data::temp7,  data::temp7Size },
            { "scanlines_maximize",     "scanlines_maximize.png",     data::temp8,  data::temp8Size },
            { "scanlines_meter",        "scanlines_meter.png",        data::temp9,  data::temp9Size },
            { "scanlines_small",        "scanlines_small.png",        data::temp10, data::temp10Size },
            { "meter_bar_gr",           "meter_bar_gr.png",           data::temp11, data::temp11Size },
            { "meter_bar_level",        "meter_bar_level.png",        data::temp12, data::temp12Size },
            { "name_plate",             "name_plate.png",             data::temp13, data::temp13Size },
            { "glyph_minus_small",      "glyph_minus_small.png",      data::temp14, data::temp14Size },
            { "monitor_switch_on",      "monitor_switch_on.png",      data::temp15, data::temp15Size },
            { "channel_mode_switch_ms", "channel_mode_switch_ms.png", data::temp16, data::temp16Size },
            { "digits_large",           "digits_large.png",           data::temp17, data::temp17Size },
            { "digits_small",           "digits_small.png",           data::temp18, data::temp18Size },
            { "unit_percent",           "unit_percent.png",           data::temp19, data::temp19Size },
            { "glyph_plus_small",       "glyph_plus_small.png",       data::temp20, data::temp20Size },
            { "reset_button",           "reset_button.png",           data::temp21, data::temp21Size },
            { "safe_led_on",            "safe_led_on.png",            data::temp22, data::temp22Size },
            { "knob_strip_left",        "knob_strip_left.png",        data::temp23, data::temp23Size },
            { "knob_strip_right",       "knob_strip_right.png",       data::temp24, data::temp24Size },
        };

        static_assert (std::size (catalogue) == static_cast<size_t> (Picture::count));

        const Entry* find (Picture p) noexcept
        {
            const auto i = static_cast<size_t> (p);
            return i < std::size (catalogue) ? &catalogue[i] : nullptr;
        }
    }

    EncodedPicture encoded (Picture p) noexcept
    {
        if (const auto* e = find (p))
            return { e->data, e->size };

        return { nullptr, 0 };
    }

    const char* nameOf (Picture p) noexcept
    {
        const auto* e = find (p);
        return e != nullptr ? e->name : "";
    }

    const char* fileNameOf (Picture p) noexcept
    {
        const auto* e = find (p);
        return e != nullptr ? e->fileName : "";
    }

    juce::Image get (Picture p)
    {
        const auto e = encoded (p);

        if (e.data == nullptr || e.size <= 0)
            return {};

        return juce::ImageCache::getFromMemory (e.data, e.size);
    }
}
