#include "skin/PictureDrawing.h"

#include "skin/DensePictures.h"

namespace korvel::skin
{
    float drawingScale (juce::Graphics& g)
    {
        return g.getInternalContext().getPhysicalPixelScaleFactor();
    }

    bool isDense (float scale) noexcept
    {
        // A hair above 1 still lands on the 100 % pixels.
        return scale > 1.001f;
    }

    void draw (juce::Graphics& g, Picture p, juce::Rectangle<int> source, juce::Rectangle<int> target)
    {
        if (! isDense (drawingScale (g)))
        {
            const auto picture = get (p);
            g.drawImage (picture, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                         source.getX(), source.getY(), source.getWidth(), source.getHeight());
            return;
        }

        // Above a scale of 1 the pictures are not drawn pixel for pixel at their own size with
        // low quality, the rule for the 100 % face: the 2x drawing, or the 100 % picture while
        // that is decoding, is resampled smoothly onto the display's pixels. At a scale of
        // exactly 2 the 2x pixels fall one to one and nothing is resampled.
        const auto dense = DensePictures::existing();
        auto picture = dense != nullptr ? dense->rows (p, source.getY() * denseFactor, source.getHeight() * denseFactor) : juce::Image();
        if (picture.isValid())
            source = (source * denseFactor).withY (0);
        else
            picture = get (p);

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, target.getX(), target.getY(), target.getWidth(), target.getHeight(),
                     source.getX(), source.getY(), source.getWidth(), source.getHeight());
    }

    void drawAt (juce::Graphics& g, Picture p, juce::Point<int> at)
    {
        if (! isDense (drawingScale (g)))
        {
            g.drawImageAt (get (p), at.x, at.y);
            return;
        }

        const auto size = get (p).getBounds();
        draw (g, p, size, size + at);
    }
}
