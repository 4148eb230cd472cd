#pragma once

#include "Parameters.h"

// Where everything sits on the 960 x 512 face, in editor pixels. The editor places and paints
// from these, and the artwork generator prints the wells, windows, scales and labels from the
// very same numbers, so the two cannot drift apart.
namespace korvel::layout
{
    struct Box { int x, y, w, h; };
    struct Point { int x, y; };

    inline constexpr int faceWidth = 960;
    inline constexpr int faceHeight = 512;

    // The small knobs' size, which is also their filmstrip frames' size.
    inline constexpr int smallKnobWidth = 92, smallKnobHeight = 89;

    // Controls (the About plate's size comes from its picture). The power switch's picture stacks
    // powerSwitchFrames frames of its size.
    inline constexpr Box powerSwitch { 27, 11, 44, 44 };
    inline constexpr Point aboutPlate { 675, 2 };
    inline constexpr Box maximizeKnob { 321, 127, 270, 270 };
    inline constexpr Box releaseKnob { 28, 95, smallKnobWidth, smallKnobHeight };
    inline constexpr Box softkneeKnob { 158, 95, smallKnobWidth, smallKnobHeight };
    inline constexpr Box chLinkKnob { 28, 263, smallKnobWidth, smallKnobHeight };
    inline constexpr Box softclipKnob { 158, 263, smallKnobWidth, smallKnobHeight };
    inline constexpr Box channelModeSwitch { 68, 445, 65, 35 };
    inline constexpr Box safeSwitch { 205, 436, 50, 50 };
    inline constexpr Box inputKnob { 655, 345, smallKnobWidth, smallKnobHeight };
    inline constexpr Box outputKnob { 757, 345, smallKnobWidth, smallKnobHeight };
    inline constexpr Box monitorSwitch { 886, 399, 36, 66 };
    inline constexpr Box inputReset { 682, 314, 52, 20 };
    inline constexpr Box outputReset { 777, 314, 52, 20 };
    inline constexpr Box grReset { 861, 314, 52, 20 };
    inline constexpr Box maximizeUnitButton { 403, 450, 105, 37 };
    inline constexpr Box notificationBadge { 930, 6, 24, 24 };

    // Readouts: top-left corner, number of character cells, one decimal or a whole number,
    // a sign cell, large digits.
    struct Readout { int x, y, cells; bool wholeNumber, sign, large; };

    // A knob's readout shows the decimals its parameter declares: none, or one.
    constexpr bool wholeNumbers (params::Index i) { return params::declarationOf (i).readoutDecimals == 0; }

    inline constexpr Readout releaseReadout      { 43, 218, 4, wholeNumbers (params::release),   false, false };
    inline constexpr Readout softkneeReadout     { 168, 218, 5, wholeNumbers (params::softknee), false, false };
    inline constexpr Readout chLinkReadout       { 38, 384, 5, wholeNumbers (params::chLink),    false, false };
    inline constexpr Readout softclipReadout     { 168, 384, 5, wholeNumbers (params::softclip), false, false };
    inline constexpr Readout maximizeReadout     { 405, 453, 5, wholeNumbers (params::maximize), false, true };
    inline constexpr Readout inputKnobReadout    { 665, 466, 4, wholeNumbers (params::input),    true,  false };
    inline constexpr Readout outputKnobReadout   { 765, 466, 4, wholeNumbers (params::output),   true,  false };
    inline constexpr Readout inputHoldReadout    { 674, 271, 4, false, true,  false };
    inline constexpr Readout outputHoldReadout   { 767, 271, 4, false, true,  false };
    inline constexpr Readout grHoldReadout       { 858, 271, 4, false, false, false };

    // Digit cells and the sign glyph width; a decimal point takes a narrower gap than a cell.
    inline constexpr int smallCellWidth = 14, smallCellHeight = 23;
    inline constexpr int largeCellWidth = 19, largeCellHeight = 31;
    inline constexpr int signWidth = 11;
    inline constexpr int smallPointGap = 5, largePointGap = 6;

    inline constexpr Point maximizeUnit { 486, 453 };

    // Meter bars: level bars grow up from levelBarBottom, the gain-reduction bar down from grBarTop.
    inline constexpr int meterBarWidth = 22, meterBarHeight = 190;
    inline constexpr int levelBarBottom = 265;
    inline constexpr int levelBarX[] { 668, 726, 762, 820 };   // input L, input R, output L, output R
    inline constexpr Point grBar { 862, 75 };

    // Bar target heights for n LEDs within the ladder: level bars 7 + 17 n, gain reduction 13 + 17 n;
    // the scale marks are printed at these heights.
    inline constexpr int levelBarBase = 7, grBarBase = 13, barStep = 17;

    // Knob filmstrips. A small knob's strip stacks smallKnobFrames frames of the knob's size; a
    // slider position p shows frame p x smallKnobSteps, truncated.
    inline constexpr int smallKnobFrames = 139;
    inline constexpr int smallKnobSteps = smallKnobFrames - 1;

    // The Maximize knob: two strips of maximizeFramesPerStrip square frames of maximizeFrameSize.
    // Its maximizeIndices positions show strip a's frames but its last, then all of strip b's,
    // whose last frame serves the top two indices: maximizeShownPositions distinct pictures.
    inline constexpr int maximizeFrameSize = maximizeKnob.w;
    inline constexpr int maximizeFramesPerStrip = 72;
    inline constexpr int maximizeIndices = 2 * maximizeFramesPerStrip;
    inline constexpr int maximizeShownPositions = maximizeIndices - 1;
    static_assert (maximizeKnob.w == maximizeKnob.h);

    // The power switch's strip: powerSwitchFrames square frames, off (empty) above lit.
    inline constexpr int powerSwitchFrames = 2;

    // The RESET tab's strip: resetTabFrames frames of a tab's size, up then held down.
    inline constexpr int resetTabFrames = 2;
    static_assert (inputReset.w == outputReset.w && inputReset.w == grReset.w);
    static_assert (inputReset.h == outputReset.h && inputReset.h == grReset.h);

    // Overlays.
    inline constexpr Point scanlinesSmall[] { { 36, 193 }, { 164, 193 }, { 36, 359 }, { 164, 359 }, { 658, 441 }, { 759, 441 } };
    inline constexpr Point scanlinesMaximize { 400, 450 };
    inline constexpr Point scanlinesMeter { 661, 69 };
    inline constexpr Point safeLamp { 205, 436 };
}
