#pragma once

#include "skin/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace korvel::skin
{
    // An 8-bit RGBA PNG (the knobs' strips) read a band of rows at a time, from the top down,
    // without ever holding the whole picture: the framework's loader would hold it twice, which
    // is what the small knobs' strips at 2x cost otherwise (36 MB each, if only for a moment).
    // The pixels are those the framework's loader gives, premultiplied ARGB.
    class PngRows
    {
    public:
        // Reads the header. The bytes must outlive this object.
        explicit PngRows (EncodedPicture);

        // Whether the file is a PNG of this kind: 8 bits per channel, RGBA, not interlaced.
        bool isValid() const noexcept { return inflate != nullptr; }

        int getWidth() const noexcept { return width; }
        int getHeight() const noexcept { return height; }

        // The next `count` rows; invalid past the last row or when the data is damaged.
        juce::Image read (int count);

    private:
        bool readRow();

        int width = 0, height = 0, rowsRead = 0;
        juce::MemoryBlock compressed;
        std::unique_ptr<juce::InputStream> inflate;
        std::vector<std::uint8_t> previous, current;
    };
}
