#pragma once

#include <juce_graphics/juce_graphics.h>

// Seven-segment lettering of the readouts: the digit strips, the sign and unit glyphs, and the
// decimal points and faint unlit segments that the lit windows carry in the background.
namespace korvel::skingen
{
    enum class GlyphStyle
    {
        lcd,    // black segments with a dark green halo, for the green windows
        led     // glowing green segments, for the Maximize window
    };

    // A vertical strip of the ten digits, cells of width x height.
    juce::Image digitStrip (int width, int height, GlyphStyle style);

    juce::Image signGlyph (bool plus);                    // 11 x 23
    juce::Image unitGlyph (const juce::String& text);     // 18 x 31, green

    // Draws the decimal point that sits in a readout's gap, gap columns [gapX, gapX + gapWidth),
    // on a cell of cellHeight rows from top.
    void drawDecimalPoint (juce::Graphics& g, float gapX, float gapWidth, float top, float cellHeight, GlyphStyle style);

    // The unlit "8" a window shows faintly in a cell.
    void drawUnlitCell (juce::Graphics& g, float x, float y, int cellWidth, int cellHeight, juce::Colour colour);
}
