#pragma once

#include <juce_graphics/juce_graphics.h>

namespace korvel::editor
{
    // One LED-style meter bar of the face, drawn from its count of lit LEDs (0 to 11). Each lit
    // LED adds one step of the printed scale to the bar's target height; the bar follows smoothed:
    // a rising count jumps most of the way at once, a falling or steady one eases in by a tenth
    // per paint. Heights are whole pixels, so a bar can rest short of its target.
    class MeterBar
    {
    public:
        // A level bar at x, growing up from the meter's bottom edge.
        static MeterBar level (int x) noexcept { return MeterBar (Kind::level, x); }

        // The gain-reduction bar, growing down from its top edge.
        static MeterBar gainReduction() noexcept;

        // One smoothing step towards the count's height, then the bar at its new height.
        void paint (juce::Graphics&, int ledCount);

    private:
        enum class Kind { level, gainReduction };

        MeterBar (Kind k, int xPosition) noexcept : kind (k), x (xPosition) {}

        void advance (int ledCount) noexcept;

        Kind kind;
        int x;
        double barHeight = 0.0;
        int lastLedCount = 0;
    };
}
