#pragma once

#include "skin/FaceLayout.h"
#include "skin/Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The switches are toggle buttons with empty text, so the tick box is all they draw. Each draws
// a frame of its picture at the button's origin at the frame's own size, from the toggle state
// alone: hover, press and the enabled state change nothing. The rectangle the framework suggests
// for the tick box is ignored.

// What one switch shows: its picture is a strip of equal frames stacked vertically, and one frame
// is drawn while off and one while on; noFrame draws nothing, so the background shows through.
struct SwitchPicture
{
    static constexpr int noFrame = -1;

    korvel::skin::Picture picture;
    int frames;
    int offFrame, onFrame;
};

// Draws a switch's frame for its state.
void drawSwitch (juce::Graphics&, const SwitchPicture&, bool on);

template <const SwitchPicture& look>
class SwitchLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float, bool ticked,
                      bool, bool, bool) override
    {
        drawSwitch (g, look, ticked);
    }
};

// The four switches of the face.
namespace korvel::switches
{
    using skin::Picture;
    inline constexpr int none = SwitchPicture::noFrame;

    // Power: the lit lower frame while on, the transparent upper one while off.
    inline constexpr SwitchPicture power { Picture::power_switch, layout::powerSwitchFrames, 0, 1 };

    // Channel mode: the lever thrown to M/S while on; off leaves the background's L/R lever.
    inline constexpr SwitchPicture channelMode { Picture::channel_mode_switch_ms, 1, none, 0 };

    // Safe: an invisible click area over the lamp, which the editor lights.
    inline constexpr SwitchPicture safe { Picture::safe_led_on, 1, none, none };

    // Monitor: the lever thrown up while on; off leaves the background's lever-down picture.
    inline constexpr SwitchPicture monitor { Picture::monitor_switch_on, 1, none, 0 };
}

using CustomLookAndFeel_EnableBtn = SwitchLookAndFeel<korvel::switches::power>;              // name kept for compatibility
using CustomLookAndFeel_ChannnelModeBtn = SwitchLookAndFeel<korvel::switches::channelMode>;  // name kept for compatibility
using CustomLookAndFeel_SafeModeBtn = SwitchLookAndFeel<korvel::switches::safe>;             // name kept for compatibility
using CustomLookAndFeel_MonitorBtn = SwitchLookAndFeel<korvel::switches::monitor>;           // name kept for compatibility

// The About plate, an image button holding the plate's picture: the framework draws that
// picture at a drawing scale of 1, and above it the plate's denser drawing takes its place.
class PlateLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr auto plate = korvel::skin::Picture::name_plate;

    void drawImageButton (juce::Graphics&, juce::Image*, int imageX, int imageY, int imageW, int imageH,
                          const juce::Colour& overlayColour, float imageOpacity, juce::ImageButton&) override;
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
