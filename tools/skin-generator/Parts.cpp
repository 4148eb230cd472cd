/*
 * Draws the small pictures that lie over the face, each into its own transparent image: the power
 * button strip, the two meter bars, the scan-line overlays, the RESET tab strip and the name
 * plate. The strips hold one frame per state, stacked downwards, with frame k starting k frame
 * heights from the top. meterBar and scanlines colour each image pixel directly, dividing pixel
 * positions by density() to get face-pixel positions, so a dense image shows the same pattern at
 * finer detail. The other parts are drawn with Graphics calls written in face-pixel numbers after
 * useFacePixels.
 */
#include "Parts.h"
#include "Raster.h"
#include "Typography.h"
#include "skin/FaceLayout.h"

namespace korvel::skingen
{
    namespace
    {
        // Gives a disc 30 across, centred on the button's point.
        constexpr float buttonRadius = 15.0f;

        // The bolt's six corners are given as fractions of size around the centre, so with size 19
        // the first corner lands at (cx + 3.23, cy - 12.54).
        juce::Path lightningBolt (float cx, float cy, float size)
        {
            const float points[][2] { { 0.17f, -0.66f }, { -0.34f, 0.08f }, { -0.03f, 0.08f },
                                      { -0.16f, 0.66f }, { 0.34f, -0.1f }, { 0.03f, -0.1f } };
            juce::Path p;
            p.startNewSubPath (cx + points[0][0] * size, cy + points[0][1] * size);
            for (size_t i = 1; i < std::size (points); ++i)
                p.lineTo (cx + points[i][0] * size, cy + points[i][1] * size);
            p.closeSubPath();
            return p;
        }

        // Blue is raised by 2 % over red and green, giving the greys a faintly cool cast.
        juce::Colour grey (float level, float alpha = 1.0f)
        {
            return juce::Colour::fromFloatRGBA (level, level, level * 1.02f, alpha);
        }
    }

