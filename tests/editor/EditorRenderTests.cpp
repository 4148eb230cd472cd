// What the painted face shows, pixel for pixel against the pictures themselves.
#include "support/EditorHarness.h"
#include "FaceOracle.h"
#include "Parameters.h"
#include "lookandfeel/SwitchLookAndFeel.h"
#include "skin/DensePictures.h"
#include "support/PixelDetail.h"

#include <gtest/gtest.h>

namespace
{
    using korvel::skin::Picture;
    using korvel::testing::EditorHarness;
    namespace face = korvel::testing::face;
    namespace layout = korvel::layout;
    namespace params = korvel::params;

    // Layout boxes are in face points; callers multiply the results by a density for 2x images.
    juce::Point<int> originOf (const layout::Box& b) { return { b.x, b.y }; }
    juce::Rectangle<int> rectOf (const layout::Box& b) { return { b.x, b.y, b.w, b.h }; }

    // What a knob's readout shows for a stored value as an editor opens: the value in its
    // parameter's unit, or in the alternative one where the unit button chooses.
    double shownOnOpening (const layout::KnobFace& k, float value)
    {
        // With a unit button, the stored value goes through params::inAlternative; without one, it
        // goes through params::inUnit.
        return k.unitButton ? params::inAlternative (k.parameter, value) : params::inUnit (k.parameter, value);
    }

    // The declared default, as the stored value that automate also takes; defaultKnobs scales it
    // by smallKnobSteps to pick a frame.
    float defaultOf (params::Index i) { return params::declarationOf (i).defaultValue; }

    // Pixels that differ anywhere on the face except inside the knobs, which have tests of their
    // own; at a density, on faces that many times as large.
    int differingOutsideKnobs (const juce::Image& shot, const juce::Image& expected, int density = 1)
    {
        // Deep copies, so blacking out the knobs leaves the caller's images untouched. Both copies
        // get the same black boxes, so knob pixels always compare equal.
        auto a = shot.createCopy();
        auto b = expected.createCopy();
        for (auto* image : { &a, &b })
        {
            juce::Graphics g (*image);
            g.setColour (juce::Colours::black);
            for (const auto& k : layout::knobFaces)
                g.fillRect (rectOf (k.box) * density);
        }
        // Compares the whole face at the density; at density 2 that is twice faceWidth by twice
        // faceHeight.
        return face::differingPixels (a, b, { 0, 0, layout::faceWidth * density, layout::faceHeight * density });
    }

    // The three reset tabs as frames of reset_button, 20 points per frame: frame 1 for the tab at
    // pressedTab and frame 0 for the rest. The default of -1 matches no tab, and resetTabs (2)
    // shows grReset held.
    std::vector<face::Layer> resetTabs (int pressedTab = -1, int density = 1)
    {
        std::vector<face::Layer> tabs;
        const layout::Box boxes[] { layout::inputReset, layout::outputReset, layout::grReset };
        for (int i = 0; i < 3; ++i)
            tabs.push_back (face::frameOf (Picture::reset_button, i == pressedTab ? 1 : 0, 20, originOf (boxes[i]), density));
        return tabs;
    }

    // Places each glyph at the readout's origin plus its pen offset, in the readout's digit size.
    std::vector<face::Layer> glyphs (const layout::Readout& r, const std::vector<face::Glyph>& chars, int density = 1)
    {
        std::vector<face::Layer> layers;
        for (const auto& g : chars)
            layers.push_back (face::glyph (g.c, r.large, { r.x + g.pen, r.y }, density));
        return layers;
    }

    // Order is kept, and it matters because expectedFace draws layers in list order.
    void append (std::vector<face::Layer>& to, const std::vector<face::Layer>& more) { to.insert (to.end(), more.begin(), more.end()); }

