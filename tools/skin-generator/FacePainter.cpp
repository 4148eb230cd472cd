/*
 * Paints the whole face as one image: a brushed chassis, three raised panels with screws, a top
 * strip with the power button, logo plate, grille and name plate, then each panel's knobs,
 * readouts, meters and switches. paintFace draws the plates first and then topStrip, leftPanel,
 * centrePanel and rightPanel, so each later part paints over the earlier ones. FaceState chooses
 * what looks lit: powerOn switches the readouts and the meter display between lit and dark, while
 * midSide, monitorOn and safeLit set the levers and the lamp. Knob images come from KnobArt and
 * are copied in opaque; everything else is built from paths, soft shadows and palette gradients.
 */
#include "FacePainter.h"
#include "Glyphs.h"
#include "KnobRenderer.h"
#include "Parts.h"
#include "Raster.h"
#include "Typography.h"
#include "skin/Palette.h"

namespace korvel::skingen
{
    using namespace korvel::layout;
    namespace palette = korvel::skin::palette;

    // Lays out a readout's cells left to right from its own origin. For example, with a sign, four
    // cells and a point, cells sit at signWidth and signWidth + cellWidth, the point gap starts at
    // signWidth + 2 * cellWidth and is pointGap wide, the last cell sits after that gap, and end
    // is that cell's right edge. For a whole number there is no gap, and readoutPrint draws a
    // point only when gapX >= 0.
    ReadoutCells cellsOf (const Readout& r)
    {
        ReadoutCells c;
        c.cellWidth = r.large ? largeCellWidth : smallCellWidth;
        c.cellHeight = r.large ? largeCellHeight : smallCellHeight;
        const auto pointGap = r.large ? largePointGap : smallPointGap;
        auto pen = r.sign ? signWidth : 0;

        // The widest text that fits the readout's cells: all digits, or all digits but two
        // around the point. Shorter texts are right-aligned, so their point falls here too.
        const auto digitsBeforePoint = r.wholeNumber ? r.cells : r.cells - 2;

        for (int i = 0; i < digitsBeforePoint; ++i, pen += c.cellWidth)
            c.cells.push_back (pen);

        if (! r.wholeNumber)
        {
            c.gapX = pen;
            c.gapWidth = pointGap;
            pen += pointGap;
            c.cells.push_back (pen);
            pen += c.cellWidth;
        }

        c.end = pen;
        return c;
    }

    // The level bar's rest height grows by barStep per count from levelBarBase; the GR bar's does
    // the same from grBarBase.
    int levelRestHeight (int count) noexcept { return levelBarBase + barStep * count; }
    int grRestHeight (int count) noexcept    { return grBarBase + barStep * count; }
    // Level marks are counted up from levelBarBottom, so each count moves the row barStep higher.
    int levelMarkRow (int count) noexcept    { return levelBarBottom - levelRestHeight (count) + scaleMarkInset; }
    // GR marks are counted down from the top of grBar, so each count moves the row barStep lower:
    // the GR bar grows downward.
    int grMarkRow (int count) noexcept       { return grBar.y + grRestHeight (count) - 1 - scaleMarkInset; }

    namespace
    {
        // A cool grey: green and blue sit slightly above red at every level.
        juce::Colour grey (float level, float alpha = 1.0f)
        {
            return juce::Colour::fromFloatRGBA (level, level * 1.01f, level * 1.04f, alpha);
        }

        juce::Rectangle<float> toRect (Box b)
        {
            return { static_cast<float> (b.x), static_cast<float> (b.y), static_cast<float> (b.w), static_cast<float> (b.h) };
        }

        juce::Point<float> centreOf (Box b)
        {
            return toRect (b).getCentre();
        }

        // Palette of the face.
        const juce::Colour chassisColour { palette::chassis };
        const juce::Colour panelColour { palette::panel };
        const juce::Colour printColour { palette::print };
        const juce::Colour printShade { palette::printShade };
        const juce::Colour accent { palette::accent };
        const juce::Colour lcdTop { palette::lcdTop }, lcdBottom { palette::lcdBottom };
        const juce::Colour lcdInk { palette::lcdInk };
        const juce::Colour scaleInk { palette::scaleInk };
        const juce::Colour offGlass { palette::offGlass };

        // Shadow cast inside a recessed shape by its upper-left rim.
        void innerShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float sigma, juce::Point<float> offset)
        {
            // The rectangle with the shape inside it, filled even-odd, covers everything outside
            // the shape. Clipped to the shape, its soft shadow shifted down-right falls just
            // inside the upper-left rim. The margin of 4 * sigma + 8 keeps the blur of the
            // rectangle's outer edge away from the shape.
            juce::Path outside;
            outside.addRectangle (shape.getBounds().expanded (sigma * 4.0f + 8.0f));
            outside.addPath (shape);
            outside.setUsingNonZeroWinding (false);

            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (shape);
            drawSoftShape (g, outside, colour, sigma, offset);
        }

        juce::Path roundedRect (juce::Rectangle<float> r, float corner)
        {
            juce::Path p;
            p.addRoundedRectangle (r, corner);
            return p;
        }

        juce::Path circle (float cx, float cy, float radius)
        {
            juce::Path p;
            p.addEllipse (cx - radius, cy - radius, radius * 2, radius * 2);
            return p;
        }

