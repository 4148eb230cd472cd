#pragma once

#include <juce_graphics/juce_graphics.h>

// The small pictures that lie over the face: power button, meter bars, scan-line overlays,
// RESET tab and the name plate, plus the shared drawing of parts the face shows too.
namespace korvel::skingen
{
    // The round power button centred on (cx, cy): dark with an engraved bolt, or lit orange.
    void drawPowerButton (juce::Graphics& g, float cx, float cy, bool lit);

    juce::Image powerSwitchStrip();                         // 44 x 88: empty frame, lit frame
    juce::Image meterBar (bool gainReduction);              // 22 x 190
    juce::Image scanlines (int width, int height, bool firstRowDark, float cornerRadius);
    juce::Image resetTab();                                 // 52 x 40: up frame, held-down frame
    juce::Image namePlate();                                // 271 x 45

    inline constexpr int resetTabRows = 15;
    inline constexpr int resetTabTravel = 5;
    inline constexpr int scanlineAlpha = 59;
    inline constexpr float maximizeWindowCorner = 5.0f;
}