    // A new instance's lit face outside the knobs: every knob's readout at its default (800 ms,
    // 20.0 %, 70.0 %, 10.0 %, Maximize 0.0 %, Input +0.0 dB, Output -0.1 dB), empty level holds
    // and 0.0 dB of gain reduction, empty meters.
    std::vector<face::Layer> newInstanceFace (int density = 1)
    {
        auto layers = resetTabs (-1, density);
        layers.push_back (face::whole (Picture::name_plate, { layout::aboutPlate.x, layout::aboutPlate.y }, density));
        // The power switch as frame 1 of a strip with 44-point frames, as a new instance shows it.
        layers.push_back (face::frameOf (Picture::power_switch, 1, 44, { layout::powerSwitch.x, layout::powerSwitch.y }, density));
        for (const auto& k : layout::knobFaces)
            append (layers, glyphs (k.readout(), face::glyphsOf (k.readout(), shownOnOpening (k, defaultOf (k.parameter))), density));
        // The Maximize readout's percent sign is a separate picture from its digits.
        layers.push_back (face::whole (Picture::unit_percent, { layout::maximizeUnit.x, layout::maximizeUnit.y }, density));
        // The gain-reduction hold reads 0.0; in its four-cell readout the first 0 starts one cell
        // (14) in, and the point's gap of 5 puts the second 0 at 33.
        append (layers, glyphs (layout::grHoldReadout, { { 14, '0' }, { 33, '0' } }, density));
        return layers;
    }

    // The knobs at their defaults: each small knob's truncated frame, the Maximize knob's first.
    std::vector<face::Layer> defaultKnobs (int density)
    {
        std::vector<face::Layer> layers;
        for (const auto& k : layout::knobFaces)
        {
            if (k.large())
            {
                // The Maximize default is strip a's frame 0, masked as the editor masks it.
                layers.push_back (face::maximizeFrame (Picture::maximize_knob_strip_a, 0, originOf (k.box), density));
                continue;
            }
            // Truncated toward zero; for example, a default of 0.5 with 138 steps gives frame 69.
            const auto frame = (int) (defaultOf (k.parameter) * (float) layout::smallKnobSteps);
            layers.push_back (face::frameOf (k.strip, frame, layout::smallKnobHeight, originOf (k.box), density));
        }
        return layers;
    }

    // Waits (a while at most) until the editor's denser pictures are all decoded.
    bool densePicturesDecoded()
    {
        const auto dense = korvel::skin::DensePictures::existing();
        // Polls every 20 ms for at most 20 s. With no DensePictures at all it returns false at
        // once, and if decoding has not completed when time runs out it also returns false.
        for (int waited = 0; dense != nullptr && ! dense->complete() && waited < 20000; waited += 20)
            juce::Thread::sleep (20);
        return dense != nullptr && dense->complete();
    }
}

TEST (EditorFace, NewInstanceShowsTheLitFaceWithEveryDefaultReadout)
{
    EditorHarness h;
    h.tick();

    // The knob interiors are blanked on both sides; everything else, including tabs, plate, power
    // switch, readouts and scanlines, must match the lit face exactly.
    EXPECT_EQ (differingOutsideKnobs (h.snapshot(), face::expectedFace (true, newInstanceFace())), 0);
    // A snapshot at scale 1 must leave DensePictures::existing() null.
    EXPECT_EQ (korvel::skin::DensePictures::existing(), nullptr) << "a 100 % face decoded the denser pictures";
}

