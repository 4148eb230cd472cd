#pragma once

#include <juce_graphics/juce_graphics.h>

// The 24 compiled-in pictures of the face, by role, in the order of Pictures.inc. The encoded
// files live in the arrays temp1 ... temp24 (catalogue order); a drawing site decodes through
// the framework's image cache at each use and keeps no copy between paints.
namespace korvel::skin
{
    enum class Picture
    {
       #define KORVEL_PICTURE(role, type) role,
       #include "skin/Pictures.inc"
       #undef KORVEL_PICTURE
        count
    };

    struct EncodedPicture
    {
        const unsigned char* data;
        int size;
    };

    // The encoded bytes of a picture, and of its denser drawing.
    EncodedPicture encoded (Picture) noexcept;
    EncodedPicture encodedDense (Picture) noexcept;

    // The folder inside resources/ that holds the same pictures drawn at denseFactor times the
    // density, in the arrays dense1 ... dense24, for displays scaled above 100 %.
    inline constexpr const char* denseFolder = "2x";
    inline constexpr int denseFactor = 2;

    // The catalogue name, e.g. "background_on", and the file name in resources/.
    const char* nameOf (Picture) noexcept;
    const char* fileNameOf (Picture) noexcept;

    // The decoded picture, through juce::ImageCache::getFromMemory; invalid if it does not decode.
    juce::Image get (Picture);
}
