#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvel::skingen
{
    // The app's icon: the Maximize knob, turned well up, on a transparent square.
    juce::Image appIcon (int size);
}
