/*
 * Builds the seven-segment lettering as vector paths and paints it into small images. segments()
 * turns a bit mask into up to seven bevelled bars placed by geometryFor(), and paintInStyle()
 * fills such a path with either the lcd or the led look. The digit strip, the sign, the decimal
 * point and the unit text all pass through paintInStyle, while the unlit cell fills the same bars
 * flat. The image builders call useFacePixels on each Graphics before drawing; drawDecimalPoint
 * and drawUnlitCell paint into the caller's Graphics as given.
 */
#include "Glyphs.h"
#include "Raster.h"
#include "Typography.h"

namespace korvel::skingen
{
    namespace
    {
        // Segment outlines for a cell: a, b, c, d, e, f, g.
        struct SegmentGeometry
        {
            // Outer box of the segments in cell pixels and the bar thickness; each bar's centre
            // line sits half a thickness inside this box.
            float left, top, right, bottom, thickness;
        };

        // Cells 31 or more rows high get a fixed box ending at column 16.5 and row 28, whatever
        // their width. Smaller cells are inset 2 px on each side, so a 14 x 23 cell gives a box
        // from (2, 2) to (12, 21) with 2.6 px bars.
        SegmentGeometry geometryFor (int width, int height)
        {
            if (height >= 31)
                return { 2.5f, 3.0f, 16.5f, 28.0f, 3.2f };

            return { 2.0f, 2.0f, static_cast<float> (width) - 2.0f, static_cast<float> (height) - 2.0f, 2.6f };
        }

        // A bar along row yc with pointed ends: full thickness t between x0 + t/2 and x1 - t/2,
        // tapering to points at x0 and x1, so bars meeting at a corner leave a diagonal seam
        // instead of overlapping.
        juce::Path horizontalSegment (float x0, float x1, float yc, float t)
        {
            juce::Path p;
            const auto h = t * 0.5f;
            p.startNewSubPath (x0, yc);
            p.lineTo (x0 + h, yc - h);
            p.lineTo (x1 - h, yc - h);
            p.lineTo (x1, yc);
            p.lineTo (x1 - h, yc + h);
            p.lineTo (x0 + h, yc + h);
            p.closeSubPath();
            return p;
        }

        // The same shape stood upright, pointed at y0 and y1 on centre column xc.
        juce::Path verticalSegment (float xc, float y0, float y1, float t)
        {
            juce::Path p;
            const auto h = t * 0.5f;
            p.startNewSubPath (xc, y0);
            p.lineTo (xc + h, y0 + h);
            p.lineTo (xc + h, y1 - h);
            p.lineTo (xc, y1);
            p.lineTo (xc - h, y1 - h);
            p.lineTo (xc - h, y0 + h);
            p.closeSubPath();
            return p;
        }

        // Bit i of mask adds bar i, in the order a to g given above, so 0x7f draws all seven. For
        // a 31-row cell the thickness is 3.2, so the bars run on columns 4.1 and 14.9 and on rows
        // 4.6, 15.5 and 26.4.
        juce::Path segments (int width, int height, int mask)
        {
            const auto s = geometryFor (width, height);
            // Each bar stops 0.55 px short of its corner points, so neighbouring bars show a small
            // split.
            const auto gap = 0.55f;
            const auto h = s.thickness * 0.5f;
            const auto xl = s.left + h, xr = s.right - h;
            const auto yt = s.top + h, yb = s.bottom - h, ym = (s.top + s.bottom) * 0.5f;

            juce::Path p;
            auto add = [&] (int bit, const juce::Path& seg) { if (mask & (1 << bit)) p.addPath (seg); };
            add (0, horizontalSegment (xl + gap, xr - gap, yt, s.thickness));
            add (1, verticalSegment (xr, yt + gap, ym - gap, s.thickness));
            add (2, verticalSegment (xr, ym + gap, yb - gap, s.thickness));
            add (3, horizontalSegment (xl + gap, xr - gap, yb, s.thickness));
            add (4, verticalSegment (xl, ym + gap, yb - gap, s.thickness));
            add (5, verticalSegment (xl, yt + gap, ym - gap, s.thickness));
            add (6, horizontalSegment (xl + gap, xr - gap, ym, s.thickness));
            return p;
        }

        // Entry d is the segment mask for digit d; digitStrip reads it by frame index, so the
        // order must follow the strip's frame order.
        constexpr int digitMasks[10] { 0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f };

