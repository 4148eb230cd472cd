// The compiled-in pictures: each decodes through the image cache to the format, size, frames
// and transparency that the editor and the look-and-feel classes rely on.
#include "PictureProbe.h"
#include "skin/FaceLayout.h"

#include <cstring>

namespace
{
    using namespace korvel::skin;
    using namespace korvel::skin::test;
    namespace layout = korvel::layout;

    // Records which file format each picture is stored in.
    enum class Format { png, jpeg };

    // Holds one picture's expected values. Width and height are the 100 % sizes; the 2x files must
    // be exactly denseFactor times each.
    struct Expected
    {
        Picture picture;
        const char* name;
        Format format;
        int width, height;
        bool alpha;
    };

    // Every Picture has one row here, as the first test asserts. The strip heights are frames
    // stacked vertically: 12371 rows are 139 frames of 89 rows, and 19440 rows are 72 frames of
    // 270 rows.
    const Expected catalogue[] {
        { Picture::background_off,         "background_off",         Format::png,  960, 512,   false },
        { Picture::background_on,          "background_on",          Format::png,  960, 512,   false },
        { Picture::maximize_knob_strip_a,  "maximize_knob_strip_a",  Format::jpeg, 270, 19440, false },
        { Picture::maximize_knob_strip_b,  "maximize_knob_strip_b",  Format::jpeg, 270, 19440, false },
        { Picture::maximize_knob_mask,     "maximize_knob_mask",     Format::png,  270, 270,   true },
        { Picture::unit_db,                "unit_db",                Format::png,  18,  31,    true },
        { Picture::power_switch,           "power_switch",           Format::png,  44,  88,    true },
        { Picture::scanlines_maximize,     "scanlines_maximize",     Format::png,  111, 38,    true },
        { Picture::scanlines_meter,        "scanlines_meter",        Format::png,  268, 244,   true },
        { Picture::scanlines_small,        "scanlines_small",        Format::png,  83,  53,    true },
        { Picture::meter_bar_gr,           "meter_bar_gr",           Format::png,  22,  190,   true },
        { Picture::meter_bar_level,        "meter_bar_level",        Format::png,  22,  190,   true },
        { Picture::name_plate,             "name_plate",             Format::png,  271, 45,    true },
        { Picture::glyph_minus_small,      "glyph_minus_small",      Format::png,  11,  23,    true },
        { Picture::monitor_switch_on,      "monitor_switch_on",      Format::png,  36,  66,    false },
        { Picture::channel_mode_switch_ms, "channel_mode_switch_ms", Format::png,  65,  35,    false },
        { Picture::digits_large,           "digits_large",           Format::png,  19,  310,   true },
        { Picture::digits_small,           "digits_small",           Format::png,  14,  230,   true },
        { Picture::unit_percent,           "unit_percent",           Format::png,  18,  31,    true },
        { Picture::glyph_plus_small,       "glyph_plus_small",       Format::png,  11,  23,    true },
        { Picture::reset_button,           "reset_button",           Format::png,  52,  40,    true },
        { Picture::safe_led_on,            "safe_led_on",            Format::png,  50,  50,    false },
        { Picture::knob_strip_left,        "knob_strip_left",        Format::png,  92,  12371, true },
        { Picture::knob_strip_right,       "knob_strip_right",       Format::png,  92,  12371, true },
    };

    bool startsWith (const EncodedPicture& e, std::initializer_list<unsigned char> bytes)
    {
        // The size is checked first, so that std::equal never reads past the end of the data.
        return e.size >= static_cast<int> (bytes.size()) && std::equal (bytes.begin(), bytes.end(), e.data);
    }

