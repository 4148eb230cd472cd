#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The song's position bar: its waveform overview before Korvel and, in a row under it, after the
// last master or export, with the play position marked; a click or drag seeks.
namespace korvel::app
{
    class OverviewBar : public juce::Component
    {
    public:
        std::function<void (double fraction)> onSeek;

        // Peaks (Overview.h); an empty list draws nothing for it.
        void setPeaks (const std::vector<float>& before, const std::vector<float>& after);
        void setPosition (double fraction);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;

    private:
        void drawPeaks (juce::Graphics&, const std::vector<float>&, juce::Rectangle<float> row, juce::Colour) const;

        std::vector<float> before, after;
        double position = 0.0;
    };
}
