/*
 * Builds the app icon from the Maximize knob turned to three quarters of its sweep, keeping the
 * knob's colours but taking each pixel's alpha from the knob mask, then rescales the square to the
 * requested size.
 */
#include "AppIcon.h"

#include "KnobRenderer.h"

namespace korvel::skingen
{
    juce::Image appIcon (int size)
    {
        const auto knob = renderMaximizeKnob (sweepAngle (0.75f));
        const auto coverage = renderMaximizeMask();

        juce::Image icon (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
        for (int y = 0; y < icon.getHeight(); ++y)
            for (int x = 0; x < icon.getWidth(); ++x)
                icon.setPixelAt (x, y, knob.getPixelAt (x, y).withAlpha (coverage.getPixelAt (x, y).getAlpha()));

        return icon.rescaled (size, size, juce::Graphics::highResamplingQuality);
    }
}
