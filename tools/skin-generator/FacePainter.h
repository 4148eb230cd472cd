#pragma once

#include "skin/FaceLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The whole 960 x 512 face, drawn from the editor's layout so every well, window, scale and
// slot sits exactly where the editor puts its controls, digits and bars.
namespace korvel::skingen
{
    // Where a readout's characters fall, relative to its x: the digit cells, the gap left for
    // the decimal point (gapX < 0 for whole numbers) and the end of the last cell.
    struct ReadoutCells
    {
        std::vector<int> cells;
        int gapX = -1, gapWidth = 0, end = 0, cellWidth = 0, cellHeight = 0;
    };

    ReadoutCells cellsOf (const layout::Readout& readout);

    // The editor's bar heights at rest, in pixels from the bar's fixed edge, for a count 0 ... 10.
    int levelRestHeight (int count) noexcept;
    int grRestHeight (int count) noexcept;

    // The first row of a scale mark, a few rows inside the bar at rest.
    int levelMarkRow (int count) noexcept;
    int grMarkRow (int count) noexcept;
    inline constexpr int scaleMarkInset = 3;

    struct FaceState
    {
        bool powerOn = false;
        bool monitorOn = false;
        bool midSide = false;
        bool safeLit = false;
    };

    // The pictures the face shows in its wells: each knob at its minimum.
    struct KnobArt
    {
        juce::Image leftKnob, rightKnob, maximizeKnob;   // frame 0 each, with alpha

        // The picture of a knob turning through this strip.
        const juce::Image& of (skin::Picture strip) const
        {
            return strip == skin::Picture::knob_strip_right ? rightKnob : strip == skin::Picture::knob_strip_left ? leftKnob : maximizeKnob;
        }
    };

    juce::Image paintFace (const FaceState& state, const KnobArt& knobs, const juce::Image& namePlate);
}
