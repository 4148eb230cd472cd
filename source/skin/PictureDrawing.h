#pragma once

#include "skin/Skin.h"

#include <juce_graphics/juce_graphics.h>

// How the face's pictures reach the screen. Positions and sizes are always face pixels (the
// 960 x 512 layout); what differs is how many physical pixels a face pixel covers, the drawing
// scale: 1 on a 100 % display, above 1 under a host's content scale, a monitor's DPI or both.
namespace korvel::skin
{
    // Physical pixels per face pixel in a graphics context.
    float drawingScale (juce::Graphics&);

    // Whether a drawing scale is above 1 and asks for the denser pictures.
    bool isDense (float scale) noexcept;

    // Draws the part `source` of a picture, in the 100 % picture's pixels, into `target`, in
    // face pixels. At a drawing scale of 1 this is the 100 % picture drawn with the context's
    // settings, as always; above 1 the denser picture, once decoded (the 100 % one until then).
    void draw (juce::Graphics&, Picture, juce::Rectangle<int> source, juce::Rectangle<int> target);

    // The whole picture at its own size, its top left at a point of the face.
    void drawAt (juce::Graphics&, Picture, juce::Point<int> at);
}
