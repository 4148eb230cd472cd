#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvel::testing
{
    // Share of a picture's aligned 2 x 2 pixel blocks whose four pixels are not all alike: close
    // to 0 for a picture drawn at half the size with every pixel doubled, well above for one
    // drawn at its full density.
    inline double nonUniformBlockShare (const juce::Image& picture)
    {
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::readOnly);
        int blocks = 0, detailed = 0;

        for (int y = 0; y + 1 < picture.getHeight(); y += 2)
            for (int x = 0; x + 1 < picture.getWidth(); x += 2)
            {
                const auto c = pixels.getPixelColour (x, y).getARGB();
                ++blocks;
                if (pixels.getPixelColour (x + 1, y).getARGB() != c || pixels.getPixelColour (x, y + 1).getARGB() != c
                    || pixels.getPixelColour (x + 1, y + 1).getARGB() != c)
                    ++detailed;
            }

        return blocks > 0 ? (double) detailed / blocks : 0.0;
    }
}
