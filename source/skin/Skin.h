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

    // The encoded bytes of a picture.
    EncodedPicture encoded (Picture) noexcept;

    // The catalogue name, e.g. "background_on", and the file name in resources/.
    const char* nameOf (Picture) noexcept;
    const char* fileNameOf (Picture) noexcept;

    // The decoded picture, through juce::ImageCache::getFromMemory; invalid if it does not decode.
    juce::Image get (Picture);
}
