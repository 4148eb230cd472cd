// What the backgrounds print must meet what the editor draws over them: decimal points in the
// gaps the readouts leave, scale marks where the bars come to rest, wells under the knobs and
// switch pictures that fit their place without a seam.
#include "PictureProbe.h"
#include "skin/FaceLayout.h"

#include <string>
#include <vector>

namespace
{
    using namespace korvel::skin;
    using namespace korvel::skin::test;
    namespace layout = korvel::layout;

    // Names a half-open column range [from, to) measured from a readout's left edge; the default
    // -1 marks that no range was found.
    struct Span
    {
        int from = -1, to = -1;   // columns [from, to) relative to the readout's x
    };

    // Holds the result of walk, in columns counted from the readout's x: where the decimal point
    // sits and how far the whole text reaches.
    struct ReadoutWalk
    {
        Span point;   // from < 0 when no point is drawn
        int end = 0;  // the pen after the last character
    };

    // The editor's pen walk over the widest text a readout shows: every character right-aligned
    // as if it took a whole cell, the point only a narrow step, the sign a cell of its own.
    ReadoutWalk walk (const layout::Readout& r)
    {
        // The cell width is used both for each digit and for any blank leading cells.
        const auto cell = r.large ? layout::largeCellWidth : layout::smallCellWidth;
        // The widest text is all eights, either as many as there are cells or two fewer followed
        // by ".8". Both forms have exactly r.cells characters; for example, 4 cells gives "8888"
        // or "88.8".
        const auto text = r.wholeNumber ? std::string (static_cast<size_t> (r.cells), '8')
                                        : std::string (static_cast<size_t> (r.cells - 2), '8') + ".8";
        ReadoutWalk w;
        // Because the text always fills r.cells characters, the first term is zero, so the pen
        // starts after the sign cell if the readout has one and at 0 otherwise.
        auto pen = (r.cells - static_cast<int> (text.size())) * cell + (r.sign ? layout::signWidth : 0);

        for (auto ch : text)
        {
            // The point records its span and moves the pen only by the narrow gap. For example,
            // with 4 cells and no sign, "88.8" puts the point at [2 cells, 2 cells + gap) and ends
            // at 3 cells + gap.
            if (ch == '.')
            {
                const auto step = r.large ? layout::largePointGap : layout::smallPointGap;
                w.point = { pen, pen + step };
                pen += step;
            }
            else
            {
                pen += cell;
            }
        }

        // The end column becomes the width of the band the test scans, so nothing right of the
        // last digit is checked.
        w.end = pen;
        return w;
    }

    // The name is used only to label failures in SCOPED_TRACE.
    struct NamedReadout
    {
        std::string name;
        layout::Readout readout;
    };

    // Takes the name from the declaration of the parameter the knob face controls.
    std::string knobName (const layout::KnobFace& k) { return std::string (korvel::params::declarationOf (k.parameter).name); }

    // Every knob's readout and the three held ones.
    std::vector<NamedReadout> allReadouts()
    {
        // Collects the readouts of every knob face first, in layoutlist order, then the three hold
        // readouts.
        std::vector<NamedReadout> readouts;
        for (const auto& k : layout::knobFaces)
            readouts.push_back ({ knobName (k) + " knob", k.readout() });

        readouts.push_back ({ "Input hold", layout::inputHoldReadout });
        readouts.push_back ({ "Output hold", layout::outputHoldReadout });
        readouts.push_back ({ "Gain-reduction hold", layout::grHoldReadout });
        return readouts;
    }

    // A knob's readout window: the small knobs' windows, and the large knob's.
    juce::Rectangle<int> windowOf (const layout::KnobFace& k)
    {
        // The window sizes are fixed here: 111 x 38 for the large knob and 83 x 53 for the small
        // ones. These are the same sizes as the scanlines_maximize and scanlines_small pictures.
        return { k.window.x, k.window.y, k.large() ? 111 : 83, k.large() ? 38 : 53 };
    }

    // Printed ink of a readout window: black on the green windows, lit green on the Maximize one.
    bool isPrintedInk (const layout::Readout& r, juce::Colour c)
    {
        // On the Maximize window, ink is a green that beats red by more than 40.
        if (r.large)
            return c.getGreen() > 120 && c.getGreen() > c.getRed() + 40;

        // On the small windows, ink is anything darker than a luminance of 0.25.
        return luminance (c) < 0.25f;
    }

