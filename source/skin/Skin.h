#pragma once

#include <juce_graphics/juce_graphics.h>

// The 24 compiled-in pictures of the face, by role. The encoded files live in the arrays
// temp1 ... temp24 (catalogue order); a drawing site decodes through the framework's image
// cache at each use and keeps no copy between paints.
namespace korvel::skin
{
    enum class Picture
    {
        background_off,         // temp1
        background_on,          // temp2
        maximize_knob_strip_a,  // temp3
        maximize_knob_strip_b,  // temp4
        maximize_knob_mask,     // temp5
        unit_db,                // temp6
        power_switch,           // temp7
        scanlines_maximize,     // temp8
        scanlines_meter,        // temp9
        scanlines_small,        // temp10
        meter_bar_gr,           // temp11
        meter_bar_level,        // temp12
        name_plate,             // temp13
        glyph_minus_small,      // temp14
        monitor_switch_on,      // temp15
        channel_mode_switch_ms, // temp16
        digits_large,           // temp17
        digits_small,           // temp18
        unit_percent,           // temp19
        glyph_plus_small,       // temp20
        reset_button,           // temp21
        safe_led_on,            // temp22
        knob_strip_left,        // temp23
        knob_strip_right,       // temp24
        count
    };

    struct EncodedPicture
    {
        const unsigned char* data;
        int size;
    };

    // The encoded bytes of a picture.
    EncodedPicture encoded (Picture) noexcept;

    // The catalogue name, e.g. "background_on", and the file name in resources/.
    const char* nameOf (Picture) noexcept;
    const char* fileNameOf (Picture) noexcept;

    // The decoded picture, through juce::ImageCache::getFromMemory; invalid if it does not decode.
    juce::Image get (Picture);
}
