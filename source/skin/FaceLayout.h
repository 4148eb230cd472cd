#pragma once

#include "Parameters.h"
#include "skin/Skin.h"

#include <cstddef>
#include <iterator>
#include <string_view>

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
    inline constexpr Box channelModeSwitch { 68, 445, 65, 35 };
    inline constexpr Box safeSwitch { 205, 436, 50, 50 };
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

    // The knobs, one row each, in parameter order: the parameter; its filmstrip; its box; its
    // readout's corner, character cells and sign cell; the readout window's corner, where its
    // scan lines lie; and what the face prints there: a label and the unit. The editor, the
    // artwork generator and the tests walk these rows, so a knob is added by adding its row.
    struct KnobFace
    {
        params::Index parameter;
        skin::Picture strip;          // knob_strip_left or knob_strip_right; the large knob's first strip
        Box box;
        Point readoutAt;
        int cells;
        bool sign;
        Point window;
        std::string_view label;       // the large knob's is printed over the knob
        std::string_view unit;        // empty where a picture shows the unit
        bool unitButton = false;      // the unit button flips the readout between the units, alternative first

        constexpr bool large() const noexcept { return strip == skin::Picture::maximize_knob_strip_a; }
        constexpr Readout readout() const noexcept { return { readoutAt.x, readoutAt.y, cells, wholeNumbers (parameter), sign, large() }; }
        constexpr skin::Picture scanlines() const noexcept { return large() ? skin::Picture::scanlines_maximize : skin::Picture::scanlines_small; }

        // What the readout shows for a stored value: the value in its parameter's unit, or in the
        // alternative one while the unit button has not asked for the parameter's own.
        constexpr double shown (double v, bool ownUnitAsked) const noexcept
        {
            return unitButton && ! ownUnitAsked ? params::inAlternative (parameter, v) : params::inUnit (parameter, v);
        }
    };

    constexpr Box smallKnobAt (int x, int y) noexcept { return { x, y, smallKnobWidth, smallKnobHeight }; }

    using skin::Picture;
    inline constexpr KnobFace knobFaces[] {
        { params::maximize, Picture::maximize_knob_strip_a, { 321, 127, 270, 270 }, { 405, 453 }, 5, false, { 400, 450 }, "MAXIMIZE", "", true },
        { params::release,  Picture::knob_strip_left,  smallKnobAt (28, 95),   { 43, 218 },  4, false, { 36, 193 },  "RELEASE",  "MS" },
        { params::softknee, Picture::knob_strip_left,  smallKnobAt (158, 95),  { 168, 218 }, 5, false, { 164, 193 }, "SOFTKNEE", "%" },
        { params::chLink,   Picture::knob_strip_left,  smallKnobAt (28, 263),  { 38, 384 },  5, false, { 36, 359 },  "CH LINK",  "%" },
        { params::softclip, Picture::knob_strip_left,  smallKnobAt (158, 263), { 168, 384 }, 5, false, { 164, 359 }, "SOFTCLIP", "%" },
        { params::input,    Picture::knob_strip_right, smallKnobAt (655, 345), { 665, 466 }, 4, true,  { 658, 441 }, "INPUT",    "dB" },
        { params::output,   Picture::knob_strip_right, smallKnobAt (757, 345), { 765, 466 }, 4, true,  { 759, 441 }, "OUTPUT",   "dB" },
    };

    // One row for every continuous parameter, in parameter order, and one large knob.
    constexpr bool knobFacesAreConsistent() noexcept
    {
        size_t row = 0, large = 0;
        for (const auto& d : params::all)
            if (d.kind == params::Kind::continuous)
                if (row >= std::size (knobFaces) || knobFaces[row++].parameter != d.index)
                    return false;
        for (const auto& k : knobFaces)
            large += k.large() ? 1 : 0;
        return row == std::size (knobFaces) && large == 1;
    }
    static_assert (knobFacesAreConsistent(), "every knob has its face row, in parameter order, and one knob is the large one");

    // A knob's row in the table (the table's size for a parameter without a knob), and the row
    // of a knob's parameter.
    constexpr size_t knobRowOf (params::Index i) noexcept
    {
        size_t row = 0;
        while (row < std::size (knobFaces) && knobFaces[row].parameter != i)
            ++row;
        return row;
    }
    constexpr const KnobFace& knobFaceOf (params::Index i) noexcept { return knobFaces[knobRowOf (i)]; }

    // The large knob, whose frames its artwork is drawn at.
    inline constexpr const KnobFace& largeKnob = knobFaceOf (params::maximize);
    static_assert (largeKnob.large());
    inline constexpr Box maximizeKnob = largeKnob.box;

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

    // Overlays (the knobs' scan lines lie on their readout windows).
    inline constexpr Point scanlinesMeter { 661, 69 };
    inline constexpr Point safeLamp { 205, 436 };
}