    // Builds the band one cell high, starting at the readout's x and y, with the width the caller
    // passes in.
    juce::Rectangle<int> readoutBand (const layout::Readout& r, int width)
    {
        return { r.x, r.y, width, r.large ? layout::largeCellHeight : layout::smallCellHeight };
    }

    // Returns the mean absolute difference per RGB channel, on a 0 to 255 scale, between the area
    // in a and the same-sized area in b shifted by the offset. Alpha is ignored. For example, one
    // pixel that differs by 30 in red only gives 30 / 3 = 10.
    double meanDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> areaInA, juce::Point<int> offsetInB)
    {
        double sum = 0;
        forEachPixel (a, areaInA, [&] (int x, int y, juce::Colour ca)
        {
            const auto cb = pixel (b, x + offsetInB.x, y + offsetInB.y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen()) + std::abs (ca.getBlue() - cb.getBlue());
        });
        // The divisor counts three channels for every pixel of the area.
        return sum / (3.0 * areaInA.getWidth() * areaInA.getHeight());
    }

    // Draws a picture over a copy of the background, as the editor does, and returns the copy.
    juce::Image composite (const juce::Image& background, const juce::Image& picture, juce::Rectangle<int> source, juce::Point<int> at)
    {
        // Works on a copy, because the decoded background is the image the editor also draws from,
        // and drawing into it directly would change that shared picture.
        auto result = background.createCopy();
        juce::Graphics g (result);
        // Draws the source rectangle at its own size, without scaling, alpha-blended over the copy
        // at `at`.
        g.drawImage (picture, at.x, at.y, source.getWidth(), source.getHeight(),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
        return result;
    }

    juce::Rectangle<int> boundsOf (layout::Box b) { return { b.x, b.y, b.w, b.h }; }
}

TEST (SkinAlignment, DecimalPointsArePrintedInTheGapsTheReadoutsLeave)
{
    // Ink is looked for on the lit background; the dark background must show nothing bright in the
    // same bands.
    const auto on = decode (Picture::background_on);
    const auto off = decode (Picture::background_off);

    for (const auto& named : allReadouts())
    {
        const auto& r = named.readout;
        SCOPED_TRACE (named.name);
        const auto w = walk (r);
        // Only the columns the walked text covers are checked.
        const auto band = readoutBand (r, w.end);
        int inGap = 0, elsewhere = 0;

        // Each ink pixel is sorted by whether its column falls inside the point's span.
        forEachPixel (on, band, [&] (int x, int, juce::Colour c)
        {
            if (isPrintedInk (r, c))
                (x - r.x >= w.point.from && x - r.x < w.point.to ? inGap : elsewhere)++;
        });

        // A whole-number readout must have no printed ink at all. Any other readout needs at least
        // four ink pixels inside the point's gap.
        if (r.wholeNumber)
            EXPECT_EQ (inGap + elsewhere, 0) << "a whole-number readout has no point";
        else
            EXPECT_GE (inGap, 4) << "a point in columns " << r.x + w.point.from << " to " << r.x + w.point.to - 1;

        EXPECT_EQ (elsewhere, 0) << "nothing printed where the digits go";
        // Every readout band must be dark on the unlit background.
        EXPECT_EQ (countPixels (off, band, [] (juce::Colour c) { return luminance (c) > 0.25f; }), 0)
            << "the dark window is empty";
    }
}

TEST (SkinAlignment, LevelScaleMarksSitJustInsideTheBarsAtRest)
{
    const auto on = decode (Picture::background_on);

    // Tick columns just outside the left bar of each pair.
    for (auto x : { layout::levelBarX[0] + layout::meterBarWidth + 2, layout::levelBarX[2] + layout::meterBarWidth + 2 })
    {
        SCOPED_TRACE (x);
        std::vector<int> rows;
        // Scans one column, one bar height tall, ending at the bars' bottom. Rows come out top to
        // bottom because forEachPixel walks y outward from the top.
        forEachPixel (on, { x, layout::levelBarBottom - layout::meterBarHeight, 1, layout::meterBarHeight },
                      [&] (int, int y, juce::Colour c) { if (luminance (c) > 0.4f) rows.push_back (y); });

        // Exactly eleven bright marks are expected, one for each resting height the bar can have.
        ASSERT_EQ (rows.size(), 11u) << "+3, 0, -3, -6, -9, -12, -18, -24, -36, -48, -INF";

        for (int count = 0; count <= 10; ++count)
        {
            // Bottom-up: the count-th mark from the bottom belongs to the bar resting at this height.
            const auto row = rows[static_cast<size_t> (10 - count)];
            // This is the top row of a bar resting at count steps. Its mark must lie on that row
            // or at most five rows below it. At count 0 this is the bottom-most mark, rows[10],
            // checked against a bar levelBarBase tall.
            const auto top = layout::levelBarBottom - (layout::levelBarBase + layout::barStep * count);
            EXPECT_GE (row, top) << "count " << count << ": the bar reaches past its mark";
            EXPECT_LE (row, top + 5) << "count " << count << ": only just past it";
        }
    }
}

