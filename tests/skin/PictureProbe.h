#pragma once

#include "skin/Skin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Pixel reading for the skin tests: every picture decoded the way the editor decodes it.
namespace korvel::skin::test
{
    inline juce::Image decode (Picture p)
    {
        return get (p);
    }

    inline juce::Colour pixel (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y);
    }

    inline float luminance (juce::Colour c)
    {
        return 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
    }

    // Calls fn for every pixel of area.
    inline void forEachPixel (const juce::Image& image, juce::Rectangle<int> area,
                              const std::function<void (int x, int y, juce::Colour c)>& fn)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                fn (x, y, data.getPixelColour (x, y));
    }

    inline int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                            const std::function<bool (juce::Colour)>& test)
    {
        int n = 0;
        forEachPixel (image, area, [&] (int, int, juce::Colour c) { n += test (c) ? 1 : 0; });
        return n;
    }

    // The orange of the pointers on the dynamics knobs and the Maximize knob.
    inline bool isPointerOrange (juce::Colour c)
    {
        return c.getRed() > 150 && c.getRed() > c.getGreen() + 60 && c.getGreen() > 50 && c.getBlue() < 90;
    }

    // Clockwise angle in degrees from straight up of the centroid of the pixels that pass test,
    // seen from centre (relative to area's top-left corner).
    inline double centroidAngle (const juce::Image& image, juce::Rectangle<int> area, juce::Point<double> centre,
                                 const std::function<bool (juce::Colour)>& test, int& found)
    {
        double sx = 0, sy = 0;
        found = 0;
        forEachPixel (image, area, [&] (int x, int y, juce::Colour c)
        {
            if (test (c))
            {
                sx += x + 0.5;
                sy += y + 0.5;
                ++found;
            }
        });

        if (found == 0)
            return std::nan ("");

        const auto dx = sx / found - (area.getX() + centre.x), dy = sy / found - (area.getY() + centre.y);
        return juce::radiansToDegrees (std::atan2 (dx, -dy));
    }
}