// Above 100 % the same face comes from the 2x artwork: at a scale of 2 pixel for pixel, every
// picture in its place, with the detail a doubled 100 % face lacks (99 % of its 2 x 2 blocks are
// uniform). The same editor painted at 100 % again shows the 100 % face: its caches follow the scale.
TEST (EditorFace, AtScaleTwoTheFaceIsThe2xArtworkComposedAndBackAt100PercentThe100PercentFace)
{
    EditorHarness h;
    h.tick();
    // This first 2x paint is thrown away; only after densePicturesDecoded succeeds is the shot
    // that gets checked taken.
    h.snapshot (2.0f);
    ASSERT_TRUE (densePicturesDecoded());

    const auto shot = h.snapshot (2.0f);
    // At scale 2 the snapshot measures twice the face's point size in pixels.
    ASSERT_EQ (shot.getWidth(), 2 * layout::faceWidth);
    ASSERT_EQ (shot.getHeight(), 2 * layout::faceHeight);

    auto layers = newInstanceFace (2);
    EXPECT_EQ (differingOutsideKnobs (shot, face::expectedFace (true, layers, 2), 2), 0);

    // The Maximize frame is premultiplied by a cache that rounds a little differently from the framework.
    append (layers, defaultKnobs (2));
    const auto expected = face::expectedFace (true, layers, 2);
    // The knobs are compared box by box with a tolerance of 3 per channel, for the rounding noted
    // above.
    for (const auto& k : layout::knobFaces)
        EXPECT_EQ (face::differingPixels (shot, expected, rectOf (k.box) * 2, 3), 0) << params::declarationOf (k.parameter).name;

    // A quarter of the 2×2 blocks must vary within themselves; a doubled 100 % face would have
    // about 1 %.
    EXPECT_GE (korvel::testing::nonUniformBlockShare (shot), 0.25);

    // Painting at scale 1 after scale 2 must give the 100 % face again, knobs included.
    EXPECT_EQ (differingOutsideKnobs (h.snapshot(), face::expectedFace (true, newInstanceFace())), 0);
    const auto atOne = h.snapshot();
    const auto expectedAtOne = face::expectedFace (true, defaultKnobs (1));
    for (const auto& k : layout::knobFaces)
        EXPECT_EQ (face::differingPixels (atOne, expectedAtOne, rectOf (k.box), 3), 0) << params::declarationOf (k.parameter).name;
}

// Every editor of a process masks its 2x Maximize frame into one shared canvas just before
// drawing it: editors painted in turn each show their own knob's frame, also once the editor
// that made the canvas has closed.
TEST (EditorFace, AtScaleTwoEditorsPaintedInTurnEachShowTheirOwnMaximizeFrame)
{
    constexpr auto knob = layout::maximizeKnob;
    const auto knobArea = rectOf (knob) * 2;
    // Counts pixels in the doubled Maximize box that differ by more than 3 from a face showing
    // only the given masked 2x frame.
    const auto differsFrom = [&] (const juce::Image& shot, Picture strip, int frame)
    {
        return face::differingPixels (shot, face::expectedFace (true, { face::maximizeFrame (strip, frame, originOf (knob), 2) }, 2), knobArea, 3);
    };

    EditorHarness first, second;
    // Opposite ends of the knob: 0 shows strip a's frame 0, and 1 shows strip b's frame 71.
    first.automate (params::maximize, 0.0f);
    second.automate (params::maximize, 1.0f);
    first.tick();
    second.tick();
    first.snapshot (2.0f);
    ASSERT_TRUE (densePicturesDecoded());

    const auto firstShot = first.snapshot (2.0f);
    const auto secondShot = second.snapshot (2.0f);
    // Painting first again after second checks that the shared canvas now holds first's frame and
    // not second's.
    const auto firstAgain = first.snapshot (2.0f);
    for (const auto* shot : { &firstShot, &firstAgain })
    {
        EXPECT_EQ (differsFrom (*shot, Picture::maximize_knob_strip_a, 0), 0);
        // This shows the two frames really differ, so the matches above prove which frame each
        // editor showed.
        EXPECT_GT (differsFrom (*shot, Picture::maximize_knob_strip_b, 71), 0);
    }
    EXPECT_EQ (differsFrom (secondShot, Picture::maximize_knob_strip_b, 71), 0);

    first.close();
    // second must still paint its own frame after first has closed.
    EXPECT_EQ (differsFrom (second.snapshot (2.0f), Picture::maximize_knob_strip_b, 71), 0);
}