TEST (SkinAlignment, GainReductionMarksSitJustInsideTheBarAtRest)
{
    const auto on = decode (Picture::background_on);
    // The column is two pixels right of the gain-reduction bar.
    const auto x = layout::grBar.x + layout::meterBarWidth + 2;
    std::vector<int> rows;
    forEachPixel (on, { x, layout::grBar.y, 1, layout::meterBarHeight },
                  [&] (int, int y, juce::Colour c) { if (luminance (c) > 0.4f) rows.push_back (y); });

    // The gain-reduction bar grows down from grBar.y, so the first mark from the top (rows[0])
    // belongs to the smallest count.
    ASSERT_EQ (rows.size(), 11u) << "3 to 33 dB";

    for (int count = 0; count <= 10; ++count)
    {
        // The mark must lie within the six rows just above the bar's end.
        const auto bottom = layout::grBar.y + layout::grBarBase + layout::barStep * count;   // first row below the bar
        const auto row = rows[static_cast<size_t> (count)];
        EXPECT_LT (row, bottom) << (3 * (count + 1)) << " dB";
        EXPECT_GE (row, bottom - 6) << (3 * (count + 1)) << " dB";
    }
}

TEST (SkinAlignment, KnobWellsHoldTheKnobAtItsMinimum)
{
    // Both backgrounds must print the same knob in every well.
    for (auto p : { Picture::background_on, Picture::background_off })
    {
        const auto background = decode (p);

        for (const auto& k : layout::knobFaces)
        {
            // The large knob uses the masked Maximize picture and is checked in the next test.
            if (k.large())
                continue;

            SCOPED_TRACE (std::string (nameOf (p)) + " " + knobName (k));
            const auto strip = decode (k.strip);
            const auto at = boundsOf (k.box);

            // Frame 0 is the strip's first 92 x 89 pixels. Placed at the knob's box, it must
            // nearly vanish against the printed knob.
            const auto placed = composite (background, strip, { 0, 0, 92, 89 }, at.getPosition());
            EXPECT_LT (meanDifference (placed, background, at, {}), 1.0) << "frame 0 covers the knob printed in the well";

            // A two-pixel shift must give a clearly larger difference, which shows that the 1.0
            // limit above can detect a misplaced frame.
            const auto shifted = composite (background, strip, { 0, 0, 92, 89 }, at.getPosition() + juce::Point<int> (2, 0));
            EXPECT_GT (meanDifference (shifted, background, at, {}), 3.0) << "the comparison can see a misplaced knob";
        }
    }
}

TEST (SkinAlignment, MaximizeWellHoldsTheMaskedKnobAtItsMinimum)
{
    const auto background = decode (Picture::background_on);
    // Only frame 0 of strip a is used, that is, the strip's top size x size pixels.
    const auto strip = decode (Picture::maximize_knob_strip_a);
    const auto mask = decode (Picture::maximize_knob_mask);

    // The knob's own masking: colour times mask alpha, premultiplied.
    constexpr int size = layout::maximizeFrameSize;
    // The image starts cleared, so every pixel is written by the loop below.
    juce::Image knob (juce::Image::ARGB, size, size, true);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const auto c = pixel (strip, x, y);
            const auto m = pixel (mask, x, y).getAlpha();
            // Each channel is scaled by the mask alpha with a shift by 8. For example, red 200
            // under alpha 128 becomes 100. Alpha 0 outside the disc leaves the background showing
            // through.
            knob.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> ((c.getRed() * m) >> 8),
                                                 static_cast<juce::uint8> ((c.getGreen() * m) >> 8),
                                                 static_cast<juce::uint8> ((c.getBlue() * m) >> 8),
                                                 m).withAlpha (m));
        }

    const auto at = boundsOf (layout::maximizeKnob);
    const auto placed = composite (background, knob, { 0, 0, size, size }, at.getPosition());
    // The tolerance here is 3.0, looser than the 1.0 used for the small knobs.
    EXPECT_LT (meanDifference (placed, background, at, {}), 3.0);
}