    // The start-of-frame markers of a JPEG file, read from its segment headers.
    std::vector<unsigned char> jpegFrameMarkers (const EncodedPicture& e)
    {
        std::vector<unsigned char> markers;
        // Starts at 2 to skip the two-byte start-of-image marker.
        int i = 2;

        // Walks one segment header at a time. It stops at the first byte that is not a marker,
        // when fewer than four bytes remain, or at the start of scan.
        while (i + 4 <= e.size && e.data[i] == 0xff)
        {
            const auto marker = e.data[i + 1];
            if (marker == 0xda)   // start of scan: the entropy-coded data follows
                break;

            // In the JPEG standard, C4, C8 and CC fall in this range but are not frame headers, so
            // only the remaining markers count as start-of-frame.
            if ((marker >= 0xc0 && marker <= 0xcf) && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
                markers.push_back (marker);

            // The big-endian segment length includes its own two bytes, so the walk moves past the
            // marker pair plus that length. For example, a length of 0x0011 moves i forward by 19.
            i += 2 + (e.data[i + 2] << 8 | e.data[i + 3]);
        }

        return markers;
    }

    // Gives the rows of one frame in a vertical strip: frame f of height h starts at row f * h.
    juce::Rectangle<int> frameRows (const juce::Image& strip, int frame, int frameHeight)
    {
        return { 0, frame * frameHeight, strip.getWidth(), frameHeight };
    }

    // Only alpha 0 counts as transparent and only alpha 255 as opaque; partly transparent pixels
    // are neither.
    bool transparent (juce::Colour c) { return c.getAlpha() == 0; }
    bool opaque (juce::Colour c)      { return c.getAlpha() == 255; }
}

// Both sets: the 100 % pictures, and the 2x ones at exactly twice their width and height.
TEST (SkinCatalogue, EveryPictureHasItsFormatSizeAndAlpha)
{
    // The catalogue must cover every Picture value, so no picture goes unchecked.
    ASSERT_EQ (std::size (catalogue), static_cast<size_t> (Picture::count));

    // Checks each row twice, once for the 100 % file and once for the 2x file.
    for (const auto& row : catalogue)
    for (const int density : { 1, denseFactor })
    {
        SCOPED_TRACE (juce::String (row.name) + " at density " + juce::String (density));
        EXPECT_STREQ (nameOf (row.picture), row.name);
        EXPECT_EQ (juce::String (fileNameOf (row.picture)),
                   juce::String (row.name) + (row.format == Format::png ? ".png" : ".jpg"));

        // Reads the 100 % bytes through encoded and the 2x bytes through encodedDense.
        const auto e = density == 1 ? encoded (row.picture) : encodedDense (row.picture);
        ASSERT_NE (e.data, nullptr);
        // More than 32 bytes guarantees that data[24] and data[25] below can be read.
        ASSERT_GT (e.size, 32);

        if (row.format == Format::png)
        {
            ASSERT_TRUE (startsWith (e, { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a }));
            // In a PNG, byte 24 is the IHDR bit depth: it comes after the 8-byte signature and the
            // chunk's length, type, width and height fields, 4 bytes each.
            EXPECT_EQ (e.data[24], 8) << "bit depth";
            EXPECT_EQ (e.data[25], row.alpha ? 6 : 2) << "PNG colour type (6 RGBA, 2 RGB)";
        }
        else
        {
            ASSERT_TRUE (startsWith (e, { 0xff, 0xd8, 0xff }));
            // Exactly one start-of-frame marker must be present, and it must be C0 (baseline).
            EXPECT_EQ (jpegFrameMarkers (e), std::vector<unsigned char> { 0xc0 }) << "one baseline (SOF0) frame";
        }

        // The 100 % picture goes through the cached get. The 2x picture is decoded straight from
        // its bytes by JUCE.
        const auto image = density == 1 ? get (row.picture) : juce::ImageFileFormat::loadFrom (e.data, (size_t) e.size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), row.width * density);
        EXPECT_EQ (image.getHeight(), row.height * density);
        EXPECT_EQ (image.hasAlphaChannel(), row.alpha);
    }
}