        // A recess: dark floor, shadow from the upper-left rim, a lit lower-right lip.
        void recess (juce::Graphics& g, const juce::Path& shape, juce::Colour floor, float depth = 1.0f)
        {
            // The light copy is shifted down-right and the floor is filled over it, so only a thin
            // lit sliver stays visible along the lower-right lip.
            g.setColour (grey (1.0f, 0.13f));
            g.fillPath (shape, juce::AffineTransform::translation (0.8f, 1.0f));
            g.setColour (floor);
            g.fillPath (shape);
            innerShadow (g, shape, juce::Colours::black.withAlpha (0.75f * depth), 2.0f * depth, { 1.0f * depth, 1.6f * depth });
        }

        // A raised plate with a brushed finish, a bevel and a soft drop shadow.
        void plate (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour, float streaks, uint32_t seed)
        {
            // The drop shadow is drawn first, so the plate covers it except where it spills below.
            const auto shape = roundedRect (r, corner);
            drawSoftShape (g, shape, juce::Colours::black.withAlpha (0.65f), 3.0f, { 0.0f, 2.5f });

            // The texture is two pixels larger than the plate and placed one pixel up-left, so
            // after the float coordinates are truncated it still covers the whole rounded shape
            // under the clip.
            auto texture = transparentImage (static_cast<int> (r.getWidth()) + 2, static_cast<int> (r.getHeight()) + 2);
            brushMetal (texture, colour, streaks, 0.05f, seed);
            {
                juce::Graphics::ScopedSaveState save (g);
                g.reduceClipRegion (shape);
                drawOpaque (g, texture, static_cast<int> (r.getX()) - 1, static_cast<int> (r.getY()) - 1);
                // Light falls from above: the top of a plate is a touch brighter.
                g.setGradientFill (juce::ColourGradient (grey (1.0f, 0.06f), 0, r.getY(), grey (0.0f, 0.10f), 0, r.getBottom(), false));
                g.fillPath (shape);
            }

            // The bevel runs light at the upper left to dark at the lower right; the rectangle is
            // inset by half a pixel so the one-pixel stroke lands on pixel centres.
            g.setGradientFill (juce::ColourGradient (grey (1.0f, 0.32f), r.getX(), r.getY(), grey (0.0f, 0.5f), r.getRight(), r.getBottom(), false));
            g.strokePath (roundedRect (r.reduced (0.5f), corner), juce::PathStrokeType (1.0f));
        }

        void screw (juce::Graphics& g, float cx, float cy, float slotAngle)
        {
            // The shadow circle is larger than the head and offset down-right; the head's radial
            // gradient is brightest toward the upper left.
            const auto head = circle (cx, cy, 4.6f);
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.fillPath (circle (cx + 0.6f, cy + 0.9f, 5.2f));
            g.setGradientFill (juce::ColourGradient (grey (0.86f), cx - 3, cy - 3.5f, grey (0.32f), cx + 3, cy + 4, true));
            g.fillPath (head);
            g.setColour (grey (0.12f, 0.7f));
            g.strokePath (head, juce::PathStrokeType (0.7f));

            // Two slots cross at right angles. Each is drawn as a light line shifted by (0.5, 0.6)
            // under a darker, wider line, leaving a lit edge on one side of the slot.
            for (auto a : { slotAngle, slotAngle + juce::MathConstants<float>::halfPi })
            {
                const auto dx = std::cos (a) * 3.2f, dy = std::sin (a) * 3.2f;
                g.setColour (grey (1.0f, 0.35f));
                g.drawLine (cx - dx + 0.5f, cy - dy + 0.6f, cx + dx + 0.5f, cy + dy + 0.6f, 1.0f);
                g.setColour (grey (0.08f));
                g.drawLine (cx - dx, cy - dy, cx + dx, cy + dy, 1.3f);
            }
        }

        void panelText (juce::Graphics& g, const juce::String& text, float cx, float cy, float height = 9.0f,
                        juce::Colour ink = printColour, float kerning = 0.14f)
        {
            // Draws the text centred on (cx, cy) in the condensed bold face, with printShade
            // behind the ink.
            printText (g, centredTextPath (text, font (Face::condensedBold, height, kerning), cx, cy), ink, printShade);
        }

        // Tick marks around a knob from its minimum to its maximum.
        void knobScale (juce::Graphics& g, juce::Point<float> c, int ticks, float inner, float outer, float majorOuter,
                        int majorEvery, float width)
        {
            // Ticks are spread evenly from sweepAngle(0) to sweepAngle(1), so the first marks the
            // minimum and the last the maximum; this needs at least two ticks. Angle a points
            // along (sin a, -cos a), so zero points straight up. With 11 ticks and majorEvery 5,
            // the majors at 0, 5 and 10 mark the minimum, the middle and the maximum and reach out
            // to majorOuter.
            for (int i = 0; i < ticks; ++i)
            {
                const auto a = sweepAngle (static_cast<float> (i) / static_cast<float> (ticks - 1));
                const auto major = i % majorEvery == 0;
                const auto o = major ? majorOuter : outer;
                const auto sx = std::sin (a), sy = -std::cos (a);
                // Each tick is drawn twice: a shade copy one pixel lower, then the ink, which is
                // fainter for minor ticks.
                g.setColour (printShade);
                g.drawLine (c.x + sx * inner, c.y + sy * inner + 1.0f, c.x + sx * o, c.y + sy * o + 1.0f, width);
                g.setColour (major ? printColour : printColour.withAlpha (0.6f));
                g.drawLine (c.x + sx * inner, c.y + sy * inner, c.x + sx * o, c.y + sy * o, width);
            }
        }