TEST (EditorFace, PowerOffShowsTheDarkFaceAndTabsOnlyAndHoldsTheMeters)
{
    EditorHarness h;
    auto& p = h.processor();
    // The power goes off while safe mode, LEDs and a hold value are set, all of which would show
    // on a lit face.
    h.automate (params::enable, 0.0f);
    h.automate (params::safeMode, 1.0f);
    p.inputLedsL = 11;
    p.grLeds = 11;
    p.inputHoldDb = -3.0;
    h.tick();

    // The dark face shows only the reset tabs and the name plate: no power switch frame, no
    // readouts, no lamp and no scanlines.
    auto layers = resetTabs();
    layers.push_back (face::whole (Picture::name_plate, { layout::aboutPlate.x, layout::aboutPlate.y }));

    // Three paints in a row, so nothing may change across paints while dark.
    for (int paint = 0; paint < 3; ++paint)
        EXPECT_EQ (differingOutsideKnobs (h.snapshot(), face::expectedFace (false, layers)), 0) << "paint " << paint;

    // The meters did not move while dark: the first lit paint takes the first step from empty.
    h.automate (params::enable, 1.0f);
    h.tick();
    const auto shot = h.snapshot();
    // 171 is the first step up from an empty bar toward 11 LEDs, as the level-bar test traces.
    EXPECT_EQ (face::levelBarHeight (shot, 0), 171);
    EXPECT_EQ (face::gainReductionBarHeight (shot), 171);
}

TEST (EditorFace, KnobReadoutsDrawTheirDigitsAtThePenPositions)
{
    struct Case { const char* what; int param; float value; std::vector<face::Glyph> glyphs; };
    // In the -0.04 dB row the digits read 0.0, but the sign follows the value. 1500 ms has four
    // digits, so its pen starts at 0 rather than one cell in.
    const Case cases[] {
        { "800 ms", params::release, 0.5f, { { 14, '8' }, { 28, '0' }, { 42, '0' } } },
        { "1500 ms fills all four cells", params::release, 1.0f, { { 0, '1' }, { 14, '5' }, { 28, '0' }, { 42, '0' } } },
        { "-12.5 dB", params::input, 0.375f, { { 0, '-' }, { 11, '1' }, { 25, '2' }, { 44, '5' } } },
        { "-0.04 dB keeps its minus", params::input, 0.998f, { { 0, '-' }, { 25, '0' }, { 44, '0' } } },
        { "+0.0 dB", params::output, 1.0f, { { 0, '+' }, { 25, '0' }, { 44, '0' } } },
        { "30.0 %", params::softknee, 0.3f, { { 14, '3' }, { 28, '0' }, { 47, '0' } } },
        { "100.0 % in large digits", params::maximize, 1.0f, { { 0, '1' }, { 19, '0' }, { 38, '0' }, { 63, '0' } } },
    };

    // One editor for all, so every row also re-renders a cached readout picture.
    EditorHarness h;
    // Each row automates a value and ticks before the snapshot is taken.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        h.automate (c.param, c.value);
        h.tick();

        std::vector<face::Layer> extra;
        // The percent picture sits inside the Maximize readout's window, so the expected face must
        // include it.
        if (c.param == params::maximize)
            extra.push_back (face::whole (Picture::unit_percent, { layout::maximizeUnit.x, layout::maximizeUnit.y }));

        const auto& knob = layout::knobFaceOf ((params::Index) c.param);
        EXPECT_TRUE (face::showsReadout (h.snapshot(), knob.readout(), c.glyphs, extra));
        // Checks the hand-written glyph lists against glyphsOf, which tells a wrong table apart
        // from a wrong render.
        EXPECT_EQ (face::glyphsOf (knob.readout(), shownOnOpening (knob, c.value)), c.glyphs) << "the test's own reading of the value";
    }
}