// The 2x pictures are the same drawings from the same geometry: averaged over each 2 x 2 block
// they agree with the 100 % pictures nearly everywhere. A part drawn out of place, a frame
// shifted in a strip or a different colour would leave whole areas apart.
TEST (SkinCatalogue, The2xPicturesAveragedDownAgreeWithThe100PercentOnes)
{
    for (const auto& row : catalogue)
    {
        SCOPED_TRACE (row.name);
        const auto small = get (row.picture);
        const auto e = encodedDense (row.picture);
        const auto dense = juce::ImageFileFormat::loadFrom (e.data, (size_t) e.size);
        ASSERT_TRUE (small.isValid() && dense.isValid());
        // Only the width is asserted. The loops below take their height from the 100 % picture and
        // read 2x rows at denseFactor times that height.
        ASSERT_EQ (dense.getWidth(), small.getWidth() * denseFactor);

        const juce::Image::BitmapData a (small, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (dense, juce::Image::BitmapData::readOnly);
        int agreeing = 0;
        for (int y = 0; y < small.getHeight(); ++y)
            for (int x = 0; x < small.getWidth(); ++x)
            {
                // Premultiplied sums of the block, against the 100 % pixel premultiplied.
                float block[4] {};
                // Sums the premultiplied channels and the alpha of the denseFactor x denseFactor
                // block that covers one 100 % pixel.
                for (int dy = 0; dy < denseFactor; ++dy)
                    for (int dx = 0; dx < denseFactor; ++dx)
                    {
                        const auto c = b.getPixelColour (x * denseFactor + dx, y * denseFactor + dy);
                        const auto alpha = c.getFloatAlpha();
                        block[0] += c.getFloatRed() * alpha;
                        block[1] += c.getFloatGreen() * alpha;
                        block[2] += c.getFloatBlue() * alpha;
                        block[3] += alpha;
                    }

                const auto c = a.getPixelColour (x, y);
                const auto alpha = c.getFloatAlpha();
                const float one[4] { c.getFloatRed() * alpha, c.getFloatGreen() * alpha, c.getFloatBlue() * alpha, alpha };
                bool close = true;
                for (int k = 0; k < 4; ++k)
                    close = close && std::abs (block[k] / (float) (denseFactor * denseFactor) - one[k]) < 0.1f;
                agreeing += close ? 1 : 0;
            }

        // More than 99 % of the pixels must agree, which leaves room for differences along
        // antialiased edges.
        EXPECT_GT ((double) agreeing / (small.getWidth() * small.getHeight()), 0.99);
    }
}

TEST (SkinCatalogue, SameBytesGiveTheSameCachedPicture)
{
    const auto a = get (Picture::background_on);
    const auto b = get (Picture::background_on);
    // Two calls with the same bytes must give the same cached image, not two separate decodes.
    EXPECT_TRUE (a == b);
    // Picture::count is past the last picture: it decodes to no image and has an empty name.
    EXPECT_FALSE (get (Picture::count).isValid());
    EXPECT_STREQ (nameOf (Picture::count), "");
}

TEST (SkinFrames, PowerSwitchIsEmptyWhenOffAndLitWhenOn)
{
    const auto strip = decode (Picture::power_switch);
    // Frame 0 of the power strip, the off position, has no visible pixel at all.
    EXPECT_EQ (countPixels (strip, frameRows (strip, 0, 44), [] (juce::Colour c) { return ! transparent (c); }), 0);

    const auto lit = countPixels (strip, frameRows (strip, 1, 44), [] (juce::Colour c)
    {
        // Frame 1 must have more than 400 opaque pixels whose red is above 200 and whose blue is
        // below 120.
        return opaque (c) && c.getRed() > 200 && c.getBlue() < 120;   // orange
    });
    EXPECT_GT (lit, 400);
}

TEST (SkinFrames, SmallKnobFramesKeepTheirFirstAndLastRowsEmpty)
{
    for (auto p : { Picture::knob_strip_left, Picture::knob_strip_right })
    {
        SCOPED_TRACE (nameOf (p));
        const auto strip = decode (p);
        // The strip must be exactly one knob height for each frame, with no padding between
        // frames.
        ASSERT_EQ (strip.getHeight(), layout::smallKnobFrames * layout::smallKnobHeight);

        for (int f = 0; f < layout::smallKnobFrames; ++f)
        {
            SCOPED_TRACE (f);
            const auto top = f * layout::smallKnobHeight;
            // In every frame, row 0 and row 88 stay fully transparent.
            EXPECT_EQ (countPixels (strip, { 0, top, 92, 1 }, [] (juce::Colour c) { return ! transparent (c); }), 0);
            EXPECT_EQ (countPixels (strip, { 0, top + 88, 92, 1 }, [] (juce::Colour c) { return ! transparent (c); }), 0);
            // The middle row must cross the knob with more than 50 opaque pixels, yet its first
            // column stays transparent.
            EXPECT_GT (countPixels (strip, { 0, top + 44, 92, 1 }, opaque), 50);
            EXPECT_TRUE (transparent (pixel (strip, 0, top + 44))) << "transparent around the knob";
        }
    }
}

TEST (SkinFrames, ScanlinesAreBlackAtAlpha59OnAlternateRows)
{
    // firstRowDark says whether row 0 is a dark line. roundedCorners says whether the corner
    // pixels of the first and last dark rows are cut away.
    struct Case { Picture picture; bool firstRowDark; bool roundedCorners; };

    for (auto c : { Case { Picture::scanlines_maximize, false, true },
                    Case { Picture::scanlines_meter, true, false },
                    Case { Picture::scanlines_small, true, false } })
    {
        SCOPED_TRACE (nameOf (c.picture));
        const auto image = decode (c.picture);

        for (int y = 0; y < image.getHeight(); ++y)
        {
            // Dark rows alternate, and the parity of firstRowDark picks which ones. For example,
            // with false, row 0 is clear and row 1 is dark.
            const auto darkRow = (y % 2 == 0) == c.firstRowDark;
            const auto middle = pixel (image, image.getWidth() / 2, y);
            // The middle pixel of a row has alpha 59 on a dark row and alpha 0 otherwise.
            EXPECT_EQ (middle.getAlpha(), darkRow ? 59 : 0) << "row " << y;

            forEachPixel (image, { 0, y, image.getWidth(), 1 }, [&] (int x, int, juce::Colour p)
            {
                // Every pixel is either fully clear or black at alpha 59; nothing else is allowed.
                EXPECT_TRUE (p.getAlpha() == 0 || (p.getAlpha() == 59 && p.getRed() == 0 && p.getGreen() == 0 && p.getBlue() == 0))
                    << "pixel " << x << ", " << y;
                if (! darkRow)
                {
                    EXPECT_EQ (p.getAlpha(), 0) << "pixel " << x << ", " << y;
                }
            });
        }

        // The corner pixels of the first and last dark rows: cut away only when the corners are round.
        const auto firstDark = c.firstRowDark ? 0 : 1;
        // Finds the last row with the same parity as firstDark. For scanlines_maximize (38 rows,
        // firstDark 1) this gives 37 - 0 = 37; for scanlines_small (53 rows, firstDark 0) it gives
        // 52 - 0 = 52.
        const auto lastDark = (image.getHeight() - 1) - ((image.getHeight() - 1 - firstDark) % 2);
        // These corner pixels have alpha 0 when the corners are round and alpha 59 when they are
        // square.
        EXPECT_EQ (pixel (image, 0, firstDark).getAlpha(), c.roundedCorners ? 0 : 59);
        EXPECT_EQ (pixel (image, image.getWidth() - 1, lastDark).getAlpha(), c.roundedCorners ? 0 : 59);
    }
}

TEST (SkinFrames, ResetTabDropsFivePixelsWhenHeld)
{
    const auto strip = decode (Picture::reset_button);
    // A row holds the tab when more than 30 of its 52 pixels are opaque. A row is empty when none
    // of its pixels is visible.
    auto rowHasTab = [&] (int y) { return countPixels (strip, { 0, y, 52, 1 }, opaque) > 30; };
    auto rowEmpty = [&] (int y) { return countPixels (strip, { 0, y, 52, 1 }, [] (juce::Colour c) { return ! transparent (c); }) == 0; };

    for (int y = 0; y < 20; ++y)
    {
        SCOPED_TRACE (y);
        // In the first frame, rows 0 to 14 hold the tab and rows 15 to 19 are empty. In the second
        // frame, starting at row 20, the first five rows are empty.
        EXPECT_EQ (rowHasTab (y), y <= 14);
        EXPECT_EQ (rowEmpty (y), y > 14);
        EXPECT_EQ (rowEmpty (20 + y), y < 5);
    }

    // Rows 25 to 39 must repeat rows 0 to 14 pixel for pixel, which proves the held tab is the
    // same tab moved down five rows.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 52; ++x)
            ASSERT_EQ (pixel (strip, x, y).getARGB(), pixel (strip, x, 25 + y).getARGB()) << x << ", " << y;
}

TEST (SkinFrames, MeterBarsAreRedYellowGreenWithSoftOuterColumns)
{
    enum Hue { red, yellow, green };

    // The thresholds are checked in order: strong red with low green is red, strong red with high
    // green is yellow, and anything else is green.
    auto hueOf = [] (juce::Colour c)
    {
        if (c.getRed() > 170 && c.getGreen() < 110) return red;
        if (c.getRed() > 170 && c.getGreen() > 150) return yellow;
        return green;
    };

    const auto level = decode (Picture::meter_bar_level);
    const auto gr = decode (Picture::meter_bar_gr);

    for (int y = 0; y < 190; ++y)
    {
        SCOPED_TRACE (y);
        const auto c = pixel (level, 11, y);

        // Rows between the zones are the soft blends.
        const auto zone = y <= 28 ? red : (y >= 33 && y <= 63) ? yellow : green;
        if (y <= 28 || (y >= 33 && y <= 63) || y >= 68)
        {
            EXPECT_EQ (hueOf (c), zone);
        }
        if (y >= 68)
        {
            // From row 68 down, the level bar must be a clear green: green above 150 and red below
            // 150.
            EXPECT_TRUE (c.getGreen() > 150 && c.getRed() < 150);
        }

        // The gain-reduction bar is yellow over its whole height.
        EXPECT_EQ (hueOf (pixel (gr, 11, y)), yellow);

        for (const auto* bar : { &level, &gr })
        {
            for (int x : { 0, 21 })
                EXPECT_NEAR (pixel (*bar, x, y).getAlpha(), 102, 13) << "outer column " << x;

            for (int x = 1; x < 21; ++x)
                EXPECT_EQ (pixel (*bar, x, y).getAlpha(), 255) << "column " << x;
        }
    }

    // The blends are gradual, not a hard edge.
    const auto r30 = pixel (level, 11, 30), r31 = pixel (level, 11, 31);
    // Neighbouring rows inside a blend must differ, and row 30 must be greener than row 20, which
    // lies in the red zone.
    EXPECT_NE (r30.getGreen(), r31.getGreen());
    EXPECT_GT (pixel (level, 11, 30).getGreen(), pixel (level, 11, 20).getGreen());
}

TEST (SkinFrames, MaximizeMaskIsAnOpaqueDiscWithAnAntialiasedRim)
{
    const auto mask = decode (Picture::maximize_knob_mask);
    // The disc is opaque at the centre and at row 20 on the centre column. It is clear at the
    // corners and at row 2, just outside the rim.
    EXPECT_EQ (pixel (mask, 135, 135).getAlpha(), 255);
    EXPECT_EQ (pixel (mask, 135, 20).getAlpha(), 255);
    EXPECT_EQ (pixel (mask, 0, 0).getAlpha(), 0);
    EXPECT_EQ (pixel (mask, 269, 269).getAlpha(), 0);
    EXPECT_EQ (pixel (mask, 135, 2).getAlpha(), 0);

    // Counts partly transparent pixels. There must be enough for an antialiased edge all the way
    // round, but not so many that the edge is a wide blur.
    const auto partial = countPixels (mask, mask.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0 && c.getAlpha() < 255; });
    EXPECT_GT (partial, 300) << "an antialiased rim all round";
    EXPECT_LT (partial, 2000) << "a rim, not a blur";
}