        void smallKnobWell (juce::Graphics& g, Box knob, const juce::Image& frame)
        {
            // The knob's centre is the box corner plus smallKnobCentreX and smallKnobCentreY; the
            // recess, scale and shadow are laid around it before the knob frame is copied over
            // them.
            const auto c = juce::Point<float> (static_cast<float> (knob.x) + smallKnobCentreX,
                                               static_cast<float> (knob.y) + smallKnobCentreY);
            recess (g, circle (c.x, c.y, smallKnobRadius + 2.5f), grey (0.09f));
            knobScale (g, c, 11, smallKnobRadius + 5.0f, smallKnobRadius + 8.0f, smallKnobRadius + 9.5f, 5, 1.4f);
            drawSoftShape (g, circle (c.x, c.y, smallKnobRadius), juce::Colours::black.withAlpha (0.8f), 2.5f, { 2.0f, 3.0f });
            drawOpaque (g, frame, knob.x, knob.y);
        }

        void lcdWindow (juce::Graphics& g, juce::Rectangle<float> w, float corner, bool lit)
        {
            // The bezel is 3 pixels wider than the glass on every side and is drawn as a dark
            // recess around it.
            const auto bezel = roundedRect (w.expanded (3.0f), corner + 2.0f);
            recess (g, bezel, grey (0.05f));
            const auto glass = roundedRect (w, corner);

            if (lit)
            {
                g.setGradientFill (juce::ColourGradient (lcdTop, 0, w.getY(), lcdBottom, 0, w.getBottom(), false));
                g.fillPath (glass);
                // The glass sits a little below the bezel; its upper edge is in shade.
                innerShadow (g, glass, juce::Colour (0xff1d3a0c).withAlpha (0.55f), 1.6f, { 0.6f, 1.2f });
            }
            else
            {
                // Unlit glass: a diagonal gradient from a brighter offGlass, a heavier black
                // shadow, then a faint sheen fading from the top-left corner toward the bottom
                // centre.
                g.setGradientFill (juce::ColourGradient (offGlass.brighter (0.25f), w.getX(), w.getY(), offGlass, w.getRight(), w.getBottom(), false));
                g.fillPath (glass);
                innerShadow (g, glass, juce::Colours::black.withAlpha (0.8f), 1.6f, { 0.6f, 1.2f });
                g.setGradientFill (juce::ColourGradient (grey (1.0f, 0.07f), w.getX(), w.getY(), grey (1.0f, 0.0f), w.getCentreX(), w.getBottom(), false));
                g.fillPath (glass);
            }
        }

        // The printed parts of a lit readout: unlit segments, the point and the unit.
        void readoutPrint (juce::Graphics& g, const Readout& r, const juce::String& unit, GlyphStyle style)
        {
            // Positions are relative to the readout's x and y. Every cell gets its full set of
            // unlit segments in a faint ghost colour, and the ghost's strength depends on whether
            // the style is lcd or led.
            const auto cells = cellsOf (r);
            const auto x = static_cast<float> (r.x), y = static_cast<float> (r.y);
            const auto ghost = style == GlyphStyle::lcd ? lcdInk.withAlpha (0.045f)
                                                        : juce::Colour (0xff2a7a20).withAlpha (0.16f);

            for (auto cx : cells.cells)
                drawUnlitCell (g, x + static_cast<float> (cx), y, cells.cellWidth, cells.cellHeight, ghost);

            if (cells.gapX >= 0)
                drawDecimalPoint (g, x + static_cast<float> (cells.gapX), static_cast<float> (cells.gapWidth), y,
                                  static_cast<float> (cells.cellHeight), style);

            if (unit.isNotEmpty())
            {
                auto path = textPath (unit, font (Face::condensedBold, 10.5f, 0.05f), 0.0f, 0.0f);
                const auto ink = path.getBounds();
                // The unit's ink starts 3 pixels after the last cell, and its bottom sits 2 pixels
                // above the cells' bottom. The shift is rounded to whole pixels, so the glyphs
                // land on the pixel grid.
                path.applyTransform (juce::AffineTransform::translation (std::round (x + static_cast<float> (cells.end) + 3.0f - ink.getX()),
                                                                         std::round (y + static_cast<float> (cells.cellHeight) - 2.0f - ink.getBottom())));
                g.setColour (lcdInk);
                g.fillPath (path);
            }
        }

