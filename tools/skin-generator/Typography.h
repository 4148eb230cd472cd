#pragma once

#include <juce_graphics/juce_graphics.h>

// The face's lettering, loaded straight from the DejaVu font files so the text is the same on
// every machine whatever fontconfig would pick.
namespace korvel::skingen
{
    enum class Face { condensedBold, boldOblique };

    // Loads the typefaces; false (with a message on stderr) when a file is missing.
    bool loadTypefaces();

    // Lets the typefaces go before the JUCE runtime shuts down.
    void releaseTypefaces();

    juce::Font font (Face face, float height, float extraKerning = 0.0f);

    // The outline of a line of text, its left baseline point at (x, y).
    juce::Path textPath (const juce::String& text, const juce::Font& font, float x, float y);

    // The outline of a line of text centred on (centreX, centreY) by its ink, not its metrics.
    juce::Path centredTextPath (const juce::String& text, const juce::Font& font, float centreX, float centreY);

    // Printed lettering: the text in colour with a hairline of shade below (paint on metal) or
    // above (engraved), drawn from its outline so small sizes stay crisp.
    void printText (juce::Graphics& g, const juce::Path& text, juce::Colour ink,
                    juce::Colour shade = juce::Colours::transparentBlack, float shadeOffset = 1.0f);
}