TEST (SkinFrames, DigitStripsHoldTenDistinctDigitsInTheirColours)
{
    struct Case { Picture picture; int cellHeight; bool glowingGreen; };

    // The cell heights are the strip heights divided by ten: 310 / 10 = 31 and 230 / 10 = 23.
    for (auto c : { Case { Picture::digits_large, 31, true }, Case { Picture::digits_small, 23, false } })
    {
        SCOPED_TRACE (nameOf (c.picture));
        const auto strip = decode (c.picture);
        std::vector<int> ink;

        for (int d = 0; d < 10; ++d)
        {
            const auto cell = frameRows (strip, d, c.cellHeight);
            ink.push_back (countPixels (strip, cell, [] (juce::Colour p) { return p.getAlpha() > 200; }));
            // The top row of each cell must hold no ink, so no digit runs into the cell above it.
            EXPECT_EQ (countPixels (strip, { 0, cell.getY(), strip.getWidth(), 1 }, [] (juce::Colour p) { return p.getAlpha() > 200; }), 0)
                << "digit " << d << " stays inside its cell";

            forEachPixel (strip, cell, [&] (int, int, juce::Colour p)
            {
                if (p.getAlpha() > 200)
                {
                    if (c.glowingGreen)
                    {
                        // Ink in the large digits is a bright green that beats both red and blue
                        // by more than 40. Ink in the small digits is dark.
                        EXPECT_TRUE (p.getGreen() > 180 && p.getGreen() > p.getRed() + 40 && p.getGreen() > p.getBlue() + 40);
                    }
                    else
                    {
                        EXPECT_LT (luminance (p), 0.2f);
                    }
                }
            });
        }

        // Digit 8, which lights every segment, must have the most ink, and digit 1 the least.
        EXPECT_EQ (std::max_element (ink.begin(), ink.end()) - ink.begin(), 8) << "8 lights every segment";
        EXPECT_EQ (std::min_element (ink.begin(), ink.end()) - ink.begin(), 1) << "1 lights the fewest";
    }
}