        const juce::Colour lcdInk { 0xff0c1a07 };
        const juce::Colour lcdHalo { 0xff2d5d17 };
        const juce::Colour ledCore { 0xffd6ffc4 };
        const juce::Colour ledBody { 0xff6cf542 };
        const juce::Colour ledGlow { 0xff39d21a };

        // Paints a shape in the style of its readout into g.
        void paintInStyle (juce::Graphics& g, const juce::Path& shape, GlyphStyle style)
        {
            // lcd draws a faint dark-green halo under near-opaque dark ink; led draws a wider,
            // stronger glow under a body colour mixed 30% toward the pale core.
            if (style == GlyphStyle::lcd)
            {
                drawSoftShape (g, shape, lcdHalo.withAlpha (0.55f), 1.1f);
                g.setColour (lcdInk.withAlpha (0.93f));
                g.fillPath (shape);
                return;
            }

            drawSoftShape (g, shape, ledGlow.withAlpha (0.8f), 2.0f);
            g.setColour (ledBody.interpolatedWith (ledCore, 0.3f));
            g.fillPath (shape);
        }
    }

    juce::Image digitStrip (int width, int height, GlyphStyle style)
    {
        // Frame d occupies rows d * height up to d * height + height - 1; with 23-row cells, digit
        // 7 starts at row 161.
        auto strip = transparentImage (width, height * 10);

        for (int d = 0; d < 10; ++d)
        {
            // Each cell on its own, so no halo spills into the next digit's frame.
            auto cell = transparentImage (width, height);
            {
                juce::Graphics g (cell);
                useFacePixels (g);
                paintInStyle (g, segments (width, height, digitMasks[d]), style);
            }
            juce::Graphics g (strip);
            useFacePixels (g);
            drawOpaque (g, cell, 0, d * height);
        }

        return strip;
    }

    juce::Image signGlyph (bool plus)
    {
        // The minus bar spans columns 1.5 to 9.5 on row 11.5; a plus adds an upright bar on that
        // bar's midpoint column 5.5, from row 7 to row 16.
        auto glyph = transparentImage (11, 23);
        juce::Graphics g (glyph);
        useFacePixels (g);
        constexpr float t = 2.6f, yc = 11.5f;
        auto shape = horizontalSegment (1.5f, 9.5f, yc, t);

        if (plus)
            shape.addPath (verticalSegment (5.5f, yc - 4.5f, yc + 4.5f, t));

        paintInStyle (g, shape, GlyphStyle::lcd);
        return glyph;
    }

    juce::Image unitGlyph (const juce::String& text)
    {
        auto glyph = transparentImage (18, 31);
        juce::Graphics g (glyph);
        useFacePixels (g);
        auto f = font (Face::condensedBold, 13.0f);
        auto path = textPath (text, f, 0.0f, 0.0f);
        // The text path starts at the origin, and its ink bounds decide the shift. Its horizontal
        // centre moves to column 9 of the 18-wide glyph and its bottom to row 28, where tall digit
        // cells end their lowest bar. Both shifts are rounded to whole pixels.
        const auto ink = path.getBounds();
        // Sit on the digits' baseline, centred in the cell.
        path.applyTransform (juce::AffineTransform::translation (std::round (9.0f - ink.getCentreX()),
                                                                 std::round (28.0f - ink.getBottom())));
        paintInStyle (g, path, GlyphStyle::led);
        return glyph;
    }

    void drawDecimalPoint (juce::Graphics& g, float gapX, float gapWidth, float top, float cellHeight, GlyphStyle style)
    {
        // Led dots are 3.2 px square and sit 3 rows above the cell's bottom; lcd dots are 2.6 px
        // and sit 2 rows above. Example: gapX 40, gapWidth 6, top 10, cellHeight 23, lcd gives a
        // square at (41.7, 28.4).
        const auto size = style == GlyphStyle::led ? 3.2f : 2.6f;
        const auto bottom = top + cellHeight - (style == GlyphStyle::led ? 3.0f : 2.0f);
        juce::Path dot;
        dot.addRectangle (gapX + (gapWidth - size) * 0.5f, bottom - size, size, size);
        paintInStyle (g, dot, style);
    }

    void drawUnlitCell (juce::Graphics& g, float x, float y, int cellWidth, int cellHeight, juce::Colour colour)
    {
        // No halo here: the full 0x7f mask is filled flat in the caller's colour and shifted to
        // (x, y).
        g.setColour (colour);
        g.fillPath (segments (cellWidth, cellHeight, 0x7f), juce::AffineTransform::translation (x, y));
    }
}
