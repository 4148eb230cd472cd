#pragma once

#include "skin/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <memory>

namespace korvel::skin
{
    // The face's pictures at twice the density, decoded once per process on a thread of their
    // own: the larger strips take longer to decode than a paint may wait. Until a picture is
    // decoded it is reported as missing, and the painter draws the 100 % one instead. Editors
    // share one set while any of them holds it.
    class DensePictures
    {
    public:
        // The set, its decoding started when it is first asked for; an editor drawing above a
        // scale of 1 holds it.
        static std::shared_ptr<DensePictures> shared();

        // The set while some editor holds it; null otherwise. Never starts decoding.
        static std::shared_ptr<DensePictures> existing();

        // The picture once decoded; invalid before, or when it does not decode.
        juce::Image get (Picture) const;

        // Whether every picture has been decoded.
        bool complete() const noexcept;

        // Decoded pictures' pixels, in bytes.
        std::size_t memoryInUse() const;

        DensePictures();

    private:
        struct Decoded;
        std::shared_ptr<Decoded> decoded;
    };
}
