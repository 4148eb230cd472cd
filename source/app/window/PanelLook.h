#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The app's widgets in the face's look: its palette and the typeface of its lettering, the
// readouts' glass for figures. The app's default look, so its dialogs match too.
namespace korvel::app
{
    class PanelLook : public juce::LookAndFeel_V4
    {
    public:
        PanelLook();

        // The figures' display: the face's readout glass and ink.
        static juce::Colour glass();
        static juce::Colour ink();
        static juce::Colour warning();   // text that reports a failure
        static juce::Font lettering (float height);

        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        juce::Font getLabelFont (juce::Label&) override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getPopupMenuFont() override;
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& background,
                                   bool highlighted, bool down) override;
    };
}
