#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace korvel::testing
{
    // A plain font of the named face (JUCE 8 builds fonts from options).
    inline juce::Font fontNamed (const juce::String& face, float height)
    {
       #if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (face, height, juce::Font::plain));
       #else
        return juce::Font (face, height, juce::Font::plain);
       #endif
    }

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
