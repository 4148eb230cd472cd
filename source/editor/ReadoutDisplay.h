#pragma once

#include "skin/FaceLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace korvel::editor
{
    // One seven-segment readout of the face: n character cells of digit pictures, right-aligned,
    // with a gap where the face prints the decimal point. The characters are rendered into a
    // picture of their own, at the drawing scale, only when the value shown or the scale changes
    // (or the denser glyphs arrive); otherwise a paint draws that picture with one call.
    class ReadoutDisplay
    {
    public:
        explicit ReadoutDisplay (const layout::Readout& where) noexcept : readout (where) {}

        // Draws the value with the readout's top-left corner at its place on the face. A value at
        // or below -99.9 leaves the window empty and the picture as it was.
        void paint (juce::Graphics&, double value);

    private:
        void render (double value, int cellWidth, float scale);

        // Draws one character's picture at (x, y); characters without one draw nothing.
        static void drawNum (juce::Graphics&, int x, int y, char c, bool largeDigits);

        const layout::Readout readout;
        juce::Image picture;
        std::optional<double> shownValue;
        float pictureScale = 1.0f;
        bool renderedFromDense = false;
    };
}