TEST (EditorFace, HeldReadoutsStayEmptyAtMinus99Point9AndCutLongValues)
{
    // field points to one of the processor's atomic hold values, so one table covers all three
    // readouts.
    struct Case { const char* what; std::atomic<double> KorvelAudioProcessor::* field; double db; layout::Readout readout; std::vector<face::Glyph> glyphs; };
    // -99.9 and -150 give no glyphs at all; 123.4 loses its last digit because the readout holds
    // four characters, point included.
    const Case cases[] {
        { "input -99.9 is empty", &KorvelAudioProcessor::inputHoldDb, -99.9, layout::inputHoldReadout, {} },
        { "input -99.8 shows", &KorvelAudioProcessor::inputHoldDb, -99.8, layout::inputHoldReadout, { { 0, '-' }, { 11, '9' }, { 25, '9' }, { 44, '8' } } },
        { "output -6.0", &KorvelAudioProcessor::outputHoldDb, -6.0, layout::outputHoldReadout, { { 0, '-' }, { 25, '6' }, { 44, '0' } } },
        { "output below -99.9 is empty", &KorvelAudioProcessor::outputHoldDb, -150.0, layout::outputHoldReadout, {} },
        { "gain reduction 12.5", &KorvelAudioProcessor::grHoldDb, 12.5, layout::grHoldReadout, { { 0, '1' }, { 14, '2' }, { 33, '5' } } },
        { "gain reduction 123.4 is cut to 123.", &KorvelAudioProcessor::grHoldDb, 123.4, layout::grHoldReadout, { { 0, '1' }, { 14, '2' }, { 28, '3' } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh editor for each row, so no hold value carries over.
        EditorHarness h;
        h.processor().*c.field = c.db;
        h.tick();
        EXPECT_TRUE (face::showsReadout (h.snapshot(), c.readout, c.glyphs));
        EXPECT_EQ (face::glyphsOf (c.readout, c.db), c.glyphs) << "the test's own reading of the value";
    }
}

TEST (EditorFace, LevelBarsRiseAndFallByTheirSmoothingSteps)
{
    EditorHarness h;
    auto& p = h.processor();
    h.tick();

    // A jump from 0 to 11 LEDs on an empty bar: 171, then a pixel a paint up to 181, where it rests.
    for (auto* leds : { &p.inputLedsL, &p.inputLedsR, &p.outputLedsL, &p.outputLedsR })
        *leds = 11;

    // Twelve paints that expect 171, 172 and so on up to 181, and then 181 again, since the bar
    // stops rising there.
    for (int expected = 171; expected <= 182; ++expected)
    {
        const auto shot = h.snapshot();
        for (int bar = 0; bar < 4; ++bar)
            EXPECT_EQ (face::levelBarHeight (shot, bar), juce::jmin (expected, 181)) << "bar " << bar;
    }

    // Falling to 0 LEDs eases down to the -INF mark and stops there.
    for (auto* leds : { &p.inputLedsL, &p.inputLedsR, &p.outputLedsL, &p.outputLedsR })
        *leds = 0;

    // Each paint's height on the way down. The steps shrink, from 16 between 163 and 147 to 1
    // between 14 and 13, and the final three 7s show the bar resting.
    const int falling[] { 163, 147, 133, 120, 108, 97, 88, 79, 71, 64, 58, 52, 47, 43, 39, 35, 32,
                          29, 26, 24, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 7, 7 };
    for (int expected : falling)
    {
        const auto shot = h.snapshot();
        for (int bar = 0; bar < 4; ++bar)
            EXPECT_EQ (face::levelBarHeight (shot, bar), expected) << "bar " << bar;
    }
}

TEST (EditorFace, GainReductionBarRestsPastItsScaleMarks)
{
    struct Case { int leds; int rest; };
    // The LED count and the height the bar comes to rest at; 1 LED rests at 11 and 2 at 42, while
    // 11 LEDs fill all 181 rows.
    for (const auto& c : { Case { 0, 0 }, Case { 1, 11 }, Case { 2, 42 }, Case { 11, 181 } })
    {
        SCOPED_TRACE (c.leds);
        EditorHarness h;
        h.processor().grLeds = c.leds;
        h.tick();

        // Only the last of the 40 paints is compared; -2 is a height that the reader never
        // returns.
        int height = -2;
        for (int paint = 0; paint < 40; ++paint)
            height = face::gainReductionBarHeight (h.snapshot());
        EXPECT_EQ (height, c.rest);
        // Level bar 0 is also checked, since its LEDs stay at 0 in every case.
        EXPECT_EQ (face::levelBarHeight (h.snapshot(), 0), 0) << "a level bar with 0 LEDs from empty stays empty";
    }
}

TEST (EditorFace, SmallKnobsShowTheTruncatedFrame)
{
    // The frame is the position times 138, cut toward zero.
    struct Position { float value; int frame; };
    // 0.999 × 138 is 137.862, which truncates to 137; only exactly 1.0 reaches frame 138.
    const Position positions[] { { 0.0f, 0 }, { 0.999f, 137 }, { 1.0f, 138 }, { 0.5f, 69 } };

    for (const auto& knob : layout::knobFaces)
    {
        // The Maximize knob uses masked frames and is tested separately.
        if (knob.large())
            continue;

        EditorHarness h;
        for (const auto& p : positions)
        {
            SCOPED_TRACE (juce::String (params::declarationOf (knob.parameter).name.data()) + " at " + juce::String (p.value));
            h.automate (knob.parameter, p.value);
            h.tick();
            const auto shot = h.snapshot();

            const auto differsFrom = [&] (int frame)
            {
                return face::differingPixels (shot, face::expectedFace (true, { face::frameOf (knob.strip, frame, layout::smallKnobHeight, originOf (knob.box)) }),
                                              rectOf (knob.box));
            };

            EXPECT_EQ (differsFrom (p.frame), 0);
            for (int neighbour : { p.frame - 1, p.frame + 1 })
            {
                // Frames one either side must differ, which proves the match is exact; neighbours
                // outside 0 to smallKnobSteps, below 0 or above 138, are skipped.
                if (neighbour >= 0 && neighbour <= layout::smallKnobSteps)
                {
                    EXPECT_GT (differsFrom (neighbour), 0) << "frame " << neighbour << " looks the same";
                }
            }
        }
    }
}

TEST (EditorFace, MaximizeKnobShowsMaskedFramesAcrossBothStrips)
{
    constexpr auto a = Picture::maximize_knob_strip_a;
    constexpr auto b = Picture::maximize_knob_strip_b;
    struct Frame { Picture strip; int frame; };
    struct Case { float value; int index; Frame shown; std::vector<Frame> notShown; };
    // Each row gives a position, the index that indexForPosition must return, the frame that must
    // show and nearby frames that must not. Indices 142 and 143 both show strip b's frame 71.
    const Case cases[] {
        { 0.0f, 0, { a, 0 }, { { a, 1 } } },
        { 0.49f, 70, { a, 70 }, { { a, 69 }, { a, 71 } } },
        { 0.497f, 71, { b, 0 }, { { a, 71 }, { b, 1 } } },   // strip a's last frame is never shown
        { 0.994f, 142, { b, 71 }, { { b, 70 } } },
        { 1.0f, 143, { b, 71 }, { { b, 70 } } },
    };

    EditorHarness h;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("index " + juce::String (c.index));
        // The test stops at a wrong index, since the frame checks that follow would mean nothing.
        ASSERT_EQ (CustomLookAndFeel_RotarySliderCenter::indexForPosition (c.value), c.index);
        h.automate (params::maximize, c.value);
        h.tick();
        const auto shot = h.snapshot();

        // The cache stores (colour x alpha) >> 8, the framework rounds a little differently.
        const auto differsFrom = [&] (Frame f)
        {
            return face::differingPixels (shot, face::expectedFace (true, { face::maximizeFrame (f.strip, f.frame, originOf (layout::maximizeKnob)) }),
                                          rectOf (layout::maximizeKnob), 3);
        };

        EXPECT_EQ (differsFrom (c.shown), 0);
        for (const auto& other : c.notShown)
            EXPECT_GT (differsFrom (other), 0) << "frame " << other.frame << " looks the same";
    }
}

TEST (EditorFace, SwitchesShowTheirPicturesOnlyWhileOn)
{
    // The dark safe-lamp row expects no extra layers, so the lamp must stay at the background.
    struct Case { const char* what; int param; layout::Box box; bool powerOn; std::vector<face::Layer> onLayers; };
    const Case cases[] {
        { "channel mode M/S", params::channelMode, layout::channelModeSwitch, true, { face::whole (Picture::channel_mode_switch_ms, originOf (layout::channelModeSwitch)) } },
        { "monitor", params::monitor, layout::monitorSwitch, true, { face::whole (Picture::monitor_switch_on, originOf (layout::monitorSwitch)) } },
        { "safe lamp", params::safeMode, layout::safeSwitch, true, { face::whole (Picture::safe_led_on, { layout::safeLamp.x, layout::safeLamp.y }) } },
        { "safe lamp stays dark with the power off", params::safeMode, layout::safeSwitch, false, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorHarness h;
        h.automate (params::enable, c.powerOn ? 1.0f : 0.0f);
        h.tick();
        // Before the parameter is set, the switch box must match the plain face for this power
        // state.
        EXPECT_EQ (face::differingPixels (h.snapshot(), face::expectedFace (c.powerOn), rectOf (c.box)), 0) << "off";

        h.automate (c.param, 1.0f);
        h.tick();
        const auto on = face::expectedFace (c.powerOn, c.onLayers);
        EXPECT_EQ (face::differingPixels (h.snapshot(), on, rectOf (c.box)), 0) << "on";

        // Holding the mouse down on the switch changes nothing in its look.
        auto& control = h.componentAt (c.box);
        const auto centre = EditorHarness::centreOf (control);
        control.mouseDown (EditorHarness::mouseEvent (control, centre, centre));
        EXPECT_EQ (face::differingPixels (h.snapshot(), on, rectOf (c.box)), 0) << "pressed";
    }
}

TEST (EditorFace, ResetTabShowsItsLowerFrameWhileHeldDownWithThePowerOnOrOff)
{
    const layout::Box tabs[] { layout::inputReset, layout::outputReset, layout::grReset };
    for (bool powerOn : { true, false })
        for (int tab = 0; tab < 3; ++tab)
        {
            SCOPED_TRACE (juce::String (powerOn ? "on, tab " : "off, tab ") + juce::String (tab));
            EditorHarness h;
            h.automate (params::enable, powerOn ? 1.0f : 0.0f);
            h.tick();

            auto& button = h.componentAt (tabs[tab]);
            const auto centre = EditorHarness::centreOf (button);
            button.mouseDown (EditorHarness::mouseEvent (button, centre, centre));
            // While held, only this tab's box is compared, and only this tab shows frame 1, with
            // the power on or off.
            EXPECT_EQ (face::differingPixels (h.snapshot(), face::expectedFace (powerOn, resetTabs (tab)), rectOf (tabs[tab])), 0) << "held";

            button.mouseUp (EditorHarness::mouseEvent (button, centre, centre, {}));
            // After release the tab is back to frame 0.
            EXPECT_EQ (face::differingPixels (h.snapshot(), face::expectedFace (powerOn, resetTabs()), rectOf (tabs[tab])), 0) << "released";
        }
}

TEST (EditorFace, UpdateBadgeIsARedDiscWithAWhiteMarkWhateverTheButtonSize)
{
    // The badge is drawn through the look-and-feel straight into a bare image, without any editor.
    CustomLookAndFeel_NoticationBtn look;
    juce::ImageButton button;

    for (int size : { 24, 40 })
    {
        SCOPED_TRACE (size);
        juce::Image badge (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (badge);
            // There is no image and the overlay is blue at 0.3, yet the probes expect only red,
            // white and transparent pixels.
            look.drawImageButton (g, nullptr, 0, 0, size, size, juce::Colours::blue, 0.3f, button);
        }

        struct Probe { int x, y; juce::Colour colour; };
        const Probe probes[] {
            { 12, 8, juce::Colours::white },   // the bar of the mark
            { 12, 19, juce::Colours::white },  // its dot
            { 12, 15, juce::Colours::red },    // the gap between them
            { 5, 12, juce::Colours::red },
            { 1, 1, juce::Colours::transparentBlack },
            { 30, 12, juce::Colours::transparentBlack },
        };

        for (const auto& p : probes)
        {
            // Probes beyond the image are skipped, so the probe at (30, 12) applies only at size
            // 40; the other probes check the same pixels at both sizes.
            if (p.x < size)
            {
                EXPECT_EQ (badge.getPixelAt (p.x, p.y).getARGB(), p.colour.getARGB()) << p.x << ", " << p.y;
            }
        }
    }
}
