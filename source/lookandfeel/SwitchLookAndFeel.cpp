#include "lookandfeel/SwitchLookAndFeel.h"

#include "skin/Skin.h"

namespace
{
    using korvel::skin::Picture;

    // A lever picture that replaces the background's off position while the switch is on.
    void drawLeverWhenOn (juce::Graphics& g, Picture picture, bool on)
    {
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

        if (on)
            g.drawImageAt (korvel::skin::get (picture), 0, 0);
    }
}

CustomLookAndFeel_EnableBtn::~CustomLookAndFeel_EnableBtn() = default;

void CustomLookAndFeel_EnableBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                               bool ticked, bool, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    const auto strip = korvel::skin::get (Picture::power_switch);
    const int w = strip.getWidth();
    const int h = strip.getHeight() / 2;
    g.drawImage (strip, 0, 0, w, h, 0, ticked ? h : 0, w, h);
}

CustomLookAndFeel_ChannnelModeBtn::~CustomLookAndFeel_ChannnelModeBtn() = default;

void CustomLookAndFeel_ChannnelModeBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                                     bool ticked, bool, bool, bool)
{
    drawLeverWhenOn (g, Picture::channel_mode_switch_ms, ticked);
}

CustomLookAndFeel_SafeModeBtn::~CustomLookAndFeel_SafeModeBtn() = default;

void CustomLookAndFeel_SafeModeBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                                 bool, bool, bool, bool)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
}

CustomLookAndFeel_MonitorBtn::~CustomLookAndFeel_MonitorBtn() = default;

void CustomLookAndFeel_MonitorBtn::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                                                bool ticked, bool, bool, bool)
{
    drawLeverWhenOn (g, Picture::monitor_switch_on, ticked);
}

CustomLookAndFeel_NoticationBtn::~CustomLookAndFeel_NoticationBtn() = default;

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int,
                                                       const juce::Colour&, float, juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    g.setColour (juce::Colours::red);
    g.fillEllipse (0.0f, 0.0f, 24.0f, 24.0f);

    juce::Path mark;
    mark.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    mark.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (mark);
}
