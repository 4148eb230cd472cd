/*
 * Draws the switches, the About plate and the update badge for the look-and-feel classes declared
 * alongside. A switch cuts its off or on frame from its strip, where each frame's height is the
 * picture's height divided by the frame count. The plate uses the framework's own drawing except
 * at a dense drawing scale. The badge is drawn from shapes alone.
 */
#include "lookandfeel/SwitchLookAndFeel.h"

#include "skin/PictureDrawing.h"

void drawSwitch (juce::Graphics& g, const SwitchPicture& look, bool on)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const int frame = on ? look.onFrame : look.offFrame;
    // noFrame (-1) returns before the picture is fetched, so the safe switch, with none for both
    // states, never draws.
    if (frame == SwitchPicture::noFrame)
        return;

    const auto strip = korvel::skin::get (look.picture);
    const int w = strip.getWidth();
    // Integer division, so look.frames must not be zero: a 100-pixel strip of 2 frames gives h =
    // 50, and frame 1 starts at row 50.
    const int h = strip.getHeight() / look.frames;
    korvel::skin::draw (g, look.picture, { 0, frame * h, w, h }, { 0, 0, w, h });
}

void PlateLookAndFeel::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW, int imageH,
                                        const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton& button)
{
    // Only a dense scale with a real image swaps in the plate's picture, drawn from the image's
    // full bounds into the button's rectangle.
    if (image == nullptr || ! korvel::skin::isDense (korvel::skin::drawingScale (g)))
    {
        juce::LookAndFeel_V4::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour, imageOpacity, button);
        return;
    }

    g.setOpacity (imageOpacity);
    korvel::skin::draw (g, plate, image->getBounds(), { imageX, imageY, imageW, imageH });
}

CustomLookAndFeel_NoticationBtn::~CustomLookAndFeel_NoticationBtn() = default;

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int,
                                                       const juce::Colour&, float, juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    g.setColour (juce::Colours::red);
    // Fixed coordinates, whatever the button's size: a 24-pixel disc at the origin, with bar and
    // dot centred on x = 12 (10 + 4 / 2).
    g.fillEllipse (0.0f, 0.0f, 24.0f, 24.0f);

    juce::Path mark;
    mark.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    mark.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (mark);
}
