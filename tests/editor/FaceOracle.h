#pragma once

#include "skin/FaceLayout.h"
#include "skin/Skin.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <ostream>
#include <vector>

// What a person should see on the face, put together from the pictures themselves, and the means
// to compare a painted editor with it: read a readout's characters, measure a meter bar, find the
// frame a knob shows.
namespace korvel::testing::face
{
    using skin::Picture;

    // A picture, or a part of one, laid on the face at a point (in face pixels). A layer of
    // density 2 comes from the pictures drawn at twice the density, its source in their pixels.
    struct Layer
    {
        juce::Image image;
        juce::Rectangle<int> source;
        juce::Point<int> at;
    };

    // The compiled-in picture at a density: 1, or skin::denseFactor.
    juce::Image picture (Picture, int density = 1);

    Layer whole (Picture, juce::Point<int> at, int density = 1);
    Layer frameOf (Picture strip, int frame, int frameHeight, juce::Point<int> at, int density = 1);

    // A readout character ("0"-"9", "-", "+"); any other character is a layer that draws nothing.
    Layer glyph (char c, bool largeDigits, juce::Point<int> at, int density = 1);

    // A frame of one of the Maximize knob's strips with the mask's alpha.
    Layer maximizeFrame (Picture strip, int frame, juce::Point<int> at, int density = 1);

    // The background for the power state, the layers in order, and with the power on the
    // scan-line overlays on top; at a density, the face that many times as large, from the
    // pictures of that density and layers of it.
    juce::Image expectedFace (bool powerOn, const std::vector<Layer>& layers = {}, int density = 1);

    // Pixels in `area` whose colour differs by more than `tolerance` in any channel.
    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 1);

    // A readout window showing exactly these characters at these pen positions (relative to
    // the readout's origin) and nothing else; `extra` adds what else is painted there.
    struct Glyph
    {
        int pen;
        char c;
    };

    bool operator== (const Glyph&, const Glyph&);
    std::ostream& operator<< (std::ostream&, const Glyph&);

    // The characters a readout shows for a value, at their pen positions: the magnitude with one
    // decimal, or as a whole number cut toward zero, cut to the readout's cells and right-aligned
    // as if every character took a cell; the point only a narrow gap; a sign readout's sign in a
    // cell of its own at the left. Nothing for a value at or below -99.9.
    std::vector<Glyph> glyphsOf (const layout::Readout&, double value);

    ::testing::AssertionResult showsReadout (const juce::Image& shot, const layout::Readout&,
                                             const std::vector<Glyph>&, const std::vector<Layer>& extra = {});

    ::testing::AssertionResult showsEmptyReadout (const juce::Image& shot, const layout::Readout&);

    // The one character whose picture (over the `extra` layers) matches the cell at `at`, width
    // pixels wide; ' ' for an empty cell, '?' when none or several match.
    char readGlyph (const juce::Image& shot, juce::Point<int> at, int width, bool largeDigits,
                    const std::vector<Layer>& extra = {});

    // Lit rows of a level bar (0..3: input L, input R, output L, output R) or of the
    // gain-reduction bar; -1 when its column is not one clean run of lit rows from its edge.
    int levelBarHeight (const juce::Image& shot, int bar);
    int gainReductionBarHeight (const juce::Image& shot);
}
