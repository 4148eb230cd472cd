#include "lookandfeel/KnobLookAndFeel.h"

#include <cstring>

namespace
{
    using korvel::skin::Picture;

    // Position 0..1 scaled in single precision and truncated; NaN and out-of-range positions
    // (which a slider never gives) are held to the ends.
    int truncatedIndex (float sliderPos, float lastIndex) noexcept
    {
        if (! (sliderPos > 0.0f))
            return 0;

        return (int) (juce::jmin (sliderPos, 1.0f) * lastIndex);
    }
}

void drawSmallKnob (juce::Graphics& g, Picture strip, int width, int height, float sliderPos)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const int frame = truncatedIndex (sliderPos, (float) korvel::layout::smallKnobSteps);
    g.drawImage (korvel::skin::get (strip), 0, 0, width, height, 0, frame * height, width, height);
}

//==============================================================================
CustomLookAndFeel_RotarySliderCenter::CustomLookAndFeel_RotarySliderCenter()
    : canvas (juce::Image::ARGB, frameSize, frameSize, true)
{
    // Without a usable mask the frames stay opaque squares rather than vanishing.
    mask.fill (255);

    const auto maskPicture = korvel::skin::get (Picture::maximize_knob_mask);
    if (maskPicture.isValid() && maskPicture.getWidth() == frameSize && maskPicture.getHeight() == frameSize)
    {
        const juce::Image::BitmapData pixels (maskPicture, juce::Image::BitmapData::readOnly);

        for (int row = 0; row < frameSize; ++row)
            for (int column = 0; column < frameSize; ++column)
                mask[(size_t) (row * frameSize + column)] = pixels.getPixelColour (column, row).getAlpha();
    }
}

CustomLookAndFeel_RotarySliderCenter::~CustomLookAndFeel_RotarySliderCenter() = default;

int CustomLookAndFeel_RotarySliderCenter::indexForPosition (float sliderPos) noexcept
{
    return truncatedIndex (sliderPos, (float) (numIndices - 1));
}

void CustomLookAndFeel_RotarySliderCenter::decodeFrame (int index)
{
    // The first indices are strip a's frames but its last; the rest are strip b's frames, its
    // last one twice (strip a's last frame and strip b's first show almost the same angle).
    const bool secondStrip = index >= framesPerStrip - 1;
    const auto strip = korvel::skin::get (secondStrip ? Picture::maximize_knob_strip_b : Picture::maximize_knob_strip_a);

    int firstRow = (secondStrip ? index - (framesPerStrip - 1) : index) * frameSize;
    if (secondStrip && firstRow + frameSize > strip.getHeight())
        firstRow -= frameSize;

    if (! strip.isValid() || strip.getWidth() < frameSize || firstRow < 0 || firstRow + frameSize > strip.getHeight())
        return;

    auto frame = std::make_unique<std::uint32_t[]> ((size_t) pixelsPerFrame);
    const juce::Image::BitmapData source (strip, 0, firstRow, frameSize, frameSize);

    for (int row = 0; row < frameSize; ++row)
    {
        for (int column = 0; column < frameSize; ++column)
        {
            const auto i = (size_t) (row * frameSize + column);
            const std::uint32_t m = mask[i];

            std::uint32_t r, g, b;
            if (source.pixelFormat == juce::Image::RGB)
            {
                const auto* pixel = reinterpret_cast<const juce::PixelRGB*> (source.getPixelPointer (column, row));
                r = pixel->getRed();
                g = pixel->getGreen();
                b = pixel->getBlue();
            }
            else
            {
                const auto colour = source.getPixelColour (column, row);
                r = colour.getRed();
                g = colour.getGreen();
                b = colour.getBlue();
            }

            frame[i] = (m << 24) | (((r * m) >> 8) << 16) | (((g * m) >> 8) << 8) | ((b * m) >> 8);
        }
    }

    frameCache[(size_t) index] = std::move (frame);
}

void CustomLookAndFeel_RotarySliderCenter::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                             float sliderPos, float, float, juce::Slider&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const int index = indexForPosition (sliderPos);
    if (frameCache[(size_t) index] == nullptr)
        decodeFrame (index);

    {
        // The canvas is an ARGB picture, whose pixels are the same premultiplied words.
        const juce::Image::BitmapData target (canvas, juce::Image::BitmapData::writeOnly);
        const auto* frame = frameCache[(size_t) index].get();
        const auto rowBytes = (size_t) frameSize * sizeof (std::uint32_t);

        for (int row = 0; row < frameSize; ++row)
        {
            if (frame != nullptr)
                std::memcpy (target.getLinePointer (row), frame + (size_t) (row * frameSize), rowBytes);
            else
                std::memset (target.getLinePointer (row), 0, rowBytes);
        }
    }

    g.drawImage (canvas, x, y, width, height, 0, 0, frameSize, frameSize);
}