TEST (SkinAlignment, SwitchPicturesFitTheirPlaceWithoutASeam)
{
    struct Case { Picture picture; layout::Box box; };

    for (auto c : { Case { Picture::monitor_switch_on, layout::monitorSwitch },
                    Case { Picture::channel_mode_switch_ms, layout::channelModeSwitch },
                    Case { Picture::safe_led_on, layout::safeSwitch } })
    {
        SCOPED_TRACE (nameOf (c.picture));
        const auto picture = decode (c.picture);

        for (auto p : { Picture::background_on, Picture::background_off })
        {
            const auto background = decode (p);
            const auto w = c.box.w, h = c.box.h;
            // These are the picture's outermost rows and columns: top, bottom, left and right.
            const juce::Rectangle<int> edges[] { { 0, 0, w, 1 }, { 0, h - 1, w, 1 }, { 0, 0, 1, h }, { w - 1, 0, 1, h } };

            for (auto e : edges)
                EXPECT_EQ (meanDifference (picture, background, e, { c.box.x, c.box.y }), 0.0) << nameOf (p);

            // The picture as a whole must differ from the background, because it shows the
            // switch's other position.
            EXPECT_GT (meanDifference (picture, background, picture.getBounds(), { c.box.x, c.box.y }), 2.0)
                << "the switch shows its other position";
        }
    }

    // Pixel (25, 25) is the centre of the 50 x 50 lamp picture.
    const auto lamp = decode (Picture::safe_led_on);
    const auto lit = pixel (lamp, 25, 25);
    EXPECT_GT (lit.getBlue(), lit.getRed() + 60) << "lit blue";
    // At the same spot, the background's printed lamp is not lit blue.
    EXPECT_LT (pixel (decode (Picture::background_on), layout::safeLamp.x + 25, layout::safeLamp.y + 25).getBlue(), 150) << "unlit";
}

TEST (SkinAlignment, BackgroundsDifferOnlyInsideTheWindowsAndTheMeterDisplay)
{
    const auto on = decode (Picture::background_on);
    const auto off = decode (Picture::background_off);
    // Differences are allowed only in the knob windows and in the meter display, whose 268 x 244
    // size matches the scanlines_meter picture.
    juce::RectangleList<int> windows;

    for (const auto& k : layout::knobFaces)
        windows.add (windowOf (k));
    windows.add ({ layout::scanlinesMeter.x, layout::scanlinesMeter.y, 268, 244 });

    int outside = 0, inside = 0;
    // Compares every pixel of the two backgrounds and counts each difference as inside or outside
    // the allowed areas.
    forEachPixel (on, on.getBounds(), [&] (int x, int y, juce::Colour c)
    {
        if (c != pixel (off, x, y))
            (windows.containsPoint ({ x, y }) ? inside : outside)++;
    });

    EXPECT_EQ (outside, 0);
    // More than 20000 differing pixels inside shows that the lit background really does light the
    // windows.
    EXPECT_GT (inside, 20000) << "lit windows and scales";
}

TEST (SkinAlignment, PowerButtonAndResetSlotsSitUnderTheirControls)
{
    // The power strip is 44 x 88, which gives two 44-pixel frames; the second one is the lit
    // switch.
    const auto power = decode (Picture::power_switch);
    double sx = 0, sy = 0;
    int n = 0;
    // Takes the centroid of the fully opaque pixels in the second frame, with y measured from that
    // frame's top. It must land within half a pixel of the 22, 22 centre.
    forEachPixel (power, { 0, 44, 44, 44 }, [&] (int x, int y, juce::Colour c)
    {
        if (c.getAlpha() == 255) { sx += x + 0.5; sy += y - 44 + 0.5; ++n; }
    });
    ASSERT_GT (n, 0);
    EXPECT_NEAR (sx / n, 22.0, 0.5);
    EXPECT_NEAR (sy / n, 22.0, 0.5);

    // The reset slots are checked on the unlit background, where lit scales cannot add brightness.
    const auto background = decode (Picture::background_off);
    for (auto tab : { layout::inputReset, layout::outputReset, layout::grReset })
    {
        SCOPED_TRACE (tab.x);
        // Below the raised tab the slot it moves in shows dark.
        EXPECT_EQ (countPixels (background, { tab.x + 2, tab.y + 15, tab.w - 4, 4 }, [] (juce::Colour c) { return luminance (c) > 0.15f; }), 0);
    }
}
