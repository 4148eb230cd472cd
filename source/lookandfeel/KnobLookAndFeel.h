#pragma once

#include "skin/FaceLayout.h"
#include "skin/Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <memory>

// The knobs are filmstrips: each draw shows the frame that the slider's position picks. The
// artwork alone fixes how far a knob turns, so the rotary angles are ignored.

// Draws the frame of a small knob's strip that a slider position picks, at the component's size.
void drawSmallKnob (juce::Graphics&, korvel::skin::Picture strip, int width, int height, float sliderPos);

template <korvel::skin::Picture strip>
class SmallKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float sliderPos,
                           float, float, juce::Slider&) override
    {
        drawSmallKnob (g, strip, width, height, sliderPos);
    }
};

// The four small knobs of the left panel (Release, Softknee, CH Link, Softclip).
using CustomLookAndFeel_RotarySliderL = SmallKnobLookAndFeel<korvel::skin::Picture::knob_strip_left>;   // name kept for compatibility

// The Input and Output knobs of the right panel.
using CustomLookAndFeel_RotarySliderR = SmallKnobLookAndFeel<korvel::skin::Picture::knob_strip_right>;  // name kept for compatibility

// The Maximize knob. Its two JPEG strips have no transparency, so every frame is cut out once,
// given the round alpha of the knob's mask picture and kept premultiplied; a draw then copies the
// cached frame into a canvas and draws that, with no decoding or masking. A full cache is about
// 42 MB, allocated a frame at a time as positions are first shown.
class CustomLookAndFeel_RotarySliderCenter : public juce::LookAndFeel_V4
{
public:
    static constexpr int frameSize = korvel::layout::maximizeFrameSize;
    static constexpr int framesPerStrip = korvel::layout::maximizeFramesPerStrip;
    static constexpr int numIndices = korvel::layout::maximizeIndices;

    CustomLookAndFeel_RotarySliderCenter();
    ~CustomLookAndFeel_RotarySliderCenter() override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // The frame index (0 to numIndices - 1) that a slider position shows; truncated, never rounded.
    static int indexForPosition (float sliderPos) noexcept;

private:
    static constexpr int pixelsPerFrame = frameSize * frameSize;

    // Fills the cache slot of one index; leaves it empty when its strip does not decode.
    void decodeFrame (int index);

    // Above a drawing scale of 1: the index's frame from the denser strips, masked into the
    // dense canvas and drawn into target; false while those strips are not decoded.
    bool drawDenseFrame (juce::Graphics&, juce::Rectangle<int> target, int index);

    // The denser frame's mask and the canvas it is masked into, shared by every Maximize knob
    // that has drawn above a scale of 1 (see the .cpp).
    struct DenseCanvas;

    std::array<std::uint8_t, pixelsPerFrame> mask;
    juce::Image canvas;
    std::shared_ptr<DenseCanvas> denseCanvas;

    // Premultiplied ARGB words (alpha in the top byte), one block per index once it has been
    // shown; an index never shown, or whose strip failed to decode, has none and draws nothing.
    std::array<std::unique_ptr<std::uint32_t[]>, numIndices> frameCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel_RotarySliderCenter)
};
