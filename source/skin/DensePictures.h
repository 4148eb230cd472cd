#pragma once

#include "skin/Skin.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <memory>

namespace korvel::skin
{
    // The face's pictures at twice the density, decoded once per process on a thread of their
    // own: the larger pictures take longer to decode than a paint may wait. Until a picture is
    // decoded it is reported as missing, and the painter draws the 100 % one instead. Editors
    // share one set while any of them holds it.
    //
    // The knobs' strips are never decoded whole (the four would take 160 MB): the Maximize
    // knob's JPEG strips stay encoded and a frame is decoded alone when it is drawn; the small
    // knobs' strips are read once, a frame at a time, and each frame kept compressed as its
    // difference from the first. The frames drawn lately stay decoded in a small cache shared
    // by every editor. The dark background is kept as its difference from the lit one and
    // made from the lit one's pixels in place while it is drawn.
    class DensePictures
    {
    public:
        // The set, its decoding started when it is first asked for; an editor drawing above a
        // scale of 1 holds it.
        static std::shared_ptr<DensePictures> shared();

        // The set while some editor holds it; null otherwise. Never starts decoding.
        static std::shared_ptr<DensePictures> existing();

        // A whole picture once decoded; invalid before, when it does not decode, and for the
        // knobs' strips, which are only ever drawn a frame at a time (see rows). The two
        // backgrounds share their pixels, so what is returned for one shows the other once that
        // is asked for: draw it before asking for the other.
        juce::Image get (Picture) const;

        // The rows [firstRow, firstRow + count) of a picture at its full width, once it is
        // decoded; a knob strip's frame is decoded when first asked for. Invalid before, or when
        // the rows are not those of one knob frame (for a small knob's strip) or lie outside.
        juce::Image rows (Picture, int firstRow, int count) const;

        // Whether every picture has been decoded.
        bool complete() const noexcept;

        // Bytes held: decoded pixels, compressed frames and the cache of decoded frames.
        std::size_t memoryInUse() const;

        DensePictures();

    private:
        struct Decoded;
        std::shared_ptr<Decoded> decoded;
    };
}
