/*
 * Builds the faces the editor should paint from the skin pictures, then reads snapshots by
 * comparing them against those faces. A Layer is an image, a source rectangle in picture pixels
 * and an origin in face points; whole, frameOf, glyph and maximizeFrame make them. expectedFace
 * draws the background, then the layers in list order, then the scanlines when the power is on.
 * differingPixels counts mismatches above a per-channel tolerance, and readGlyph, showsReadout and
 * the bar-height readers each render candidate faces and check which one a region matches.
 * glyphsOf predicts the characters and pen offsets a readout should show for a value.
 */
#include "FaceOracle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace korvel::testing::face
{
    namespace
    {
        // A digit strip stacks ten equal cells vertically, with 0 at the top, so a cell is the
        // strip's full width by a tenth of its height.
        juce::Point<int> cellSize (bool largeDigits)
        {
            const auto strip = skin::get (largeDigits ? Picture::digits_large : Picture::digits_small);
            return { strip.getWidth(), strip.getHeight() / 10 };
        }

        int glyphWidth (char c, bool largeDigits)
        {
            // Plus and minus are both measured by the minus picture's width; each digit takes a
            // full cell.
            if (c == '-' || c == '+')
                return skin::get (Picture::glyph_minus_small).getWidth();
            return cellSize (largeDigits).x;
        }

        // One row of a bar: lit when it matches the face with the whole bar and not the face
        // without it; 0 unlit, 1 lit, -1 neither or both.
        int rowState (const juce::Image& shot, const juce::Image& lit, const juce::Image& unlit, int x, int y)
        {
            const juce::Rectangle<int> row { x, y, layout::meterBarWidth, 1 };
            const bool matchesLit = differingPixels (shot, lit, row) == 0;
            const bool matchesUnlit = differingPixels (shot, unlit, row) == 0;
            // -1 covers a row that matches both faces, where bar and background look alike, or
            // neither face; litRun then rejects the whole column.
            return matchesLit == matchesUnlit ? -1 : (matchesLit ? 1 : 0);
        }

        // Counts the lit rows of a bar column, which must run unbroken from `firstRow` in the
        // direction `step` (+1 downwards, -1 upwards).
        int litRun (const juce::Image& shot, const juce::Image& lit, int x, int firstRow, int step)
        {
            // The unlit reference is the lit face with no layers: the background plus the
            // scanlines.
            const auto unlit = expectedFace (true);
            int height = 0;
            bool ended = false;

            for (int k = 0; k < layout::meterBarHeight; ++k)
            {
                const int state = rowState (shot, lit, unlit, x, firstRow + step * k);
                // A lit row after an unlit one means the column is broken. For example, states
                // 1,1,0,0 give a height of 2, while 1,0,1 gives -1.
                if (state < 0 || (ended && state == 1))
                    return -1;

                ended = ended || state == 0;
                height += state;
            }

            return height;
        }
    }

    juce::Image picture (Picture p, int density)
    {
        // At density 1 this uses the editor's own decoded picture; other densities decode the
        // compiled-in 2x bytes through ImageCache.
        if (density == 1)
            return skin::get (p);

        // Decoded straight from the compiled-in 2x files, apart from the editor's own loading.
        const auto bytes = skin::encodedDense (p);
        return juce::ImageCache::getFromMemory (bytes.data, bytes.size);
    }

    Layer whole (Picture p, juce::Point<int> at, int density)
    {
        auto image = picture (p, density);
        return { image, image.getBounds(), at };
    }

    Layer frameOf (Picture strip, int frame, int frameHeight, juce::Point<int> at, int density)
    {
        auto image = picture (strip, density);
        const int height = frameHeight * density;
        // Frame n is the band that starts n frame heights down. For example, frame 3 of a strip
        // with 20-point frames at density 2 starts at y 120 and is 40 pixels tall.
        return { image, { 0, frame * height, image.getWidth(), height }, at };
    }

    Layer glyph (char c, bool largeDigits, juce::Point<int> at, int density)
    {
        if (c == '-')
            return whole (Picture::glyph_minus_small, at, density);
        if (c == '+')
            return whole (Picture::glyph_plus_small, at, density);
        if (c >= '0' && c <= '9')
            return frameOf (largeDigits ? Picture::digits_large : Picture::digits_small, c - '0', cellSize (largeDigits).y, at, density);
        // Any other character, such as the space that readGlyph tries, gives an empty layer, which
        // expectedFace skips.
        return {};
    }

    Layer maximizeFrame (Picture stripPicture, int frame, juce::Point<int> at, int density)
    {
        // The frame is a square maximizeFrameSize points wide, scaled by density; it is cut from
        // the strip at frame × size and shares its origin with the mask.
        const int size = layout::maximizeFrameSize * density;
        const auto strip = picture (stripPicture, density);
        const auto mask = picture (Picture::maximize_knob_mask, density);

        juce::Image masked (juce::Image::ARGB, size, size, true);
        const juce::Image::BitmapData source (strip, 0, frame * size, size, size);
        const juce::Image::BitmapData alpha (mask, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (masked, juce::Image::BitmapData::writeOnly);

        // Each pixel keeps the strip's colour and takes its alpha from the same pixel of the mask.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                target.setPixelColour (x, y, source.getPixelColour (x, y).withAlpha (alpha.getPixelColour (x, y).getAlpha()));

        return { masked, masked.getBounds(), at };
    }

    juce::Image expectedFace (bool powerOn, const std::vector<Layer>& layers, int density)
    {
        // Every picture pixel for pixel: at a density the positions are face points times it.
        juce::Image face (juce::Image::ARGB, layout::faceWidth * density, layout::faceHeight * density, true);
        juce::Graphics g (face);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

        g.drawImageAt (picture (powerOn ? Picture::background_on : Picture::background_off, density), 0, 0);

        // Layer origins are in face points and are scaled here, but source rectangles are already
        // in picture pixels, so each picture is drawn at its own size without resampling.
        for (const auto& l : layers)
            if (l.image.isValid())
                g.drawImage (l.image, l.at.x * density, l.at.y * density, l.source.getWidth(), l.source.getHeight(),
                             l.source.getX(), l.source.getY(), l.source.getWidth(), l.source.getHeight());

        // The scanlines go above every layer and appear only on the lit face, so a dark face shows
        // none.
        if (powerOn)
        {
            for (const auto& k : layout::knobFaces)
                g.drawImageAt (picture (k.scanlines(), density), k.window.x * density, k.window.y * density);

            g.drawImageAt (picture (Picture::scanlines_meter, density), layout::scanlinesMeter.x * density, layout::scanlinesMeter.y * density);
        }

        return face;
    }

    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
    {
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
        const auto clipped = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());

        // Pixels of the area that fall outside either image count as differing from the start. For
        // example, a 10×10 area with 4 columns past the edge starts at 40.
        int count = area.getWidth() * area.getHeight() - clipped.getWidth() * clipped.getHeight();

        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            {
                const auto ca = pa.getPixelColour (x, y);
                const auto cb = pb.getPixelColour (x, y);
                // A pixel differs when any channel, alpha included, is off by more than the
                // tolerance.
                if (std::abs (ca.getRed() - cb.getRed()) > tolerance
                    || std::abs (ca.getGreen() - cb.getGreen()) > tolerance
                    || std::abs (ca.getBlue() - cb.getBlue()) > tolerance
                    || std::abs (ca.getAlpha() - cb.getAlpha()) > tolerance)
                    ++count;
            }

        return count;
    }

    char readGlyph (const juce::Image& shot, juce::Point<int> at, int width, bool largeDigits,
                    const std::vector<Layer>& extra)
    {
        const juce::Rectangle<int> cell { at.x, at.y, width, cellSize (largeDigits).y };
        char found = '?';

        // Tries every digit, both signs and a space; the space adds no layer, so an empty cell
        // reads as ' '.
        for (char c : std::string ("0123456789-+ "))
        {
            auto layers = extra;
            layers.push_back (glyph (c, largeDigits, at));
            // Each candidate is composed on a fresh lit face at density 1, together with the extra
            // layers, and compared only over this cell.
            if (differingPixels (shot, expectedFace (true, layers), cell) != 0)
                continue;
            if (found != '?')
                return '?';   // two characters look alike here: nothing can be read
            found = c;
        }

        return found;
    }

    bool operator== (const Glyph& a, const Glyph& b) { return a.pen == b.pen && a.c == b.c; }
    std::ostream& operator<< (std::ostream& s, const Glyph& g) { return s << "'" << g.c << "' at " << g.pen; }

    std::vector<Glyph> glyphsOf (const layout::Readout& r, double value)
    {
        // Returns no glyphs for -99.9 and for anything below it, so -99.9 and -150 both read as an
        // empty readout.
        if (value <= -99.9)
            return {};

        char text[16] {};
        // A buffer of cells + 1 makes snprintf cut the text to the cell count plus its terminator.
        // For example, 123.4 in a four-cell readout becomes "123.".
        const auto size = static_cast<size_t> (r.cells + 1);
        if (r.wholeNumber)
            std::snprintf (text, size, "%d", static_cast<int> (std::abs (value)));
        else
            std::snprintf (text, size, "%.1f", std::abs (value));

        const auto cell = cellSize (r.large).x;
        // The text is right-aligned, and the point counts toward its length even though it only
        // adds a narrow gap. For example, "0.0" in four cells starts one cell (14) in, and after
        // the point's gap of 5 the second 0 sits at 33.
        int pen = (r.cells - static_cast<int> (std::strlen (text))) * cell;
        std::vector<Glyph> glyphs;

        if (r.sign)
        {
            // The sign always sits at pen 0. It comes from the value and not from the text, which
            // uses the absolute value, so -0.04 shows '-' before "0.0" and zero shows '+'.
            glyphs.push_back ({ 0, value < 0 ? '-' : '+' });
            pen += layout::signWidth;
        }

        for (const char* c = text; *c != 0; ++c)
        {
            if (*c == '.')
            {
                pen += r.large ? layout::largePointGap : layout::smallPointGap;
                continue;
            }
            glyphs.push_back ({ pen, *c });
            pen += cell;
        }
        return glyphs;
    }

    ::testing::AssertionResult showsReadout (const juce::Image& shot, const layout::Readout& r,
                                             const std::vector<Glyph>& glyphs, const std::vector<Layer>& extra)
    {
        auto layers = extra;
        for (const auto& g : glyphs)
            layers.push_back (glyph (g.c, r.large, { r.x + g.pen, r.y }));

        const auto cell = cellSize (r.large);
        // The window starts at the readout's origin, is one cell tall and spans one cell more than
        // the readout's cell count; any pixel in it that does not match the composed glyphs counts
        // as wrong.
        const juce::Rectangle<int> window { r.x, r.y, (r.cells + 1) * cell.x, cell.y };
        const int wrong = differingPixels (shot, expectedFace (true, layers), window);

        juce::String seen;
        bool allRead = true;
        // Each expected glyph is also read back on its own, so a failure reports what the face
        // actually showed at every pen.
        for (const auto& g : glyphs)
        {
            const char read = readGlyph (shot, { r.x + g.pen, r.y }, glyphWidth (g.c, r.large), r.large, extra);
            seen << "'" << juce::String::charToString (read) << "' at " << g.pen << "; ";
            allRead = allRead && read == g.c;
        }

        if (wrong == 0 && allRead)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << wrong << " pixels differ in the window at (" << r.x << ", " << r.y
                                             << "); read " << seen.toStdString();
    }

    ::testing::AssertionResult showsEmptyReadout (const juce::Image& shot, const layout::Readout& r)
    {
        // With no glyphs, the window must match the bare lit face.
        return showsReadout (shot, r, {});
    }

    int levelBarHeight (const juce::Image& shot, int bar)
    {
        const int x = layout::levelBarX[bar];
        // Level bars fill upward: the lit reference ends the bar picture at levelBarBottom, and
        // counting starts at the row just above it.
        const auto lit = expectedFace (true, { whole (Picture::meter_bar_level, { x, layout::levelBarBottom - layout::meterBarHeight }) });
        return litRun (shot, lit, x, layout::levelBarBottom - 1, -1);
    }

    int gainReductionBarHeight (const juce::Image& shot)
    {
        const auto lit = expectedFace (true, { whole (Picture::meter_bar_gr, { layout::grBar.x, layout::grBar.y }) });
        // The gain-reduction bar fills downward from grBar's top row.
        return litRun (shot, lit, layout::grBar.x, layout::grBar.y, 1);
    }
}
