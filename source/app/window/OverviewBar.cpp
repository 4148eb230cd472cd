#include "OverviewBar.h"

#include "PanelLook.h"

namespace korvel::app
{
    void OverviewBar::setPeaks (const std::vector<float>& b, const std::vector<float>& a)
    {
        if (b == before && a == after)
            return;
        before = b;
        after = a;
        repaint();
    }

    void OverviewBar::setPosition (double fraction)
    {
        if (fraction == position)
            return;
        position = fraction;
        repaint();
    }

    void OverviewBar::drawPeaks (juce::Graphics& g, const std::vector<float>& peaks, juce::Colour colour) const
    {
        if (peaks.empty())
            return;
        const auto bounds = getLocalBounds().toFloat().reduced (1.0f);
        const float middle = bounds.getCentreY(), half = bounds.getHeight() * 0.5f;
        const float width = bounds.getWidth() / (float) peaks.size();
        g.setColour (colour);
        for (size_t i = 0; i < peaks.size(); ++i)
        {
            const float h = std::min (1.0f, peaks[i]) * half;
            g.fillRect (bounds.getX() + (float) i * width, middle - h, std::max (width, 1.0f), 2.0f * h);
        }
    }

    void OverviewBar::paint (juce::Graphics& g)
    {
        g.setColour (findColour (juce::Slider::backgroundColourId));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
        drawPeaks (g, after, PanelLook::warning().withAlpha (0.6f));
        drawPeaks (g, before, findColour (juce::Label::textColourId).withAlpha (0.7f));
        if (! before.empty())
        {
            const float x = (float) position * (float) getWidth();
            g.setColour (PanelLook::warning());
            g.fillRect (x - 1.0f, 0.0f, 2.0f, (float) getHeight());
        }
    }

    void OverviewBar::mouseDown (const juce::MouseEvent& e)
    {
        if (onSeek && getWidth() > 0 && ! before.empty())
            onSeek (juce::jlimit (0.0, 1.0, (double) e.x / getWidth()));
    }

    void OverviewBar::mouseDrag (const juce::MouseEvent& e)
    {
        mouseDown (e);
    }
}
