#pragma once

#include "Language.h"
#include "PluginProcessor.h"
#include "lookandfeel/KnobLookAndFeel.h"
#include "lookandfeel/SwitchLookAndFeel.h"
#include "skin/FaceLayout.h"
#include "update/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

// The plug-in's window: a fixed 960 x 512 face drawn from bitmaps. The editor paints the
// background, the readouts and the meters itself; knobs and switches are framework controls drawn
// by the look-and-feel classes. Parameters and held readouts reach the face by a 50 ms poll; paint
// reads the meters' LED counts from the processor directly.
class KorvelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Slider::Listener,
                                   public juce::Timer,
                                   public juce::Button::Listener
{
public:
    explicit KorvelAudioProcessorEditor (KorvelAudioProcessor&);
    ~KorvelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

    // Draws one seven-segment readout with its top-left corner at (x, y): n character cells,
    // right-aligned, the decimal point left as a gap for the one printed on the face. Values at
    // or below -99.9 leave the window empty.
    void setNumberDisplay (juce::Graphics&, int x, int y, bool asInteger, int n, double value,
                           bool showSign, bool largeDigits);

    // Draws one character's picture into a readout picture; characters without one draw nothing.
    void drawNum (juce::Graphics&, int x, int y, char c, bool largeDigits);

    // The float parameter whose name is the slider's component name; null if none or another kind.
    juce::AudioParameterFloat* getParameterForSlider (juce::Slider*);

    // The update alert first while a newer version is known, else the About window.
    void showAboutDialog();

private:
    void showAboutWindow (const korvel::language::AboutText& about);
    void showUpdateAlert (const korvel::language::AboutText& about, bool japanese);

    // Lit-LED count to bar height, smoothed: a rising count jumps most of the way at once, a
    // falling or steady one eases in by a tenth per paint. Heights are whole pixels, so a bar can
    // rest short of its target.
    struct MeterBar
    {
        void advance (int ledCount, int target) noexcept;

        double barHeight = 0.0;
        int lastLedCount = 0;
    };

    juce::AudioProcessorParameter* findParameterByName (const juce::String& name) const;
    bool isKnob (const juce::Slider*) const noexcept;
    void setUpKnob (juce::Slider&, const juce::AudioProcessorParameter&, double doubleClickValue);
    void setUpSwitch (juce::ToggleButton&, const juce::AudioProcessorParameter&);
    void setUpPlainButton (juce::ImageButton&);
    void paintReadout (juce::Graphics&, const korvel::layout::Readout&, double value);
    void paintMeters (juce::Graphics&);

    juce::HashMap<juce::String, juce::Image> readoutImages;
    juce::HashMap<juce::String, double> readoutValues;

    KorvelAudioProcessor& audioProcessor;

    juce::Slider maximizeSlider, releaseSlider, softkneeSlider, chLinkSlider, softclipSlider, inputSlider, outputSlider;
    juce::ToggleButton enableButton, channelModeButton, safeModeButton, monitorButton;
    juce::ImageButton aboutButton, maximizeUnitButton, inputResetButton, outputResetButton, grResetButton;

    std::unique_ptr<CustomLookAndFeel_RotarySliderCenter> centerKnobLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_RotarySliderL> leftKnobLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_RotarySliderR> rightKnobLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_EnableBtn> enableLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_ChannnelModeBtn> channelModeLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_SafeModeBtn> safeModeLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_MonitorBtn> monitorLookAndFeel;

    double maximizeDisplay = 0.0, releaseDisplay = 0.0, softkneeDisplay = 0.0, chLinkDisplay = 0.0,
           softclipDisplay = 0.0, inputDisplay = 0.0, outputDisplay = 0.0;
    double inputHoldDisplay = 0.0, outputHoldDisplay = 0.0, grHoldDisplay = 0.0;

    // Input left, input right, output left, output right, gain reduction.
    std::array<MeterBar, 5> meterBars;

    juce::ImageButton notificationButton;
    std::unique_ptr<CustomLookAndFeel_NoticationBtn> notificationLookAndFeel;

    // Set by the timer once the update check has heard of a newer version. The check's
    // thread writes only into updateAnswer, which it shares, so a late answer never reaches a
    // closed editor.
    std::atomic<bool> updateAvailable { false };
    std::shared_ptr<korvel::update::Answer> updateAnswer;

    std::unique_ptr<juce::AlertWindow> updateAlertWindow, aboutWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelAudioProcessorEditor)
};
