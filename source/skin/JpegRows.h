#pragma once

#include "skin/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <vector>

namespace korvel::skin
{
    // A baseline JPEG with a restart marker after every row (or every few rows) of blocks, which
    // lets a band of its rows be decoded alone: the header with a smaller height, the band's
    // restart intervals and their markers renumbered, decoded by the framework as any JPEG. A
    // knob strip then costs one frame's pixels instead of the whole strip's.
    class JpegRows
    {
    public:
        // Indexes the file's restart intervals. The bytes must outlive this object.
        explicit JpegRows (EncodedPicture);

        // Whether the file is a baseline JPEG whose restart intervals are whole rows of blocks.
        bool isValid() const noexcept { return ! starts.empty(); }

        int getWidth() const noexcept { return width; }
        int getHeight() const noexcept { return height; }

        // The rows [firstRow, firstRow + rows), pixel for pixel what decoding the whole picture
        // gives; invalid when they lie outside it or do not decode. The picture is cut from the
        // band decoded, whose pixels it keeps: bandHeight rows, not copied again.
        juce::Image decode (int firstRow, int rows) const;

        // The rows of the band decode (firstRow, rows) decodes and keeps; 0 when they lie outside.
        int bandHeight (int firstRow, int rows) const noexcept;

    private:
        // The restart intervals [first, last) a band of rows is decoded from.
        struct Intervals
        {
            std::size_t first = 0, last = 0;
        };
        Intervals intervalsOf (int firstRow, int rows) const noexcept;

        const unsigned char* data = nullptr;
        std::size_t heightAt = 0, headerEnd = 0;
        int width = 0, height = 0, rowsPerInterval = 0;

        // Each restart interval's entropy-coded bytes: [starts[i], ends[i]).
        std::vector<std::size_t> starts, ends;
    };
}