TEST (SkinFrames, SignAndUnitGlyphs)
{
    auto inkOf = [] (Picture p, auto&& test) { const auto g = decode (p); return countPixels (g, g.getBounds(), test); };
    auto darkInk = [] (juce::Colour c) { return c.getAlpha() > 200 && luminance (c) < 0.15f; };
    auto greenInk = [] (juce::Colour c) { return c.getAlpha() > 200 && c.getGreen() > 180 && c.getGreen() > c.getRed() + 40; };

    const auto minus = decode (Picture::glyph_minus_small);
    const auto plus = decode (Picture::glyph_plus_small);

    // Both have the bar across the middle; only the plus has the upright arms.
    for (const auto* glyph : { &minus, &plus })
    {
        // Pixel (5, 11) is near the middle of the 11 x 23 glyph, on the horizontal bar. Pixel (1,
        // 4) lies above it and stays clear on both glyphs.
        EXPECT_TRUE (darkInk (pixel (*glyph, 5, 11)));
        EXPECT_FALSE (darkInk (pixel (*glyph, 1, 4)));
    }

    // Rows 9 and 14 on the middle column are where the vertical stroke crosses above and below the
    // bar, so they show ink only on the plus.
    for (int y : { 9, 14 })
    {
        EXPECT_FALSE (darkInk (pixel (minus, 5, y)));
        EXPECT_TRUE (darkInk (pixel (plus, 5, y)));
    }

    // Each unit glyph needs at least twelve pixels of green ink.
    EXPECT_GE (inkOf (Picture::unit_db, greenInk), 12);
    EXPECT_GE (inkOf (Picture::unit_percent, greenInk), 12);
}

