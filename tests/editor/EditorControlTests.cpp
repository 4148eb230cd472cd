// The controls driven as a user drives them, and what the host hears; the face following the
// processor through the timer.
#include "support/EditorHarness.h"
#include "FaceOracle.h"
#include "Parameters.h"

#include <gtest/gtest.h>

namespace
{
    using korvel::skin::Picture;
    using korvel::testing::EditorHarness;
    using korvel::testing::HostMessages;
    namespace face = korvel::testing::face;
    namespace layout = korvel::layout;
    namespace params = korvel::params;

    // Turns a layout box into a rectangle so it can be compared directly with a component's
    // getBounds().
    juce::Rectangle<int> rectOf (const layout::Box& b) { return { b.x, b.y, b.w, b.h }; }

    // Reads the value the host side holds for the parameter, so each check sees what the host sees
    // after a gesture, not what the knob shows.
    float valueOf (EditorHarness& h, int index) { return h.host.param (index).getValue(); }

    // The index is cast to params::Index so that test cases can store parameters as plain ints.
    const layout::Box& knobBox (int index) { return layout::knobFaceOf ((params::Index) index).box; }

    // The power switch is sized from its picture, 44 x 44.
    const layout::Box powerBox { layout::powerSwitch.x, layout::powerSwitch.y, 44, 44 };
}

// Each control is found through componentAt at its box and must have exactly that box. A control
// that is moved, resized, or covered by the wrong component therefore fails, and the failure
// message names it.
TEST (EditorLayout, FixedFaceWithEveryControlAtItsPlaceAndInItsStackingOrder)
{
    EditorHarness h;
    EXPECT_EQ (h.editor->getWidth(), layout::faceWidth);
    EXPECT_EQ (h.editor->getHeight(), layout::faceHeight);
    EXPECT_FALSE (h.editor->isResizable());

    // Expected boxes come from layout constants. The about plate's 271 x 45 size is written here,
    // just as the power switch's size is.
    struct Case { const char* what; layout::Box box; };
    const Case cases[] {
        { "power", powerBox },
        { "about", { layout::aboutPlate.x, layout::aboutPlate.y, 271, 45 } },
        { "channel mode", layout::channelModeSwitch }, { "safe", layout::safeSwitch }, { "monitor", layout::monitorSwitch }, { "input reset", layout::inputReset }, { "output reset", layout::outputReset },
        { "gr reset", layout::grReset }, { "maximize unit", layout::maximizeUnitButton },
    };

    for (const auto& c : cases)
        EXPECT_EQ (h.componentAt (c.box).getBounds(), rectOf (c.box)) << c.what;

    // Knobs are checked from the same knobFaces table the layout uses, and each one is named by
    // its parameter's declaration.
    for (const auto& k : layout::knobFaces)
        EXPECT_EQ (h.componentAt (k.box).getBounds(), rectOf (k.box)) << korvel::params::declarationOf (k.parameter).name;
}

