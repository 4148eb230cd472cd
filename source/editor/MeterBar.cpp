#include "editor/MeterBar.h"

#include "skin/FaceLayout.h"
#include "skin/PictureDrawing.h"
#include "skin/Skin.h"

#include <cmath>

namespace korvel::editor
{
    namespace
    {
        // Target heights, in pixels of the 190-pixel bar pictures: each lit LED adds one step of
        // the printed scale, eleven show the whole bar.
        int levelBarTarget (int leds) noexcept
        {
            if (leds == 0)
                return layout::levelBarBase;
            if (leds > 10)
                return layout::meterBarHeight;
            return layout::barStep * leds + layout::levelBarBase;
        }

        int gainReductionBarTarget (int leds) noexcept
        {
            if (leds == 0)
                return 0;
            if (leds == 1)
                return layout::grBarBase;
            if (leds > 10)
                return layout::meterBarHeight;
            return layout::barStep * leds + layout::grBarBase;
        }
    }

    MeterBar MeterBar::gainReduction() noexcept
    {
        return MeterBar (Kind::gainReduction, layout::grBar.x);
    }

    void MeterBar::advance (int ledCount) noexcept
    {
        const int target = kind == Kind::level ? levelBarTarget (ledCount) : gainReductionBarTarget (ledCount);
        const double next = ledCount > lastLedCount ? 0.9 * target + (1.0 - 0.9) * barHeight
                                                    : 0.9 * barHeight + 0.1 * target;
        barHeight = std::trunc (next);
        lastLedCount = ledCount;
    }

    void MeterBar::paint (juce::Graphics& g, int ledCount)
    {
        advance (ledCount);
        const int h = (int) barHeight;

        if (kind == Kind::level)
        {
            // The lower part of the picture, up from the bottom edge.
            const auto bar = skin::get (skin::Picture::meter_bar_level);
            skin::draw (g, skin::Picture::meter_bar_level, { 0, bar.getHeight() - h, bar.getWidth(), h },
                        { x, layout::levelBarBottom - h, layout::meterBarWidth, h });
        }
        else
        {
            // The upper part of the picture, down from the top edge.
            const auto bar = skin::get (skin::Picture::meter_bar_gr);
            skin::draw (g, skin::Picture::meter_bar_gr, { 0, 0, bar.getWidth(), h }, { x, layout::grBar.y, layout::meterBarWidth, h });
        }
    }
}
