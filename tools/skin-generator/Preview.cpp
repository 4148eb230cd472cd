/*
 * Composes a preview of the whole face from catalogue pictures fetched through a PictureSource
 * callback, on an RGB image of faceWidth by faceHeight. Layers go down in order: background, RESET
 * tabs in their up frame, then with power on the readouts, percent unit and scan-line overlays,
 * then the power switch frame, every knob and the name plate last. Small knobs show their
 * parameter's default value; the Maximize knob is drawn at its minimum through the mask. Every
 * picture comes back through the callback, so the preview shows whatever the callback hands over.
 */
#include "Preview.h"
#include "Parameters.h"
#include "skin/FaceLayout.h"

#include <cstdio>

namespace korvel::skingen
{
    namespace
    {
        using skin::Picture;
        using namespace korvel::layout;

        float defaultOf (params::Index i) { return params::declarationOf (i).defaultValue; }

        // The editor's readout rendering: right-aligned as if every character took a cell, the
        // point only a narrow gap, the sign a cell of its own at the left.
        void drawReadout (juce::Graphics& g, const Readout& r, double value, const PictureSource& picture)
        {
            // The digit strip stacks ten cells, digit d starting d cell heights down.
            const auto strip = picture (r.large ? Picture::digits_large : Picture::digits_small);
            const auto cellWidth = strip.getWidth(), cellHeight = strip.getHeight() / 10;

            // The buffer size passed is cells + 1, so the text is cut to at most r.cells
            // characters and pen never starts left of r.x. The sign is stripped with std::abs and
            // drawn on its own; whole numbers are truncated, so 12.7 shows as 12.
            char text[16] {};
            if (r.wholeNumber)
                std::snprintf (text, static_cast<size_t> (r.cells + 1), "%d", static_cast<int> (std::abs (value)));
            else
                std::snprintf (text, static_cast<size_t> (r.cells + 1), "%.1f", std::abs (value));

            // Example: 4 cells and -3.5 give text "3.5", so the first digit starts one cell in,
            // then the sign's width is added on top.
            auto pen = (r.cells - static_cast<int> (std::strlen (text))) * cellWidth;

            if (r.sign)
            {
                g.drawImageAt (picture (value < 0 ? Picture::glyph_minus_small : Picture::glyph_plus_small), r.x, r.y);
                pen += signWidth;
            }

            for (const char* c = text; *c != 0; ++c)
            {
                if (*c == '.')
                {
                    pen += r.large ? largePointGap : smallPointGap;
                    continue;
                }

                // ASCII digits to rows 0 to 9 of the strip.
                const auto digit = *c - '0';
                g.drawImage (strip, r.x + pen, r.y, cellWidth, cellHeight, 0, digit * cellHeight, cellWidth, cellHeight);
                pen += cellWidth;
            }
        }

        void drawSmallKnob (juce::Graphics& g, Box knob, float value, const juce::Image& strip)
        {
            // The value is truncated to a frame index, so 0.5 picks frame smallKnobSteps / 2. The
            // source row assumes the strip's frames are knob.h tall.
            const auto frame = static_cast<int> (value * static_cast<float> (smallKnobSteps));
            g.drawImage (strip, knob.x, knob.y, knob.w, knob.h, 0, frame * knob.h, knob.w, knob.h);
        }

        // The Maximize knob at its minimum: strip a's first frame through the mask's alpha.
        void drawMaximizeKnob (juce::Graphics& g, Box box, const PictureSource& picture)
        {
            const auto strip = picture (Picture::maximize_knob_strip_a);
            const auto mask = picture (Picture::maximize_knob_mask);
            juce::Image knob (juce::Image::ARGB, maximizeFrameSize, maximizeFrameSize, true);
            {
                // The bitmap accessors live in their own block so they are released before the
                // finished knob is drawn.
                const juce::Image::BitmapData src (strip, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData alpha (mask, juce::Image::BitmapData::readOnly);
                juce::Image::BitmapData dst (knob, juce::Image::BitmapData::writeOnly);

                for (int y = 0; y < maximizeFrameSize; ++y)
                    for (int x = 0; x < maximizeFrameSize; ++x)
                    {
                        const auto c = src.getPixelColour (x, y);
                        const auto m = alpha.getPixelColour (x, y).getAlpha();
                        auto* p = reinterpret_cast<juce::PixelARGB*> (dst.getPixelPointer (x, y));
                        p->setARGB (m, static_cast<juce::uint8> ((c.getRed() * m) >> 8),
                                    static_cast<juce::uint8> ((c.getGreen() * m) >> 8),
                                    static_cast<juce::uint8> ((c.getBlue() * m) >> 8));
                    }
            }
            g.drawImageAt (knob, box.x, box.y);
        }
    }

    juce::Image previewFace (bool powerOn, const PictureSource& picture)
    {
        juce::Image face (juce::Image::RGB, faceWidth, faceHeight, true);
        juce::Graphics g (face);
        // Every picture here is drawn at its own size, so no smoothing is needed.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageAt (picture (powerOn ? Picture::background_on : Picture::background_off), 0, 0);

        const auto tabs = picture (Picture::reset_button);
        // Source row 0 is the tab strip's first frame, the tab up.
        for (auto tab : { inputReset, outputReset, grReset })
            g.drawImage (tabs, tab.x, tab.y, tab.w, tab.h, 0, 0, tab.w, tab.h);

        if (powerOn)
        {
            for (const auto& k : knobFaces)
                drawReadout (g, k.readout(), k.shown (defaultOf (k.parameter), false), picture);
            g.drawImageAt (picture (Picture::unit_percent), maximizeUnit.x, maximizeUnit.y);

            for (const auto& k : knobFaces)
                g.drawImageAt (picture (k.scanlines()), k.window.x, k.window.y);
            g.drawImageAt (picture (Picture::scanlines_meter), scanlinesMeter.x, scanlinesMeter.y);
        }

        const auto power = picture (Picture::power_switch);
        // With power on the lower frame (the lit button) is shown, otherwise the empty top frame.
        const auto half = power.getHeight() / layout::powerSwitchFrames;
        g.drawImage (power, powerSwitch.x, powerSwitch.y, power.getWidth(), half, 0, powerOn ? half : 0, power.getWidth(), half);

        for (const auto& k : knobFaces)
        {
            // The Maximize knob ignores its default and always shows strip a's first frame.
            if (k.large())
                drawMaximizeKnob (g, k.box, picture);
            else
                drawSmallKnob (g, k.box, defaultOf (k.parameter), picture (k.strip));
        }

        g.drawImageAt (picture (Picture::name_plate), aboutPlate.x, aboutPlate.y);
        return face;
    }
}
