/*
 * Paints up to two rows of peak columns and a position line, and turns clicks and drags into seek
 * fractions from 0 to 1. setPeaks and setPosition repaint only when a value actually changes, so
 * callers can push the same values on every update without extra painting.
 */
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

    void OverviewBar::drawPeaks (juce::Graphics& g, const std::vector<float>& peaks, juce::Rectangle<float> row, juce::Colour colour) const
    {
        if (peaks.empty())
            return;
        const float middle = row.getCentreY(), half = row.getHeight() * 0.5f;
        // Each peak gets an equal share of the row. For example, 600 peaks over 300 pixels give
        // half-pixel columns; these are drawn at least 1 pixel wide so they overlap rather than
        // vanish.
        const float width = row.getWidth() / (float) peaks.size();
        g.setColour (colour);
        for (size_t i = 0; i < peaks.size(); ++i)
        {
            // Peaks above 1 are clipped to the row. A peak of 0.5 in a 20-pixel row draws 10
            // pixels centred on the middle.
            const float h = std::min (1.0f, peaks[i]) * half;
            g.fillRect (row.getX() + (float) i * width, middle - h, std::max (width, 1.0f), 2.0f * h);
        }
    }

    void OverviewBar::paint (juce::Graphics& g)
    {
        g.setColour (findColour (juce::Slider::backgroundColourId));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
        // Before Korvel above, after it below, on one time line: two rows show how much louder
        // and flatter the master is, where one overlaid bar hides the quieter of the two.
        auto rows = getLocalBounds().toFloat().reduced (1.0f);
        // With no after-peaks, before fills the whole height. Otherwise it takes the top half, and
        // after takes the remaining bottom half.
        const auto top = after.empty() ? rows : rows.removeFromTop (rows.getHeight() * 0.5f);
        drawPeaks (g, before, top, findColour (juce::Label::textColourId).withAlpha (0.7f));
        drawPeaks (g, after, rows, PanelLook::warning().withAlpha (0.8f));
        // The marker appears only when there is a before-overview, matching mouseDown, which seeks
        // only then.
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
