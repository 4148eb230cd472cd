#include "editor/ReadoutDisplay.h"

#include "MeterScale.h"
#include "skin/Skin.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>

namespace korvel::editor
{
    namespace
    {
        using skin::Picture;

        Picture digitStrip (bool largeDigits) { return largeDigits ? Picture::digits_large : Picture::digits_small; }

        // printf's "%.1f" and "%d" cut to n characters. A host may have switched the process to a
        // locale with a decimal comma, and the face has a picture for the point only.
        juce::String formatMagnitude (double magnitude, bool asInteger, int n)
        {
            char text[16] = {};
            const auto size = (size_t) juce::jlimit (1, (int) sizeof (text), n + 1);

            if (asInteger && magnitude < 2147483648.0)
                std::snprintf (text, size, "%d", (int) magnitude);
            else
                std::snprintf (text, size, asInteger ? "%.0f" : "%.1f", magnitude);

            const char point = *std::localeconv()->decimal_point;
            if (point != '.' && point != 0)
                std::replace (std::begin (text), std::end (text), point, '.');

            return text;
        }
    }

    void ReadoutDisplay::paint (juce::Graphics& g, double value)
    {
        if (value <= meters::emptyReadoutDb)
            return;

        const auto strip = skin::get (digitStrip (readout.large));
        const int cellWidth = strip.getWidth();
        const int cellHeight = strip.getHeight() / 10;

        // Without digit pictures every readout is an empty picture: nothing to draw.
        if (cellWidth <= 0 || cellHeight <= 0 || readout.cells <= 0)
            return;

        if (! picture.isValid())
            picture = juce::Image (juce::Image::ARGB, (readout.cells + 1) * cellWidth, cellHeight, true);

        // NaN never equals itself, so it renders at every paint.
        if (! shownValue.has_value() || *shownValue != value)
            render (value, cellWidth);

        shownValue = value;
        g.drawImageAt (picture, readout.x, readout.y);
    }

    void ReadoutDisplay::render (double value, int cellWidth)
    {
        picture.clear (picture.getBounds());
        juce::Graphics g (picture);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

        const int n = readout.cells;
        const auto text = formatMagnitude (std::abs (value), readout.wholeNumber, n);
        int pen = (n - text.length()) * cellWidth;

        if (readout.sign)
        {
            drawNum (g, 0, 0, value < 0 ? '-' : '+', readout.large);
            pen += layout::signWidth;
        }

        for (auto c : text)
        {
            if (c == '.')
            {
                pen += readout.large ? layout::largePointGap : layout::smallPointGap;
            }
            else
            {
                drawNum (g, pen, 0, (char) c, readout.large);
                pen += cellWidth;
            }
        }
    }

    void ReadoutDisplay::drawNum (juce::Graphics& g, int x, int y, char c, bool largeDigits)
    {
        if (c == '-' || c == '+')
        {
            // One sign size serves both digit sizes.
            g.drawImageAt (skin::get (c == '-' ? Picture::glyph_minus_small : Picture::glyph_plus_small), x, y);
        }
        else if (c >= '0' && c <= '9')
        {
            const auto strip = skin::get (digitStrip (largeDigits));
            const int cellWidth = strip.getWidth();
            const int cellHeight = strip.getHeight() / 10;
            g.drawImage (strip, x, y, cellWidth, cellHeight, 0, (c - '0') * cellHeight, cellWidth, cellHeight);
        }
    }
}
