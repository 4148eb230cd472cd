#pragma once

#include "skin/FaceLayout.h"

#include <juce_graphics/juce_graphics.h>

// Knobs rendered as lit metal objects, one picture per position. Only the parts that turn (the
// knurl, the pointer) follow the angle; the light, the highlights on the spun top and the
// shadows stay where they are, as they would on a real knob under a fixed lamp.
namespace korvel::skingen
{
    // Small knob frames: transparent around the knob, first and last row empty.
    using layout::smallKnobFrames;
    inline constexpr float smallKnobCentreX = layout::smallKnobWidth / 2.0f, smallKnobCentreY = layout::smallKnobHeight / 2.0f;
    inline constexpr float smallKnobRadius = 33.0f;

    // Maximize frames: square on black; the mask keeps the disc up to maskRadius.
    using layout::maximizeFrameSize;
    using layout::maximizeFramesPerStrip;
    using layout::maximizeShownPositions;
    inline constexpr float maximizeCentre = maximizeFrameSize / 2.0f;
    inline constexpr float maximizeKnobRadius = 119.5f, maximizeMaskRadius = 118.5f;

    // Pointer angle in radians, 0 straight up, clockwise positive, 150 degrees either side.
    float sweepAngle (float proportion) noexcept;
    float smallKnobAngle (int frame) noexcept;
    float maximizeStripAngle (bool secondStrip, int frame) noexcept;

    juce::Image renderSmallKnob (float angle, juce::Colour pointerColour);
    juce::Image renderMaximizeKnob (float angle);   // opaque, black around the knob

    // The Maximize knob at its minimum with the disc's antialiased coverage as alpha.
    juce::Image renderMaximizeMask();
}
