#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The switches are toggle buttons with empty text, so the tick box is all they draw. Each draws
// its picture at the button's origin at the picture's own size, from the toggle state alone:
// hover, press and the enabled state change nothing. The rectangle the framework suggests for
// the tick box is ignored.

// Power: the lower (lit) frame of its two-frame picture while on, the transparent upper one while off.
class CustomLookAndFeel_EnableBtn : public juce::LookAndFeel_V4
{
public:
    ~CustomLookAndFeel_EnableBtn() override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// Channel mode: the lever thrown to M/S while on; off leaves the background's L/R lever showing.
class CustomLookAndFeel_ChannnelModeBtn : public juce::LookAndFeel_V4
{
public:
    ~CustomLookAndFeel_ChannnelModeBtn() override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// Safe: an invisible click area over the lamp, which the editor lights.
class CustomLookAndFeel_SafeModeBtn : public juce::LookAndFeel_V4
{
public:
    ~CustomLookAndFeel_SafeModeBtn() override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// Monitor: the lever thrown up while on; off leaves the background's lever-down picture showing.
class CustomLookAndFeel_MonitorBtn : public juce::LookAndFeel_V4
{
public:
    ~CustomLookAndFeel_MonitorBtn() override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

// The update badge: a red disc with a white exclamation mark in the button's top-left 24 x 24
// pixels. The button's picture only makes the framework call this; it is never drawn.
class CustomLookAndFeel_NoticationBtn : public juce::LookAndFeel_V4
{
public:
    ~CustomLookAndFeel_NoticationBtn() override;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;
};