    void drawPowerButton (juce::Graphics& g, float cx, float cy, bool lit)
    {
        const auto disc = juce::Rectangle<float> (buttonRadius * 2, buttonRadius * 2).withCentre ({ cx, cy });
        juce::Path discPath;
        discPath.addEllipse (disc);
        // The bolt sits half a pixel below the disc's centre.
        const auto bolt = lightningBolt (cx, cy + 0.5f, 19.0f);

        // Unlit button: a grey disc lit from the upper left, then the bolt twice, a dark copy 0.8
        // higher under a brown one, so a dark edge shows above it as if engraved, then a faint
        // light rim.
        if (! lit)
        {
            g.setGradientFill (juce::ColourGradient (grey (0.25f), cx - 8, cy - 10, grey (0.07f), cx + 8, cy + 12, false));
            g.fillPath (discPath);
            g.setColour (grey (0.0f, 0.55f));
            g.fillPath (bolt, juce::AffineTransform::translation (0.0f, -0.8f));
            g.setColour (juce::Colour (0xff3a2a1c));
            g.fillPath (bolt);
            g.setColour (grey (1.0f, 0.12f));
            g.drawEllipse (disc.reduced (0.8f), 1.0f);
            return;
        }

        // Lit button: the orange glow is drawn first so the disc body covers all of it but the
        // halo. The body gradient is radial (last argument true), brightest near (cx - 5, cy - 6).
        drawSoftShape (g, discPath, juce::Colour (0xffff7a10).withAlpha (0.75f), 3.2f);
        juce::ColourGradient body (juce::Colour (0xffffc46a), cx - 5, cy - 6, juce::Colour (0xffd9500a), cx + 12, cy + 14, true);
        body.addColour (0.55, juce::Colour (0xffff8a1e));
        g.setGradientFill (body);
        g.fillPath (discPath);
        drawSoftShape (g, bolt, juce::Colour (0xffa33a00).withAlpha (0.8f), 1.2f, { 0.0f, 0.6f });
        g.setColour (juce::Colour (0xfffff6e0));
        g.fillPath (bolt);
        // The highlight fades from 45 % white at the disc's top to nothing at cy - 2, over an
        // ellipse across the upper half.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.45f), cx, cy - buttonRadius,
                                                 juce::Colours::white.withAlpha (0.0f), cx, cy - 2, false));
        g.fillEllipse (cx - 10.0f, cy - buttonRadius + 1.5f, 20.0f, 11.0f);
        g.setColour (juce::Colour (0xff7a2a00).withAlpha (0.6f));
        g.drawEllipse (disc.reduced (0.5f), 1.0f);
    }

    // Frame 0 stays empty, so the off state shows the face beneath; the lit button goes in the
    // last frame.
    juce::Image powerSwitchStrip()
    {
        // Drawn on a frame of its own so the glow cannot reach the empty frame above.
        constexpr int size = layout::powerSwitch.w;
        auto lit = transparentImage (size, size);
        {
            juce::Graphics g (lit);
            useFacePixels (g);
            drawPowerButton (g, size / 2.0f, size / 2.0f, true);
        }

        auto strip = transparentImage (size, layout::powerSwitchFrames * size);
        juce::Graphics g (strip);
        useFacePixels (g);
        // (powerSwitchFrames - 1) * size is the top of the last frame.
        drawOpaque (g, lit, 0, (layout::powerSwitchFrames - 1) * size);
        return strip;
    }

    // Level bar: red at the top, then yellow, then green, by face row; the gain-reduction bar is
    // yellow throughout. Both get the same tube shading and dimmed edge columns.
    juce::Image meterBar (bool gainReduction)
    {
        auto bar = transparentImage (22, 190);
        const juce::Colour red (0xfff0301e), yellow (0xffffd21e), green (0xff52e83a);

        const auto facePixel = static_cast<float> (density());
        shadePixels (bar, [&] (int x, int y, juce::Colour)
        {
            auto c = yellow;

            if (! gainReduction)
            {
                // Pixel centre to face row: at density 2, image row 61 gives face row 30.75.
                const auto row = (static_cast<float> (y) + 0.5f) / facePixel;
                // The red-to-yellow change falls between face rows 28.5 and 33.5, the
                // yellow-to-green change between 63.5 and 68.5.
                c = red.interpolatedWith (yellow, smoothStep (28.5f, 33.5f, row))
                       .interpolatedWith (green, smoothStep (63.5f, 68.5f, row));
            }

            // A lit tube: brightest a little left of the middle, darker at the sides.
            const auto u = (static_cast<float> (x) + 0.5f) / (22.0f * facePixel);
            // Shading runs from 0.72 at the edges (u near 0 or 1) up to 1.0 at u = 0.5.
            const auto tube = 0.72f + 0.28f * std::sin (juce::MathConstants<float>::pi * u);
            // A narrow sheen peaking at 0.18 at u = 0.35; at u = 0.47 it has fallen to 0.18 / e,
            // about 0.066.
            const auto shine = 0.18f * std::exp (-std::pow ((u - 0.35f) / 0.12f, 2.0f));
            // Integer division gives the face column, so the 0.4 alpha covers the whole first and
            // last face columns at any density.
            const auto column = x / density();
            const auto edge = column == 0 || column == 21 ? 0.4f : 1.0f;

            // The sheen can push a channel past 1, so each is capped.
            return juce::Colour::fromFloatRGBA (juce::jmin (1.0f, c.getFloatRed() * tube + shine),
                                                juce::jmin (1.0f, c.getFloatGreen() * tube + shine),
                                                juce::jmin (1.0f, c.getFloatBlue() * tube + shine), edge);
        });

        return bar;
    }

    // Dark lines of alpha scanlineAlpha (59 of 255) on every other face row. firstRowDark true
    // darkens even face rows, false the odd ones. A cornerRadius above zero cuts the rounded
    // corners out.
    juce::Image scanlines (int width, int height, bool firstRowDark, float cornerRadius)
    {
        auto overlay = transparentImage (width, height);
        juce::Path inside;
        // The rounded outline is in face pixels; the test below converts each pixel centre into
        // the same units.
        inside.addRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), cornerRadius);

        const auto facePixel = static_cast<float> (density());
        shadePixels (overlay, [&] (int x, int y, juce::Colour)
        {
            // One dark line to a face pixel row, whatever the density.
            const auto dark = ((y / density()) % 2 == 0) == firstRowDark;
            // A radius of zero or less skips the path test, so every dark row spans the full
            // width.
            const auto within = cornerRadius <= 0.0f || inside.contains ((static_cast<float> (x) + 0.5f) / facePixel,
                                                                         (static_cast<float> (y) + 0.5f) / facePixel);
            return dark && within ? juce::Colour (static_cast<juce::uint8> (0), 0, 0, static_cast<juce::uint8> (scanlineAlpha))
                                  : juce::Colours::transparentBlack;
        });

        return overlay;
    }

    // The tab is drawn once, 52 face pixels wide and resetTabRows tall, then copied into both
    // frames.
    juce::Image resetTab()
    {
        auto tab = transparentImage (52, resetTabRows);
        {
            juce::Graphics g (tab);
            useFacePixels (g);
            juce::Path shape;
            // The outline starts 6 above the image and the clip below cuts that part off, so only
            // the bottom corners show rounded.
            shape.addRoundedRectangle (0.0f, -6.0f, 52.0f, static_cast<float> (resetTabRows) + 6.0f, 4.5f);
            g.reduceClipRegion (juce::Rectangle<int> (0, 0, 52, resetTabRows));
            g.setGradientFill (juce::ColourGradient (grey (0.74f), 0, 0, grey (0.5f), 0, static_cast<float> (resetTabRows), false));
            g.fillPath (shape);
            g.setColour (grey (0.0f, 0.45f));
            // A dark two-row band at the top edge, with a one-row light line under it, inset 4
            // from each side.
            g.fillRect (0, 0, 52, 2);
            g.setColour (grey (1.0f, 0.35f));
            g.fillRect (4, 2, 44, 1);
            g.setColour (grey (0.15f, 0.6f));
            g.strokePath (shape, juce::PathStrokeType (1.0f));

            // Centred at x 26, half the tab's width.
            const auto label = centredTextPath ("RESET", font (Face::condensedBold, 8.5f, 0.14f), 26.0f, 8.5f);
            printText (g, label, grey (0.16f), grey (1.0f, 0.4f), 0.8f);
        }

        // One frame per tab position, each of the tabs' size; held down, the tab drops.
        const auto frame = layout::inputReset;
        auto strip = transparentImage (frame.w, layout::resetTabFrames * frame.h);
        juce::Graphics g (strip);
        useFacePixels (g);
        drawOpaque (g, tab, 0, 0);
        // In the second frame the tab sits resetTabTravel lower, leaving the rows above it empty.
        drawOpaque (g, tab, 0, frame.h + resetTabTravel);
        return strip;
    }

    juce::Image namePlate()
    {
        auto plate = transparentImage (271, 45);
        juce::Graphics g (plate);
        useFacePixels (g);
        // Inset by half a pixel so the 1-pixel outline drawn on it covers whole pixels at single
        // density.
        const auto outer = juce::Rectangle<float> (0.5f, 0.5f, 270.0f, 44.0f);

        // Chrome bands: bright at the top, a dip to 0.35 at 55 % of the height, brightening again
        // towards 85 %.
        juce::ColourGradient chrome (grey (0.96f), 0, 0, grey (0.42f), 0, 45, false);
        chrome.addColour (0.45, grey (0.72f));
        chrome.addColour (0.55, grey (0.35f));
        chrome.addColour (0.85, grey (0.78f));
        g.setGradientFill (chrome);
        g.fillRoundedRectangle (outer, 7.0f);
        g.setColour (grey (0.1f, 0.8f));
        g.drawRoundedRectangle (outer, 7.0f, 1.0f);

        // A dark window 3.5 inside the chrome, with a faint gloss fading over its top half.
        const auto inner = outer.reduced (3.5f);
        g.setGradientFill (juce::ColourGradient (grey (0.16f), 0, inner.getY(), grey (0.02f), 0, inner.getBottom(), false));
        g.fillRoundedRectangle (inner, 5.0f);
        g.setGradientFill (juce::ColourGradient (grey (1.0f, 0.10f), 0, inner.getY(), grey (1.0f, 0.0f), 0, inner.getCentreY(), false));
        g.fillRoundedRectangle (inner.withHeight (inner.getHeight() * 0.5f), 5.0f);

        // The name in chrome: a bright sky, a dark horizon just under the middle, a lighter floor.
        const auto name = textPath ("Korvel", font (Face::boldOblique, 31.0f, 0.03f), 20.0f, 33.0f);
        const auto ink = name.getBounds();
        // A dark soft copy of the name behind the letters.
        drawSoftShape (g, name, juce::Colours::black.withAlpha (0.9f), 1.4f, { 1.0f, 2.0f });
        // The gradient spans the letters' own bounds, so the sharp step from 0.86 to 0.30 between
        // 48 % and 52 % sits just under their middle.
        juce::ColourGradient letters (juce::Colours::white, 0, ink.getY(), grey (0.55f), 0, ink.getBottom(), false);
        letters.addColour (0.48, grey (0.86f));
        letters.addColour (0.52, grey (0.30f));
        letters.addColour (0.8, grey (0.62f));
        g.setGradientFill (letters);
        g.fillPath (name);
        g.setColour (grey (1.0f, 0.35f));
        // A thin light stroke traces the letter edges.
        g.strokePath (name, juce::PathStrokeType (0.5f));

        const auto small = font (Face::condensedBold, 8.5f, 0.32f);
        printText (g, textPath ("LOUDNESS", small, 150.0f, 20.0f), grey (0.78f), grey (0.0f, 0.9f));
        printText (g, textPath ("MAXIMIZER", small, 150.0f, 31.0f), grey (0.78f), grey (0.0f, 0.9f));
        // A 2-wide orange bar at x 138, from y 13 to 32, stands between the name and the two small
        // words at x 150.
        g.setColour (juce::Colour (0xffff7a10));
        g.fillRect (138.0f, 13.0f, 2.0f, 19.0f);
        return plate;
    }
}
