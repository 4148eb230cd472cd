#include "lookandfeel/KnobLookAndFeel.h"

#include "skin/DensePictures.h"
#include "skin/PictureDrawing.h"

#include <cstring>
#include <vector>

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

    // The first indices are strip a's frames but its last; the rest are strip b's frames, its
    // last one twice (strip a's last frame and strip b's first show almost the same angle).
    // The first row of an index's frame in a strip of frames `size` rows high; -1 when the strip
    // has no such frame.
    struct FrameSource
    {
        Picture strip;
        int frame;
    };

    FrameSource frameSourceOf (int index) noexcept
    {
        constexpr int framesPerStrip = CustomLookAndFeel_RotarySliderCenter::framesPerStrip;
        const bool secondStrip = index >= framesPerStrip - 1;
        return { secondStrip ? Picture::maximize_knob_strip_b : Picture::maximize_knob_strip_a,
                 secondStrip ? index - (framesPerStrip - 1) : index };
    }

    int firstRowOf (FrameSource source, juce::Rectangle<int> strip, int size) noexcept
    {
        int firstRow = source.frame * size;
        if (source.strip == Picture::maximize_knob_strip_b && firstRow + size > strip.getHeight())
            firstRow -= size;

        if (strip.getWidth() < size || firstRow < 0 || firstRow + size > strip.getHeight())
            return -1;
        return firstRow;
    }

    // One row of a frame with the mask's alpha, as premultiplied ARGB words: each channel times
    // the mask value, shifted down by 8.
    void maskRow (const juce::Image::BitmapData& source, int row, int size, const std::uint8_t* mask, std::uint32_t* out)
    {
        for (int column = 0; column < size; ++column)
        {
            const std::uint32_t m = mask[column];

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

            out[column] = (m << 24) | (((r * m) >> 8) << 16) | (((g * m) >> 8) << 8) | ((b * m) >> 8);
        }
    }
}

void drawSmallKnob (juce::Graphics& g, Picture strip, int width, int height, float sliderPos)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const int frame = truncatedIndex (sliderPos, (float) korvel::layout::smallKnobSteps);
    korvel::skin::draw (g, strip, { 0, frame * height, width, height }, { 0, 0, width, height });
}

//==============================================================================
// Every draw is on the message thread and a window's paint is done before the next window's
// starts, so one canvas and one mask serve every editor in the process, each knob masking its
// frame into the canvas just before drawing it. Let go when the last knob holding them goes.
struct CustomLookAndFeel_RotarySliderCenter::DenseCanvas
{
    std::vector<std::uint8_t> mask;
    juce::Image canvas;

    static std::shared_ptr<DenseCanvas> shared()
    {
        static std::weak_ptr<DenseCanvas> current;

        auto held = current.lock();
        if (held == nullptr)
        {
            held = std::make_shared<DenseCanvas>();
            current = held;
        }
        return held;
    }
};

CustomLookAndFeel_RotarySliderCenter::CustomLookAndFeel_RotarySliderCenter()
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
    const auto source = frameSourceOf (index);
    const auto strip = korvel::skin::get (source.strip);
    const int firstRow = firstRowOf (source, strip.getBounds(), frameSize);
    if (firstRow < 0)
        return;

    auto frame = std::make_unique<std::uint32_t[]> ((size_t) pixelsPerFrame);
    const juce::Image::BitmapData pixels (strip, 0, firstRow, frameSize, frameSize);

    for (int row = 0; row < frameSize; ++row)
        maskRow (pixels, row, frameSize, mask.data() + row * frameSize, frame.get() + row * frameSize);

    frameCache[(size_t) index] = std::move (frame);
}

bool CustomLookAndFeel_RotarySliderCenter::drawDenseFrame (juce::Graphics& g, juce::Rectangle<int> target, int index)
{
    constexpr int size = frameSize * korvel::skin::denseFactor;
    const auto dense = korvel::skin::DensePictures::existing();
    if (dense == nullptr)
        return false;

    // The denser strips are cut a frame at a time, never decoded whole.
    const auto source = frameSourceOf (index);
    const int firstRow = firstRowOf (source, { size, framesPerStrip * size }, size);
    const auto frame = firstRow >= 0 ? dense->rows (source.strip, firstRow, size) : juce::Image();
    if (frame.getWidth() < size || frame.getHeight() < size)
        return false;

    if (denseCanvas == nullptr)
        denseCanvas = DenseCanvas::shared();

    auto& shared = *denseCanvas;
    if (shared.mask.empty())
    {
        const auto maskPicture = dense->get (Picture::maximize_knob_mask);
        if (! maskPicture.isValid() || maskPicture.getWidth() != size || maskPicture.getHeight() != size)
            return false;

        shared.mask.resize ((size_t) (size * size));
        const juce::Image::BitmapData pixels (maskPicture, juce::Image::BitmapData::readOnly);
        for (int row = 0; row < size; ++row)
            for (int column = 0; column < size; ++column)
                shared.mask[(size_t) (row * size + column)] = pixels.getPixelColour (column, row).getAlpha();
    }

    // Masked at each draw rather than cached: a cache of every position at this density would
    // hold four times the 100 % knob's 42 MB.
    if (! shared.canvas.isValid())
        shared.canvas = juce::Image (juce::Image::ARGB, size, size, true);
    {
        const juce::Image::BitmapData pixels (frame, 0, 0, size, size);
        const juce::Image::BitmapData canvasPixels (shared.canvas, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < size; ++row)
            maskRow (pixels, row, size, shared.mask.data() + row * size, reinterpret_cast<std::uint32_t*> (canvasPixels.getLinePointer (row)));
    }

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (shared.canvas, target.getX(), target.getY(), target.getWidth(), target.getHeight(), 0, 0, size, size);
    return true;
}

void CustomLookAndFeel_RotarySliderCenter::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                             float sliderPos, float, float, juce::Slider&)
{
    const int index = indexForPosition (sliderPos);
    const bool dense = korvel::skin::isDense (korvel::skin::drawingScale (g));
    if (dense && drawDenseFrame (g, { x, y, width, height }, index))
        return;

    // Above a scale of 1, while the denser strips are decoding, the 100 % frame is resampled
    // smoothly rather than pixel-repeated.
    g.setImageResamplingQuality (dense ? juce::Graphics::highResamplingQuality : juce::Graphics::lowResamplingQuality);

    if (frameCache[(size_t) index] == nullptr)
        decodeFrame (index);

    // Made at the first 100 % draw: an editor drawn only above 100 % never needs it.
    if (! canvas.isValid())
        canvas = juce::Image (juce::Image::ARGB, frameSize, frameSize, true);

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
