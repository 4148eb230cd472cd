#pragma once

#include "skin/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace korvel::skin
{
    // An 8-bit RGB or RGBA PNG (the backgrounds, the knobs' strips) read a band of rows at a
    // time, from the top down, without ever holding the whole picture: the framework's loader
    // holds it twice, the second time in a buffer of four bytes a pixel (36 MB for a small
    // knob's strip at 2x, 7.8 MB for a background, if only for a moment). The pixels are those
    // the framework's loader gives: RGB, or premultiplied ARGB where the file has alpha.
    class PngRows
    {
    public:
        // Reads the header. The bytes must outlive this object.
        explicit PngRows (EncodedPicture);

        // Whether the file is a PNG of this kind: 8 bits per channel, RGB or RGBA, no
        // transparent colour, not interlaced.
        bool isValid() const noexcept { return inflate != nullptr; }

        // RGB or ARGB, as the framework's loader would give it.
        juce::Image::PixelFormat getFormat() const noexcept { return bytesPerPixel == 4 ? juce::Image::ARGB : juce::Image::RGB; }

        int getWidth() const noexcept { return width; }
        int getHeight() const noexcept { return height; }

        // The next `count` rows; invalid past the last row or when the data is damaged.
        juce::Image read (int count);

    private:
        bool readRow();

        int width = 0, height = 0, rowsRead = 0, bytesPerPixel = 0;
        juce::MemoryBlock joined;   // the data of several chunks, joined
        std::unique_ptr<juce::InputStream> inflate;
        std::vector<std::uint8_t> previous, current;
    };
}
