#pragma once

#include <juce_graphics/juce_graphics.h>

// Knobs rendered as lit metal objects, one picture per position. Only the parts that turn (the
// knurl, the pointer) follow the angle; the light, the highlights on the spun top and the
// shadows stay where they are, as they would on a real knob under a fixed lamp.
namespace korvel::skingen
{
    // Small knob frames: 92 x 89, transparent around the knob, first and last row empty.
    inline constexpr int smallKnobFrames = 139;
    inline constexpr float smallKnobCentreX = 46.0f, smallKnobCentreY = 44.5f;
    inline constexpr float smallKnobRadius = 33.0f;

    // Maximize frames: 270 x 270 on black; the mask keeps the disc up to maskRadius.
    inline constexpr int maximizeFramesPerStrip = 72;
    inline constexpr int maximizeShownPositions = 143;   // indices 0 ... 142 are distinct pictures
    inline constexpr float maximizeCentre = 135.0f;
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