        juce::String textOf (std::string_view s)
        {
            // A string_view need not end in a terminator, so its length is passed explicitly.
            return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size()));
        }

        void smallReadout (juce::Graphics& g, Point window, const Readout& r, const juce::String& label,
                           const juce::String& unit, bool lit)
        {
            // Every small readout window is 83 x 53. When unlit, only the dark glass is drawn.
            const auto w = juce::Rectangle<float> (static_cast<float> (window.x), static_cast<float> (window.y), 83.0f, 53.0f);
            lcdWindow (g, w, 0.0f, lit);

            if (! lit)
                return;

            // The label sits near the top left, with a half-strength one-pixel rule under it
            // across the window, 6 pixels in from each side.
            printText (g, textPath (label, font (Face::condensedBold, 9.5f, 0.12f), w.getX() + 6.0f, w.getY() + 14.0f), lcdInk);
            g.setColour (lcdInk.withAlpha (0.5f));
            g.fillRect (w.getX() + 6.0f, w.getY() + 17.0f, w.getWidth() - 12.0f, 1.0f);
            readoutPrint (g, r, unit, GlyphStyle::lcd);
        }

        void toggleLever (juce::Graphics& g, Box area, bool vertical, bool thrownUpOrRight)
        {
            const auto r = toRect (area);
            const auto c = r.getCentre();
            const auto base = roundedRect (r.reduced (2.5f), 5.0f);
            drawSoftShape (g, base, juce::Colours::black.withAlpha (0.6f), 1.8f, { 0.8f, 1.6f });
            g.setGradientFill (juce::ColourGradient (grey (0.62f), r.getX(), r.getY(), grey (0.22f), r.getRight(), r.getBottom(), false));
            g.fillPath (base);
            g.setColour (grey (1.0f, 0.3f));
            g.strokePath (roundedRect (r.reduced (3.0f), 4.5f), juce::PathStrokeType (0.8f));

            // The lever and its shadow stay inside the control, so a thrown lever leaves no trace outside.
            const auto travel = (vertical ? r.getHeight() : r.getWidth()) * 0.5f - 15.0f;
            const auto slot = vertical ? juce::Rectangle<float> (6.0f, travel * 2.0f + 6.0f).withCentre (c)
                                       : juce::Rectangle<float> (travel * 2.0f + 6.0f, 6.0f).withCentre (c);
            recess (g, roundedRect (slot, 3.0f), grey (0.03f), 0.7f);

            // Hex nut round the pivot.
            juce::Path nut;
            for (int i = 0; i < 6; ++i)
            {
                // Six corners at 60 degree steps, offset by pi/6, which puts a corner at the top
                // and another at the bottom of the nut.
                const auto a = juce::MathConstants<float>::pi / 3.0f * static_cast<float> (i) + 0.5236f;
                const auto p = juce::Point<float> (c.x + 7.5f * std::cos (a), c.y + 7.5f * std::sin (a));
                i == 0 ? nut.startNewSubPath (p) : nut.lineTo (p);
            }
            nut.closeSubPath();
            g.setGradientFill (juce::ColourGradient (grey (0.9f), c.x - 6, c.y - 6, grey (0.35f), c.x + 6, c.y + 6, false));
            g.fillPath (nut);
            g.setColour (grey (0.1f, 0.6f));
            g.strokePath (nut, juce::PathStrokeType (0.6f));

            // Thrown means the tip sits above the pivot for a vertical lever and to its right for
            // a horizontal one, because y grows downward.
            const auto sign = thrownUpOrRight ? -1.0f : 1.0f;
            const auto tip = vertical ? juce::Point<float> (c.x, c.y + sign * (travel + 2.0f))
                                      : juce::Point<float> (c.x - sign * (travel + 2.0f), c.y);
            const auto dir = (tip - c) / c.getDistanceFrom (tip);
            const auto normal = juce::Point<float> (-dir.y, dir.x);

            juce::Path shaft;
            // The shaft tapers from 3.2 pixels either side of the pivot to 2.3 at the tip, across
            // the lever's direction.
            shaft.startNewSubPath (c + normal * 3.2f);
            shaft.lineTo (tip + normal * 2.3f);
            shaft.lineTo (tip - normal * 2.3f);
            shaft.lineTo (c - normal * 3.2f);
            shaft.closeSubPath();
            const auto ball = circle (tip.x, tip.y, 6.0f);

            juce::Path lever (shaft);
            lever.addPath (ball);
            // Shaft and ball cast one shadow together, drawn before either is filled.
            drawSoftShape (g, lever, juce::Colours::black.withAlpha (0.7f), 1.2f, { 1.5f, 2.0f });

            // The shaft's gradient runs across its width along the normal, so one side looks lit
            // whichever way the lever points.
            g.setGradientFill (juce::ColourGradient (grey (0.95f), c.x + normal.x * 3.0f - 1.0f, c.y + normal.y * 3.0f - 1.0f,
                                                     grey (0.3f), c.x - normal.x * 3.0f, c.y - normal.y * 3.0f, false));
            g.fillPath (shaft);
            g.setGradientFill (juce::ColourGradient (juce::Colours::white, tip.x - 2.5f, tip.y - 2.8f, grey (0.28f), tip.x + 4.0f, tip.y + 5.0f, true));
            g.fillPath (ball);
            g.setColour (grey (0.1f, 0.6f));
            g.strokePath (ball, juce::PathStrokeType (0.6f));
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            g.fillEllipse (tip.x - 3.2f, tip.y - 3.6f, 2.4f, 2.0f);
        }

        void safeLamp (juce::Graphics& g, bool lit)
        {
            // The lamp sits 25 pixels in from the switch box's corner, with its title above and
            // ON/OFF below.
            const auto c = juce::Point<float> (static_cast<float> (safeSwitch.x) + 25.0f, static_cast<float> (safeSwitch.y) + 25.0f);
            panelText (g, "SAFE", c.x, static_cast<float> (safeSwitch.y) + 6.0f, 8.5f);
            panelText (g, "ON/OFF", c.x, static_cast<float> (safeSwitch.y) + 44.5f, 7.5f, printColour.withAlpha (0.8f));

            const auto bezel = circle (c.x, c.y, 9.5f);
            drawSoftShape (g, bezel, juce::Colours::black.withAlpha (0.7f), 1.5f, { 0.8f, 1.3f });
            g.setGradientFill (juce::ColourGradient (grey (0.92f), c.x - 7, c.y - 8, grey (0.25f), c.x + 7, c.y + 8, false));
            g.fillPath (bezel);
            const auto lens = circle (c.x, c.y, 6.8f);

            if (lit)
            {
                // Lit: a soft blue glow behind the bezel's edge, then a lens running from near
                // white at the upper left to deep blue.
                drawSoftShape (g, circle (c.x, c.y, 8.0f), juce::Colour (0xff3d8bff).withAlpha (0.85f), 4.0f);
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe6f4ff), c.x - 1.5f, c.y - 2.0f, juce::Colour (0xff1668f0), c.x + 6.0f, c.y + 6.0f, true));
            }
            else
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a4a5e), c.x - 2.5f, c.y - 3.0f, juce::Colour (0xff0a0f18), c.x + 6.0f, c.y + 6.0f, true));
            }

            g.fillPath (lens);
            g.setColour (juce::Colours::black.withAlpha (0.5f));
            g.strokePath (lens, juce::PathStrokeType (0.7f));
            // The specular dot is kept even when the lamp is off, only dimmer.
            g.setColour (juce::Colours::white.withAlpha (lit ? 0.85f : 0.45f));
            g.fillEllipse (c.x - 4.0f, c.y - 4.6f, 3.4f, 2.4f);
        }

        void topStrip (juce::Graphics& g, const juce::Image& namePlateImage)
        {
            // Power switch well: a chrome bezel round a dark button.
            const auto pc = juce::Point<float> (static_cast<float> (powerSwitch.x) + 22.0f, static_cast<float> (powerSwitch.y) + 22.0f);
            drawSoftShape (g, circle (pc.x, pc.y, 20.5f), juce::Colours::black.withAlpha (0.7f), 2.0f, { 1.0f, 2.0f });
            g.setGradientFill (juce::ColourGradient (grey (0.95f), pc.x - 14, pc.y - 16, grey (0.2f), pc.x + 14, pc.y + 16, false));
            g.fillPath (circle (pc.x, pc.y, 20.5f));
            recess (g, circle (pc.x, pc.y, 17.0f), grey (0.04f), 0.8f);
            drawPowerButton (g, pc.x, pc.y, false);

            // Logo plate.
            const auto logo = juce::Rectangle<float> (86.0f, 10.0f, 212.0f, 40.0f);
            // Fixed seeds keep the brushed grain the same on every render.
            plate (g, logo, 4.0f, juce::Colour (0xffb4b8bd), 0.07f, 501);
            screw (g, logo.getX() + 9.0f, logo.getCentreY(), 0.4f);
            screw (g, logo.getRight() - 9.0f, logo.getCentreY(), 1.1f);

            const auto ec = juce::Point<float> (logo.getX() + 36.0f, logo.getCentreY());
            recess (g, circle (ec.x, ec.y, 14.0f), grey (0.12f), 0.6f);
            // Ten points of a polyline: flat at both ends and swinging ±6 in between, held by the
            // two light rules at ±8.5 drawn below.
            juce::Path wave;   // a waveform whose peaks are held flat: what the product does
            const float xs[] { -10, -7, -5, -3, -1, 1, 3, 5, 7, 10 };
            const float ys[] { 0, -5, 6, -6, 6, -6, 6, -6, 5, 0 };
            for (size_t i = 0; i < std::size (xs); ++i)
            {
                const auto p = juce::Point<float> (ec.x + xs[i], ec.y + ys[i]);
                i == 0 ? wave.startNewSubPath (p) : wave.lineTo (p);
            }
            g.setColour (accent);
            g.strokePath (wave, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (grey (0.85f, 0.8f));
            g.drawLine (ec.x - 9.0f, ec.y - 8.5f, ec.x + 9.0f, ec.y - 8.5f, 1.0f);
            g.drawLine (ec.x - 9.0f, ec.y + 8.5f, ec.x + 9.0f, ec.y + 8.5f, 1.0f);

            // Engraving: a light copy one pixel lower, then the ink, so the letters look cut into
            // the plate.
            const auto engraved = [&] (const juce::Path& p, juce::Colour ink)
            {
                g.setColour (grey (1.0f, 0.55f));
                g.fillPath (p, juce::AffineTransform::translation (0.0f, 1.0f));
                g.setColour (ink);
                g.fillPath (p);
            };
            engraved (textPath ("KORVEL AUDIO", font (Face::condensedBold, 15.0f, 0.16f), logo.getX() + 58.0f, logo.getY() + 21.0f), grey (0.12f));
            engraved (textPath ("MASTERING PROCESSORS", font (Face::condensedBold, 7.5f, 0.3f), logo.getX() + 58.0f, logo.getY() + 32.0f), grey (0.28f));

            // Ventilation grille.
            const auto grille = juce::Rectangle<float> (312.0f, 12.0f, 350.0f, 38.0f);
            recess (g, roundedRect (grille, 4.0f), grey (0.1f));
            // 29 slots, 12 pixels apart, starting 6 pixels in: the last starts at 654 and ends at
            // 659, inside the grille's right edge at 662.
            for (int i = 0; i < 29; ++i)
            {
                const auto slot = juce::Rectangle<float> (grille.getX() + 6.0f + 12.0f * static_cast<float> (i), grille.getY() + 5.0f, 5.0f, 28.0f);
                g.setColour (grey (1.0f, 0.14f));
                g.fillRoundedRectangle (slot.translated (0.7f, 1.0f), 2.5f);
                g.setColour (juce::Colours::black);
                g.fillRoundedRectangle (slot, 2.5f);
                // The light shadow is shifted up-left, so it shows as a faint rim along the
                // lower-right inside edge of each black slot.
                innerShadow (g, roundedRect (slot, 2.5f), grey (0.22f, 0.5f), 0.8f, { -0.6f, -1.0f });
            }

            // Groove under the strip.
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            // A one-pixel dark line with a faint light line under it, across the full face width.
            g.fillRect (0, 56, faceWidth, 1);
            g.setColour (grey (1.0f, 0.08f));
            g.fillRect (0, 57, faceWidth, 1);

            // The name plate image is copied last, over whatever the strip drew at aboutPlate.
            drawOpaque (g, namePlateImage, aboutPlate.x, aboutPlate.y);
        }

        // The three panels: left, centre, right. A small knob is drawn with the panel its centre
        // lies in.
        const juce::Rectangle<float> panels[] { { 12.0f, 62.0f, 272.0f, 442.0f },
                                                { 292.0f, 62.0f, 328.0f, 442.0f },
                                                { 628.0f, 62.0f, 320.0f, 442.0f } };

        // The small knobs of a panel, in the order of their rows: their wells, then their
        // readout windows with the label and unit printed there.
        void smallKnobs (juce::Graphics& g, juce::Rectangle<float> panel, const FaceState& s, const KnobArt& knobs)
        {
            // A knob belongs to a panel when it is not large and its box's centre lies inside the
            // panel rectangle, so each small knob is drawn exactly once.
            const auto inPanel = [panel] (const KnobFace& k) { return ! k.large() && panel.contains (centreOf (k.box)); };

            // All wells are drawn before any readout window, so windows always lie on top of the
            // wells and their scales.
            for (const auto& k : knobFaces)
                if (inPanel (k))
                    smallKnobWell (g, k.box, knobs.of (k.strip));

            for (const auto& k : knobFaces)
                if (inPanel (k))
                    smallReadout (g, k.window, k.readout(), textOf (k.label), textOf (k.unit), s.powerOn);
        }

        void leftPanel (juce::Graphics& g, const FaceState& s, const KnobArt& knobs)
        {
            smallKnobs (g, panels[0], s, knobs);

            const auto cm = centreOf (channelModeSwitch);
            // The lever is horizontal and thrown right for mid-side, toward the M/S label, which
            // sits 15 pixels right of the box; L/R sits 15 pixels to its left.
            toggleLever (g, channelModeSwitch, false, s.midSide);
            panelText (g, "L/R", static_cast<float> (channelModeSwitch.x) - 15.0f, cm.y);
            panelText (g, "M/S", static_cast<float> (channelModeSwitch.x + channelModeSwitch.w) + 15.0f, cm.y);
            panelText (g, "CHANNEL MODE", cm.x, static_cast<float> (channelModeSwitch.y + channelModeSwitch.h) + 10.0f, 8.5f);

            safeLamp (g, s.safeLit);
        }

        void centrePanel (juce::Graphics& g, const FaceState& s, const KnobArt& knobs)
        {
            const auto c = centreOf (largeKnob.box);
            // The title is centred over the knob at y 86, with a 120 pixel accent rule under it.
            panelText (g, textOf (largeKnob.label), c.x, 86.0f, 17.0f, printColour, 0.3f);
            g.setColour (accent);
            g.fillRect (c.x - 60.0f, 98.0f, 120.0f, 2.0f);

            recess (g, circle (c.x, c.y, maximizeKnobRadius + 5.0f), grey (0.07f), 1.4f);
            // 41 ticks with a major every fourth give majors at 0, 4, ..., 40: 11 majors at the
            // same angles as the numbers 0 to 10 below, since 4i/40 equals i/10.
            knobScale (g, c, 41, 129.0f, 134.0f, 138.0f, 4, 1.5f);

            for (int i = 0; i <= 10; ++i)
            {
                const auto a = sweepAngle (static_cast<float> (i) / 10.0f);
                panelText (g, juce::String (i), c.x + std::sin (a) * 150.0f, c.y - std::cos (a) * 150.0f, 12.0f, printColour, 0.0f);
            }

            // The knob's shadow is drawn after the numbers and before the knob image, which is
            // copied opaque over it.
            drawSoftShape (g, circle (c.x, c.y, maximizeKnobRadius), juce::Colours::black.withAlpha (0.85f), 6.0f, { 4.0f, 7.0f });
            drawOpaque (g, knobs.of (largeKnob.strip), largeKnob.box.x, largeKnob.box.y);

            const auto w = juce::Rectangle<float> (static_cast<float> (largeKnob.window.x), static_cast<float> (largeKnob.window.y), 111.0f, 38.0f);
            const auto bezel = roundedRect (w.expanded (3.0f), maximizeWindowCorner + 2.0f);
            recess (g, bezel, grey (0.04f));
            // The window's floor is a dark green gradient when powered and near black when not;
            // the LED digits are drawn only when powered.
            g.setGradientFill (juce::ColourGradient (s.powerOn ? juce::Colour (0xff0b1d0f) : juce::Colour (0xff070a08), 0, w.getY(),
                                                     s.powerOn ? juce::Colour (0xff040c06) : juce::Colour (0xff030404), 0, w.getBottom(), false));
            g.fillPath (roundedRect (w, maximizeWindowCorner));
            innerShadow (g, roundedRect (w, maximizeWindowCorner), juce::Colours::black.withAlpha (0.85f), 2.0f, { 0.6f, 1.5f });

            if (s.powerOn)
                readoutPrint (g, largeKnob.readout(), textOf (largeKnob.unit), GlyphStyle::led);

            // The sheen over the window is drawn after the digits, so it also lies over them.
            g.setGradientFill (juce::ColourGradient (grey (1.0f, 0.06f), w.getX(), w.getY(), grey (1.0f, 0.0f), w.getCentreX(), w.getBottom(), false));
            g.fillPath (roundedRect (w.reduced (1.0f), maximizeWindowCorner));

            // The centre panel's small knobs come last, over the large knob's scale and shadow.
            smallKnobs (g, panels[1], s, knobs);
        }

        void meterScales (juce::Graphics& g)
        {
            // A true minus sign: a hyphen is too short to read at this size.
            const auto minus = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
            // Eleven labels indexed by the mark count k from 0 to 10: k 9 is 0 dB and k 10 is +3.
            const juce::String levelLabels[] { minus + "INF", minus + "48", minus + "36", minus + "24", minus + "18", minus + "12",
                                               minus + "9", minus + "6", minus + "3", "0", "+3" };
            const auto small = font (Face::condensedBold, 8.5f, 0.04f);

            // Unlit tracks behind the bars, with a hairline at every step of the scale.
            for (auto x : levelBarX)
            {
                g.setColour (juce::Colour (0xff0f2213));
                g.fillRect (x + 1, levelBarBottom - meterBarHeight, meterBarWidth - 2, meterBarHeight);
                // Every bar's track gets one dark hairline on each of the 11 mark rows.
                for (int k = 0; k <= 10; ++k)
                {
                    g.setColour (juce::Colour (0xff07120a));
                    g.fillRect (x + 1, levelMarkRow (k), meterBarWidth - 2, 1);
                }
            }

            g.setColour (juce::Colour (0xff0f2213));
            g.fillRect (grBar.x + 1, grBar.y, meterBarWidth - 2, meterBarHeight);
            for (int k = 0; k <= 10; ++k)
            {
                g.setColour (juce::Colour (0xff07120a));
                g.fillRect (grBar.x + 1, grMarkRow (k), meterBarWidth - 2, 1);
            }

            for (int k = 0; k <= 10; ++k)
            {
                const auto row = levelMarkRow (k);
                // The +3 mark is red, the 0 mark yellow, and all the others use scaleInk.
                const auto ink = k == 10 ? juce::Colour (0xffff6a4a) : k == 9 ? juce::Colour (0xffffd640) : scaleInk;

                // Bars are taken in the pairs (0, 1) and (2, 3). Each label is centred in the gap
                // between a pair, with a 4 pixel tick just inside each facing edge.
                for (auto pair : { 0, 2 })
                {
                    const auto left = levelBarX[pair] + meterBarWidth, right = levelBarX[pair + 1];
                    g.setColour (ink);
                    g.fillRect (left + 1, row, 4, 1);
                    g.fillRect (right - 5, row, 4, 1);
                    g.fillPath (centredTextPath (levelLabels[k], small, static_cast<float> (left + right) * 0.5f, static_cast<float> (row) + 0.5f));
                }

                const auto grRow = grMarkRow (k);
                g.setColour (scaleInk);
                g.fillRect (grBar.x + meterBarWidth + 1, grRow, 4, 1);
                // GR labels run 3, 6, ..., 33 as k goes 0 to 10. Each is left-aligned 8 pixels
                // right of the bar and centred on its row, with the shift rounded to whole pixels.
                auto label = textPath (juce::String (3 * (k + 1)), small, 0.0f, 0.0f);
                const auto ink2 = label.getBounds();
                label.applyTransform (juce::AffineTransform::translation (std::round (static_cast<float> (grBar.x + meterBarWidth + 8) - ink2.getX()),
                                                                          std::round (static_cast<float> (grRow) + 0.5f - ink2.getCentreY())));
                g.fillPath (label);
            }
        }

        juce::Rectangle<float> holdWindow (const Readout& r)
        {
            const auto cells = cellsOf (r);
            // The hold window extends 4 pixels left of and 3 above the readout's cells. Its width
            // adds 24 pixels to cells.end for the unit, and its height adds 6 to the cell height.
            return { static_cast<float> (r.x) - 4.0f, static_cast<float> (r.y) - 3.0f,
                     static_cast<float> (cells.end) + 24.0f, static_cast<float> (cells.cellHeight) + 6.0f };
        }

        void rightPanel (juce::Graphics& g, const FaceState& s, const KnobArt& knobs)
        {
            for (auto tab : { inputReset, outputReset, grReset })
            {
                // Each reset tab's slot is 2 pixels wider on either side and starts 4 pixels above
                // the tab; its bottom meets the tab's bottom edge.
                const auto slot = juce::Rectangle<float> (static_cast<float> (tab.x) - 2.0f, static_cast<float> (tab.y) - 4.0f,
                                                          static_cast<float> (tab.w) + 4.0f, static_cast<float> (tab.h) + 4.0f);
                recess (g, roundedRect (slot, 3.0f), grey (0.03f));
            }

            // These 268 x 244 bounds must match displayArea in paintFace, which keeps screws off
            // the display.
            const auto display = juce::Rectangle<float> (static_cast<float> (scanlinesMeter.x), static_cast<float> (scanlinesMeter.y), 268.0f, 244.0f);
            recess (g, roundedRect (display.expanded (4.0f), 5.0f), grey (0.05f));
            g.setGradientFill (juce::ColourGradient (s.powerOn ? juce::Colour (0xff0a170d) : juce::Colour (0xff070908), 0, display.getY(),
                                                     s.powerOn ? juce::Colour (0xff050c07) : juce::Colour (0xff040505), 0, display.getBottom(), false));
            g.fillRect (display);

            const Readout holds[] { inputHoldReadout, outputHoldReadout, grHoldReadout };
            const char* const holdLabels[] { "INPUT", "OUTPUT", "GR" };

            // When powered, the scales, lit hold windows, their digits and labels are drawn; when
            // not, only dark hold windows are drawn.
            if (s.powerOn)
            {
                meterScales (g);

                for (size_t i = 0; i < 3; ++i)
                {
                    const auto w = holdWindow (holds[i]);
                    g.setGradientFill (juce::ColourGradient (lcdTop, 0, w.getY(), lcdBottom, 0, w.getBottom(), false));
                    g.fillRoundedRectangle (w, 2.0f);
                    readoutPrint (g, holds[i], "dB", GlyphStyle::lcd);
                    g.setColour (scaleInk);
                    g.fillPath (centredTextPath (holdLabels[i], font (Face::condensedBold, 8.5f, 0.16f), w.getCentreX(), w.getBottom() + 8.0f));
                }
            }
            else
            {
                for (auto& r : holds)
                {
                    g.setColour (juce::Colour (0xff0b100b));
                    g.fillRoundedRectangle (holdWindow (r), 2.0f);
                }
            }

            // The display's shadow and sheen are drawn after its contents, so they lie over the
            // scales and the hold windows.
            innerShadow (g, roundedRect (display, 0.0f), juce::Colours::black.withAlpha (0.9f), 2.5f, { 0.8f, 2.0f });
            g.setGradientFill (juce::ColourGradient (grey (1.0f, 0.05f), display.getX(), display.getY(), grey (1.0f, 0.0f), display.getCentreX(), display.getCentreY(), false));
            g.fillRect (display);

            smallKnobs (g, panels[2], s, knobs);

            const auto m = centreOf (monitorSwitch);
            // The lever is vertical and thrown up when monitoring is on, toward the ON label 8
            // pixels above the box.
            toggleLever (g, monitorSwitch, true, s.monitorOn);
            panelText (g, "ON", m.x, static_cast<float> (monitorSwitch.y) - 8.0f);
            panelText (g, "OFF", m.x, static_cast<float> (monitorSwitch.y + monitorSwitch.h) + 8.0f);
            panelText (g, "MONITOR", m.x, static_cast<float> (monitorSwitch.y + monitorSwitch.h) + 22.0f, 8.5f);
        }
    }

    juce::Image paintFace (const FaceState& s, const KnobArt& knobs, const juce::Image& namePlateImage)
    {
        auto face = transparentImage (faceWidth, faceHeight);
        // The chassis is brushed with a fixed seed before drawing starts, so the base grain is the
        // same on every render.
        brushMetal (face, chassisColour, 0.06f, 0.05f, 11);
        juce::Graphics g (face);
        useFacePixels (g);

        // The meter display reaches up to the right panel's top edge, so no screws there.
        const auto displayArea = juce::Rectangle<float> (static_cast<float> (scanlinesMeter.x), static_cast<float> (scanlinesMeter.y), 268.0f, 244.0f).expanded (14.0f);
        // The panels get seeds 101, 102 and 103 from the pre-increment, and each panel's slot
        // turns start from its seed.
        uint32_t seed = 100;
        for (auto& p : panels)
        {
            plate (g, p, 6.0f, panelColour, 0.045f, ++seed);
            const auto inset = 8.5f;
            const juce::Point<float> corners[] { { p.getX() + inset, p.getY() + inset }, { p.getRight() - inset, p.getY() + inset },
                                                 { p.getX() + inset, p.getBottom() - inset }, { p.getRight() - inset, p.getBottom() - inset } };
            // Each screw turns 0.9 radians further than the one before it, so no two screws on a
            // panel share a slot angle.
            auto turn = static_cast<float> (seed);

            // Corners within 14 pixels of the meter display are skipped.
            for (auto c : corners)
                if (! displayArea.contains (c))
                    screw (g, c.x, c.y, turn += 0.9f);
        }

        // The parts are drawn in this order: later ones paint over the plates and the screws.
        topStrip (g, namePlateImage);
        leftPanel (g, s, knobs);
        centrePanel (g, s, knobs);
        rightPanel (g, s, knobs);
        return face;
    }
}