TEST (EditorControls, DraggingAKnobSendsOneGestureWithASetForEveryStep)
{
    EditorHarness h;
    // The first tick brings the face into line with the processor. Any messages it causes happen
    // before the recorder below starts listening.
    h.tick();
    // Created after the tick, so it records only the messages caused by the drag.
    HostMessages host (h.processor());

    // Release from 0.5: 20 pixels to the right is a tenth of the range, one step of 0.005 a pixel.
    auto& knob = h.componentAt (knobBox (params::release));
    const auto start = EditorHarness::centreOf (knob);
    knob.mouseDown (EditorHarness::mouseEvent (knob, start, start));
    // There are twenty separate one-pixel moves, and each one must send its own set. That gives 1
    // begin + 20 sets + 1 end = 22 messages.
    for (int dx = 1; dx <= 20; ++dx)
        knob.mouseDrag (EditorHarness::mouseEvent (knob, start.translated ((float) dx, 0.0f), start, juce::ModifierKeys::leftButtonModifier, 1, true));
    knob.mouseUp (EditorHarness::mouseEvent (knob, start.translated (20.0f, 0.0f), start, {}, 1, true));

    const auto& m = host.messages;
    ASSERT_EQ (m.size(), 22u) << host.text();
    EXPECT_EQ (m.front().kind, HostMessages::Message::begin);
    EXPECT_EQ (m.back().kind, HostMessages::Message::end);

    // Every set must be exactly 0.005 above the one before it, starting from 0.5. After twenty
    // steps that is 0.5 + 20 × 0.005 = 0.6.
    float last = 0.5f;
    for (size_t i = 1; i + 1 < m.size(); ++i)
    {
        EXPECT_EQ (m[i].kind, HostMessages::Message::set) << host.text();
        EXPECT_EQ (m[i].index, (int) params::release);
        EXPECT_NEAR (m[i].value, last + 0.005f, 1e-6f) << host.text();
        last = m[i].value;
    }
    EXPECT_FLOAT_EQ (valueOf (h, params::release), 0.6f);

    // Moving up turns the knob the same way as moving right.
    host.messages.clear();
    // A single move of 10 pixels right and 10 up counts as 20 pixels of travel. It gives 0.6 + 20
    // × 0.005 = 0.700 in one set, and parameter 5 is Release.
    knob.mouseDown (EditorHarness::mouseEvent (knob, start, start));
    knob.mouseDrag (EditorHarness::mouseEvent (knob, start.translated (10.0f, -10.0f), start, juce::ModifierKeys::leftButtonModifier, 1, true));
    knob.mouseUp (EditorHarness::mouseEvent (knob, start.translated (10.0f, -10.0f), start, {}, 1, true));
    EXPECT_EQ (host.text(), "begin 5, set 5 0.700, end 5");
}

