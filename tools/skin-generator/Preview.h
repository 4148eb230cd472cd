#pragma once

#include "skin/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

// Whole-window previews for the documentation: the face as the editor paints it with every
// parameter at its default, built only from the encoded pictures as they ship.
namespace korvel::skingen
{
    using PictureSource = std::function<juce::Image (skin::Picture)>;

    juce::Image previewFace (bool powerOn, const PictureSource& picture);
}
