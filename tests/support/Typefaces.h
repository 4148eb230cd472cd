#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvel::testing
{
    // The face that text in the default sans-serif typeface is drawn with.
    inline juce::String defaultSansSerifFaceName()
    {
       #if JUCE_MAJOR_VERSION >= 8
        const juce::Font font { juce::FontOptions {} };
       #else
        const juce::Font font;
       #endif
        return juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (font)->getName();
    }
}
