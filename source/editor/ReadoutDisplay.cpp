/*
 * Draws a numeric readout from digit picture strips into an offscreen picture that is cached
 * between paints. paint redraws that picture only when the value, the drawing scale or the
 * readiness of the dense pictures changes, then blits it onto the face. render formats the
 * magnitude as text, right-aligns it over the readout's cells and draws each character through
 * drawNum.
 */
#include "editor/ReadoutDisplay.h"

#include "MeterScale.h"
#include "skin/DensePictures.h"
#include "skin/PictureDrawing.h"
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
            // snprintf writes at most size - 1 characters, so the text is cut to n: with n = 2,
            // "%d" of 123 leaves "12".
            const auto size = (size_t) juce::jlimit (1, (int) sizeof (text), n + 1);

            // Only magnitudes below 2^31 fit an int; larger ones go through "%.0f".
            if (asInteger && magnitude < 2147483648.0)
                std::snprintf (text, size, "%d", (int) magnitude);
            else
                std::snprintf (text, size, asInteger ? "%.0f" : "%.1f", magnitude);

            const char point = *std::localeconv()->decimal_point;
            // An empty decimal point string would make point the terminator, and replacing it
            // would turn every trailing zero byte into a point.
            if (point != '.' && point != 0)
                std::replace (std::begin (text), std::end (text), point, '.');

            // The string ends at the first zero byte of the buffer.
            return text;
        }
    }

    void ReadoutDisplay::paint (juce::Graphics& g, double value)
    {
        // At or below the empty level the readout stays blank, and the cached picture is left as
        // it is.
        if (value <= meters::emptyReadoutDb)
            return;

        const auto strip = skin::get (digitStrip (readout.large));
        const int cellWidth = strip.getWidth();
        // The strip stacks the ten digits vertically, so one cell is a tenth of its height.
        const int cellHeight = strip.getHeight() / 10;

        // Without digit pictures every readout is an empty picture: nothing to draw.
        if (cellWidth <= 0 || cellHeight <= 0 || readout.cells <= 0)
            return;

        // Above a scale of 1 the picture holds the display's pixels, so nothing in it is
        // resampled twice.
        const auto drawingScale = skin::drawingScale (g);
        const bool dense = skin::isDense (drawingScale);
        const auto scale = dense ? drawingScale : 1.0f;

        if (! picture.isValid() || scale != pictureScale)
        {
            // The width is one cell more than the readout's cells. At scale 2, four 10-pixel cells
            // give a picture 100 pixels wide.
            const auto faceWidth = (float) ((readout.cells + 1) * cellWidth);
            picture = juce::Image (juce::Image::ARGB, (int) std::ceil (faceWidth * scale), (int) std::ceil ((float) cellHeight * scale), true);
            pictureScale = scale;
            // Forgetting the shown value makes the new, empty picture render below.
            shownValue.reset();
        }

        const auto densePictures = dense ? skin::DensePictures::existing() : nullptr;
        // When the dense pictures become complete, this flag changes and the picture is rendered
        // again.
        const bool fromDense = densePictures != nullptr && densePictures->complete();

        // NaN never equals itself, so it renders at every paint.
        if (! shownValue.has_value() || *shownValue != value || fromDense != renderedFromDense)
            render (value, cellWidth, scale);

        shownValue = value;
        renderedFromDense = fromDense;

        if (! dense)
        {
            g.drawImageAt (picture, readout.x, readout.y);
            return;
        }

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The picture holds scale pixels per face pixel, so it is shrunk by 1 / scale before being
        // moved to the readout's place.
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale).translated ((float) readout.x, (float) readout.y));
    }

    void ReadoutDisplay::render (double value, int cellWidth, float scale)
    {
        picture.clear (picture.getBounds());
        juce::Graphics g (picture);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        if (skin::isDense (scale))
            g.addTransform (juce::AffineTransform::scale (scale));

        const int n = readout.cells;
        const auto text = formatMagnitude (std::abs (value), readout.wholeNumber, n);
        // Right alignment: with n = 4 and text "7.5", the pen starts one cell in.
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
                // The point has no picture and advances the pen by a gap instead of a cell.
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
            skin::drawAt (g, c == '-' ? Picture::glyph_minus_small : Picture::glyph_plus_small, { x, y });
        }
        else if (c >= '0' && c <= '9')
        {
            const auto strip = skin::get (digitStrip (largeDigits));
            const int cellWidth = strip.getWidth();
            const int cellHeight = strip.getHeight() / 10;
            // Digit c occupies row c of the strip.
            skin::draw (g, digitStrip (largeDigits), { 0, (c - '0') * cellHeight, cellWidth, cellHeight }, { x, y, cellWidth, cellHeight });
        }
    }
}