TEST (SkinKnobs, SmallKnobPointerSweepsFromLowerLeftOverTheTopToLowerRight)
{
    const auto strip = decode (Picture::knob_strip_left);
    double previous = -999.0;

    for (int f = 0; f < layout::smallKnobFrames; ++f)
    {
        SCOPED_TRACE (f);
        int found = 0;
        // Measures the pointer's angle from the centre of each frame, clockwise from straight up.
        const auto angle = centroidAngle (strip, frameRows (strip, f, layout::smallKnobHeight),
                                          { layout::smallKnobWidth / 2.0, layout::smallKnobHeight / 2.0 }, isPointerOrange, found);
        ASSERT_GT (found, 8);
        // The expected angle runs evenly from -150 degrees over 300 degrees. For example, frame
        // smallKnobSteps / 2 should point straight up, at 0 degrees.
        EXPECT_NEAR (angle, -150.0 + 300.0 * f / layout::smallKnobSteps, 4.0);
        // The angle must not fall back by more than one degree from the frame before.
        EXPECT_GT (angle, previous - 1.0);
        previous = angle;
    }
}

TEST (SkinKnobs, MaximizeStripsTurnInOneEvenSweepOverTheShownPositions)
{
    const auto a = decode (Picture::maximize_knob_strip_a);
    const auto b = decode (Picture::maximize_knob_strip_b);
    constexpr int size = layout::maximizeFrameSize, lastOfA = layout::maximizeFramesPerStrip - 1;
    const juce::Point<double> centre { size / 2.0, size / 2.0 };
    // The shown positions split the 300-degree sweep into equal steps.
    const auto step = 300.0 / (layout::maximizeShownPositions - 1);
    double previous = 0.0;

    // The positions the knob shows: strip a's frames but its last, then all of strip b's.
    for (int k = 0; k < layout::maximizeShownPositions; ++k)
    {
        SCOPED_TRACE (k);
        // Positions before lastOfA come from strip a. Later positions come from strip b, starting
        // at its frame 0, so strip a's last frame is not among the shown positions.
        const auto& strip = k < lastOfA ? a : b;
        const auto frame = k < lastOfA ? k : k - lastOfA;
        int found = 0;
        const auto angle = centroidAngle (strip, frameRows (strip, frame, size), centre, isPointerOrange, found);
        ASSERT_GT (found, 60);
        EXPECT_NEAR (angle, -150.0 + step * k, 1.5);

        if (k > 0)
        {
            // Each step from one shown position to the next must be within 1.2 degrees of the even
            // step.
            EXPECT_NEAR (angle - previous, step, 1.2);
        }

        previous = angle;
    }

    int found = 0;
    // Strip a's last frame, which is not shown, must still point straight up.
    EXPECT_NEAR (centroidAngle (a, frameRows (a, lastOfA, size), centre, isPointerOrange, found), 0.0, 1.5)
        << "strip a ends with the pointer at the top";
}
