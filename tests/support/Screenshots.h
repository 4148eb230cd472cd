#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvel::testing
{
    // Writes a picture as PNG to the path in an environment variable, when it is set: how the
    // screenshots in docs/ are taken from the tests.
    inline void saveIfAsked (const juce::Image& picture, const char* environmentVariable)
    {
        const auto path = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});
        if (path.isEmpty())
            return;

        juce::File file (path);
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
}
