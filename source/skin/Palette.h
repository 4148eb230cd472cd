#pragma once

#include <cstdint>

// The face's colours, as the artwork generator paints them, for anything drawn beside the face
// in the same look (the app's panel). ARGB.
namespace korvel::skin::palette
{
    inline constexpr uint32_t chassis = 0xff222427;
    inline constexpr uint32_t panel = 0xff3b3e43;
    inline constexpr uint32_t print = 0xffd2d5d9;
    inline constexpr uint32_t printShade = 0xcc000000;
    inline constexpr uint32_t accent = 0xffff8a1e;
    inline constexpr uint32_t lcdTop = 0xffa6dc66, lcdBottom = 0xff82c247;
    inline constexpr uint32_t lcdInk = 0xff173410;
    inline constexpr uint32_t scaleInk = 0xffa9d4a0;   // meter scales and their labels
    inline constexpr uint32_t offGlass = 0xff0d120c;

    // The typeface of the face's printed lettering.
    inline constexpr const char* printTypeface = "DejaVu Sans Condensed";
}
