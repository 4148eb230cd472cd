/*
 * Loads two DejaVu font files from fixed paths into a typeface table indexed by Face, then builds
 * fonts, glyph outlines and printed lettering from them. loadTypefaces must succeed before font is
 * used, and releaseTypefaces empties the table. Text is drawn as filled paths, so centring works
 * on ink bounds.
 */
#include "Typography.h"

#include <iostream>

namespace korvel::skingen
{
    namespace
    {
        // In the order of Face; both files come with fonts-dejavu-extra.
        const char* const files[] {
            "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
            "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
        };

        // One slot per file, filled in the same order.
        juce::Typeface::Ptr typefaces[std::size (files)];
    }

    bool loadTypefaces()
    {
        for (size_t i = 0; i < std::size (files); ++i)
        {
            juce::MemoryBlock data;

            // An empty file counts as unreadable. The loop stops at the first failure, and
            // typefaces already loaded stay held until releaseTypefaces.
            if (! juce::File (files[i]).loadFileAsData (data) || data.getSize() == 0)
            {
                std::cerr << "cannot read " << files[i] << " (install fonts-dejavu-extra)\n";
                return false;
            }

            typefaces[i] = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

            if (typefaces[i] == nullptr)
            {
                std::cerr << "cannot load " << files[i] << "\n";
                return false;
            }
        }

        return true;
    }

    void releaseTypefaces()
    {
        for (auto& t : typefaces)
            t = nullptr;
    }

    juce::Font font (Face face, float height, float extraKerning)
    {
        // Indexes by the enum's value, so Face and files must list the faces in the same order.
        const auto& typeface = typefaces[static_cast<size_t> (face)];
#if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (typeface).withHeight (height)).withExtraKerningFactor (extraKerning);
#else
        juce::Font f (typeface);
        f.setHeight (height);
        f.setExtraKerningFactor (extraKerning);
        return f;
#endif
    }

    juce::Path textPath (const juce::String& text, const juce::Font& f, float x, float y)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f, text, x, y);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    }

    juce::Path centredTextPath (const juce::String& text, const juce::Font& f, float centreX, float centreY)
    {
        // Laid out at the origin first so its ink bounds can be measured, then moved.
        auto path = textPath (text, f, 0.0f, 0.0f);
        const auto ink = path.getBounds();
        // Snap so that stems land on whole pixels as often as they can.
        const auto dx = std::round (centreX - ink.getCentreX());
        // Both offsets are whole numbers: centreX 50 with the ink centred at 12.3 moves it by
        // round(37.7) = 38.
        const auto dy = std::round (centreY - ink.getCentreY());
        path.applyTransform (juce::AffineTransform::translation (dx, dy));
        return path;
    }

    void printText (juce::Graphics& g, const juce::Path& text, juce::Colour ink, juce::Colour shade, float shadeOffset)
    {
        // The shade is filled first, shifted vertically, so the ink covers all of it but a
        // hairline. A transparent shade skips that fill.
        if (! shade.isTransparent())
        {
            g.setColour (shade);
            g.fillPath (text, juce::AffineTransform::translation (0.0f, shadeOffset));
        }

        g.setColour (ink);
        g.fillPath (text);
    }
}