TEST (EditorControls, DoubleClickAltClickAndWheelEachSendOneGesture)
{
    enum class Action { doubleClick, altClick, wheel };
    struct Case { const char* what; Action action; int param; float from; float to; };
    // The "from" value is set by automation. It is away from the value the action should produce,
    // so a gesture that did nothing would fail. The expected defaults include Output at 0.995,
    // which is also the value Output shows after the first tick in the last test.
    const Case cases[] {
        { "double-click restores Release", Action::doubleClick, params::release, 0.9f, 0.5f },
        { "double-click restores Output", Action::doubleClick, params::output, 0.5f, 0.995f },
        { "double-click restores Maximize", Action::doubleClick, params::maximize, 0.75f, 0.0f },
        { "Alt-click restores Softknee", Action::altClick, params::softknee, 0.9f, 0.2f },
        { "Alt-click restores CH Link", Action::altClick, params::chLink, 0.1f, 0.7f },
        { "a wheel step turns Softclip", Action::wheel, params::softclip, 0.5f, 0.515f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorHarness h;
        // The tick brings the knob to the automated value before the recorder starts. Without it,
        // the knob would act from its untouched position.
        h.automate (c.param, c.from);
        h.tick();
        HostMessages host (h.processor());

        auto& knob = h.componentAt (knobBox (c.param));
        const auto centre = EditorHarness::centreOf (knob);

        if (c.action == Action::doubleClick)
        {
            // The framework delivers the double-click after the second click's release.
            knob.mouseDoubleClick (EditorHarness::mouseEvent (knob, centre, centre, {}, 2));
        }
        else if (c.action == Action::altClick)
        {
            knob.mouseDown (EditorHarness::mouseEvent (knob, centre, centre, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
            knob.mouseUp (EditorHarness::mouseEvent (knob, centre, centre, juce::ModifierKeys::altModifier));
        }
        else
        {
            // One wheel event with a deltaY of 0.1 must move Softclip by 0.015, from 0.5 to 0.515.
            juce::MouseWheelDetails wheel {};
            wheel.deltaY = 0.1f;
            knob.mouseWheelMove (EditorHarness::mouseEvent (knob, centre, centre, {}), wheel);
        }

        // juce::String with three decimals prints values the way host.text() does. For example,
        // 0.995 becomes "0.995" and 0.5 becomes "0.500".
        const auto expected = "begin " + std::to_string (c.param) + ", set " + std::to_string (c.param) + " "
                            + juce::String (c.to, 3).toStdString() + ", end " + std::to_string (c.param);
        EXPECT_EQ (host.text(), expected);
        EXPECT_NEAR (valueOf (h, c.param), c.to, 1e-6f);
    }
}

TEST (EditorControls, SwitchClickIsBeginSetEnd)
{
    // The heard strings show that power, channel mode, safe and monitor are parameters 0 to 3.
    // Each click must flip its parameter between 0 and 1.
    struct Case { const char* what; layout::Box box; int param; float from; const char* heard; };
    const Case cases[] {
        { "power off", powerBox, params::enable, 1.0f, "begin 0, set 0 0.000, end 0" },
        { "channel mode to M/S", layout::channelModeSwitch, params::channelMode, 0.0f, "begin 1, set 1 1.000, end 1" },
        { "safe on while powered", layout::safeSwitch, params::safeMode, 0.0f, "begin 2, set 2 1.000, end 2" },
        { "monitor off", layout::monitorSwitch, params::monitor, 1.0f, "begin 3, set 3 0.000, end 3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorHarness h;
        h.automate (c.param, c.from);
        h.tick();
        HostMessages host (h.processor());

        EditorHarness::click (h.componentAt (c.box));
        EXPECT_EQ (host.text(), c.heard);
        // Each switch is two-state, so the new value is 1 minus the old one. For example, monitor
        // goes from 1.0 to 0.0.
        EXPECT_EQ (valueOf (h, c.param), 1.0f - c.from);
    }
}

TEST (EditorControls, SwitchClickOnTheStateTheParameterAlreadyHasSendsTheGestureAlone)
{
    // Automation reached the parameter but not yet the switch: the click flips the switch to the
    // state the parameter already has.
    EditorHarness h;
    // The tick comes before the automation. The switch keeps the state it had after the first tick
    // (monitor off) while the parameter is already 1.
    h.tick();
    h.automate (params::monitor, 1.0f);
    HostMessages host (h.processor());

    EditorHarness::click (h.componentAt (layout::monitorSwitch));
    // The click turns the switch on. Since the parameter is already 1, no set is sent, but the
    // begin and end still go out.
    EXPECT_EQ (host.text(), "begin 3, end 3");
    EXPECT_EQ (valueOf (h, params::monitor), 1.0f);
}

TEST (EditorControls, PowerClickDarkensTheFaceAtTheNextPaint)
{
    EditorHarness h;
    h.tick();
    EditorHarness::click (h.componentAt (powerBox));

    // Only the Release readout window, 70 x 23 pixels, is compared. It must match the powered-off
    // face pixel for pixel right after the click, with no tick in between.
    const auto release = layout::knobFaceOf (params::release).readout();
    const juce::Rectangle<int> releaseWindow { release.x, release.y, 70, 23 };
    EXPECT_EQ (face::differingPixels (h.snapshot(), face::expectedFace (false), releaseWindow), 0);
}

TEST (EditorControls, SafeClickWithThePowerOffSendsNothingAndTheSwitchRevertsAtTheNextTick)
{
    EditorHarness h;
    // Power is turned off by automation and picked up by the tick, so the safe switch is pressed
    // while the face shows power off.
    h.automate (params::enable, 0.0f);
    h.tick();
    HostMessages host (h.processor());

    auto& safe = dynamic_cast<juce::Button&> (h.componentAt (layout::safeSwitch));
    EditorHarness::click (safe);
    EXPECT_EQ (host.text(), "");
    EXPECT_EQ (valueOf (h, params::safeMode), 0.0f);

    // The next tick puts the switch back to match safeMode, which is still 0. Doing so must not
    // send anything to the host either.
    h.tick();
    EXPECT_FALSE (safe.getToggleState());
    EXPECT_EQ (host.text(), "");
}

TEST (EditorControls, HostAutomationMovesKnobAndReadoutAndSendsNothingBack)
{
    EditorHarness h;
    h.tick();
    HostMessages host (h.processor());

    // The tick is what moves the knob. Between automate() and tick() the face still shows the old
    // value.
    h.automate (params::softknee, 0.3f);
    h.tick();

    auto& knob = dynamic_cast<juce::Slider&> (h.componentAt (knobBox (params::softknee)));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.3);
    // The readout must show '3', '0', '0' at x offsets 14, 28 and 47. These are the digits of 0.3
    // as the face prints them.
    EXPECT_TRUE (face::showsReadout (h.snapshot(), layout::knobFaceOf (params::softknee).readout(), { { 14, '3' }, { 28, '0' }, { 47, '0' } }));
    EXPECT_EQ (host.text(), "");
    EXPECT_FLOAT_EQ (valueOf (h, params::softknee), 0.3f);
}

TEST (EditorControls, ResetTabsLowerTheirOwnHoldEvenWithThePowerOff)
{
    struct Case { const char* what; layout::Box tab; double input, output, gainReduction; };
    const Case cases[] {
        { "input", layout::inputReset, 0.0, 0.5, 5.0 },
        { "output", layout::outputReset, 0.5, 0.0, 5.0 },
        { "gain reduction", layout::grReset, 0.5, 0.5, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EditorHarness h;
        auto& p = h.processor();
        // All three holds start raised. This shows each tab lowers only its own hold: input and
        // output drop to 0.0, and gain reduction drops to 1.0.
        p.inputHold = 0.5;
        p.outputHold = 0.5;
        p.grHold = 5.0;
        h.automate (params::enable, 0.0f);
        h.tick();
        HostMessages host (p);

        EditorHarness::click (h.componentAt (c.tab));
        EXPECT_EQ (p.inputHold.load(), c.input);
        EXPECT_EQ (p.outputHold.load(), c.output);
        EXPECT_EQ (p.grHold.load(), c.gainReduction);
        // The holds are fields on the processor, read with load(), not parameters. Resetting them
        // must leave the host with nothing to hear.
        EXPECT_EQ (host.text(), "");
    }
}

TEST (EditorControls, MaximizeReadoutButtonFlipsBetweenPercentAndDecibelsAndKeepsItAcrossReopening)
{
    EditorHarness h;
    h.automate (params::maximize, 0.5f);
    h.tick();

    // Builds the expected image of the unit picture at the maximize unit position, so the test
    // checks both the digits and the unit sign.
    const auto unit = [] (Picture p) { return std::vector<face::Layer> { face::whole (p, { layout::maximizeUnit.x, layout::maximizeUnit.y }) }; };
    const std::vector<face::Glyph> fifty { { 19, '5' }, { 38, '0' }, { 63, '0' } };
    const std::vector<face::Glyph> ten { { 19, '1' }, { 38, '0' }, { 63, '0' } };
    const auto readout = layout::knobFaceOf (params::maximize).readout();

    // At 0.5, Maximize reads 50.0 with the percent sign. After the unit button is clicked, the
    // same value reads 10.0 with the dB sign.
    EXPECT_TRUE (face::showsReadout (h.snapshot(), readout, fifty, unit (Picture::unit_percent)));

    EditorHarness::click (h.componentAt (layout::maximizeUnitButton));
    h.tick();
    EXPECT_TRUE (face::showsReadout (h.snapshot(), readout, ten, unit (Picture::unit_db)));

    // The chosen unit must survive closing and reopening the editor, not only the tick.
    h.reopen();
    h.tick();
    EXPECT_TRUE (face::showsReadout (h.snapshot(), readout, ten, unit (Picture::unit_db))) << "after reopening";

    EditorHarness::click (h.componentAt (layout::maximizeUnitButton));
    h.tick();
    EXPECT_TRUE (face::showsReadout (h.snapshot(), readout, fifty, unit (Picture::unit_percent)));
}

TEST (EditorControls, BeforeTheFirstTickSwitchesShowOnAndKnobsTheirMinimum)
{
    EditorHarness h;
    const layout::Box switches[] { powerBox, layout::channelModeSwitch, layout::safeSwitch, layout::monitorSwitch };
    // Before any tick, every switch shows on and every knob sits at 0.0. These are the controls'
    // own starting states, not the processor's values.
    for (const auto& s : switches)
        EXPECT_TRUE (dynamic_cast<juce::Button&> (h.componentAt (s)).getToggleState());
    for (const auto& k : layout::knobFaces)
        EXPECT_EQ (dynamic_cast<juce::Slider&> (h.componentAt (k.box)).getValue(), 0.0) << params::declarationOf (k.parameter).name;

    // One tick is enough to bring the face into line with the processor. Monitor turns off, and
    // Output moves to 0.995.
    h.tick();
    EXPECT_FALSE (dynamic_cast<juce::Button&> (h.componentAt (layout::monitorSwitch)).getToggleState());
    EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider&> (h.componentAt (knobBox (params::output))).getValue(), 0.995);
}
