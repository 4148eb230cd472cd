/*
 * Builds a LookAndFeel_V4 from the face's palette. A colour scheme sets the framework's default
 * colours, and per-widget colours override them where needed. Text uses a bold lettering font
 * scaled to each widget's height. Buttons get a vertical gradient with a rounded outline. The
 * static colour and font helpers let components paint in the same palette without holding a
 * reference to the look.
 */
#include "PanelLook.h"

#include "skin/Palette.h"

namespace korvel::app
{
    namespace palette = skin::palette;

    namespace
    {
        juce::Colour c (uint32_t argb) { return juce::Colour (argb); }

        juce::LookAndFeel_V4::ColourScheme faceScheme()
        {
            // The nine colours fill the scheme in its constructor's order: window background,
            // widget background, menu background, outline, default text, default fill, highlighted
            // text, highlighted fill, menu text.
            return { c (palette::chassis), c (palette::panel), c (palette::chassis), c (palette::offGlass),
                     c (palette::print), c (palette::accent), c (palette::chassis), c (palette::accent), c (palette::print) };
        }
    }

    PanelLook::PanelLook() : juce::LookAndFeel_V4 (faceScheme())
    {
        // These override the scheme per widget. For example, the accent colour is used for
        // on-buttons, ticks and slider thumbs, with chassis-coloured text on on-buttons.
        setColour (juce::TextButton::buttonOnColourId, c (palette::accent));
        setColour (juce::TextButton::textColourOnId, c (palette::chassis));
        setColour (juce::ToggleButton::tickColourId, c (palette::accent));
        setColour (juce::Slider::thumbColourId, c (palette::accent));
        setColour (juce::Slider::trackColourId, c (palette::accent).withAlpha (0.6f));
        setColour (juce::Slider::backgroundColourId, c (palette::offGlass));
        setColour (juce::ProgressBar::foregroundColourId, c (palette::accent));
        setColour (juce::ProgressBar::backgroundColourId, c (palette::offGlass));
        setColour (juce::Label::textColourId, c (palette::print));
        setColour (juce::ComboBox::backgroundColourId, c (palette::panel));
        setColour (juce::ComboBox::arrowColourId, c (palette::accent));
        setColour (juce::TextEditor::backgroundColourId, c (palette::offGlass));
        setColour (juce::TextEditor::textColourId, c (palette::print));
        setColour (juce::TextEditor::highlightColourId, c (palette::accent).withAlpha (0.4f));
        setColour (juce::CaretComponent::caretColourId, c (palette::accent));
    }

    juce::Colour PanelLook::glass() { return c (palette::lcdBottom); }
    juce::Colour PanelLook::ink() { return c (palette::lcdInk); }
    juce::Colour PanelLook::warning() { return c (palette::accent); }

    juce::Font PanelLook::lettering (float height)
    {
       #if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (palette::printTypeface, height, juce::Font::bold));
       #else
        return juce::Font (palette::printTypeface, height, juce::Font::bold);
       #endif
    }

    // Fonts scale with the widget but stop at 15 pixels: a 20-pixel button gets 11, and a 40-pixel
    // one gets 15 rather than 22.
    juce::Font PanelLook::getTextButtonFont (juce::TextButton&, int buttonHeight) { return lettering (std::min (15.0f, (float) buttonHeight * 0.55f)); }
    juce::Font PanelLook::getLabelFont (juce::Label& label) { return lettering (std::min (15.0f, (float) label.getHeight() * 0.7f)); }
    juce::Font PanelLook::getComboBoxFont (juce::ComboBox& box) { return lettering (std::min (15.0f, (float) box.getHeight() * 0.55f)); }
    juce::Font PanelLook::getPopupMenuFont() { return lettering (15.0f); }

    void PanelLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                          bool highlighted, bool down)
    {
        // The half-pixel inset keeps the 1-pixel outline inside the button's bounds.
        const auto bounds = button.getLocalBounds().toFloat().reduced (0.5f);
        // A toggled-on button is filled with the accent colour whatever background it is given.
        // Disabled takes precedence over pressed, and pressed over hover.
        auto fill = button.getToggleState() ? c (palette::accent) : background;
        if (! button.isEnabled())
            fill = fill.withMultipliedAlpha (0.5f);
        else if (down)
            fill = fill.darker (0.3f);
        else if (highlighted)
            fill = fill.brighter (0.12f);
        // The fill is lighter at the top and darker at the bottom, then outlined in the print
        // shade.
        g.setGradientFill ({ fill.brighter (0.08f), 0.0f, bounds.getY(), fill.darker (0.12f), 0.0f, bounds.getBottom(), false });
        g.fillRoundedRectangle (bounds, 3.0f);
        g.setColour (c (palette::printShade));
        g.drawRoundedRectangle (bounds, 3.0f, 1.0f);
    }
}
