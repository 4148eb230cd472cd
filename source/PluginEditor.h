#pragma once

#include "Language.h"
#include "PluginProcessor.h"
#include "editor/MeterBar.h"
#include "editor/ReadoutDisplay.h"
#include "lookandfeel/KnobLookAndFeel.h"
#include "lookandfeel/SwitchLookAndFeel.h"
#include "skin/FaceLayout.h"
#include "update/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

// The plug-in's window: a fixed 960 x 512 face drawn from bitmaps. The editor paints the
// background, the readouts and the meters itself; knobs and switches are framework controls drawn
// by the look-and-feel classes, each bound to its parameter once. Parameters and held readouts
// reach the face by a 50 ms poll; paint reads the meters' LED counts from the processor directly.
class KorvelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public juce::Timer,
                                   public juce::Button::Listener
{
public:
    explicit KorvelAudioProcessorEditor (KorvelAudioProcessor&);
    ~KorvelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;

    // The update alert first while a newer version is known, else the About window.
    void showAboutDialog();

private:
    void showAboutWindow (const korvel::language::AboutText& about);
    void showUpdateAlert (const korvel::language::AboutText& about, bool japanese);

    void setUpKnob (juce::Slider&, juce::AudioParameterFloat&, double doubleClickValue);
    void setUpSwitch (juce::ToggleButton&, juce::AudioParameterBool&);
    void setUpPlainButton (juce::ImageButton&);
    void paintMeters (juce::Graphics&);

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

    // What paint draws from those values and from the processor's LED counts.
    korvel::editor::ReadoutDisplay releaseReadout { korvel::layout::releaseReadout },
                                   softkneeReadout { korvel::layout::softkneeReadout },
                                   chLinkReadout { korvel::layout::chLinkReadout },
                                   softclipReadout { korvel::layout::softclipReadout },
                                   maximizeReadout { korvel::layout::maximizeReadout },
                                   inputKnobReadout { korvel::layout::inputKnobReadout },
                                   outputKnobReadout { korvel::layout::outputKnobReadout },
                                   inputHoldReadout { korvel::layout::inputHoldReadout },
                                   outputHoldReadout { korvel::layout::outputHoldReadout },
                                   grHoldReadout { korvel::layout::grHoldReadout };

    korvel::editor::MeterBar inputLeftBar = korvel::editor::MeterBar::level (korvel::layout::levelBarX[0]),
                             inputRightBar = korvel::editor::MeterBar::level (korvel::layout::levelBarX[1]),
                             outputLeftBar = korvel::editor::MeterBar::level (korvel::layout::levelBarX[2]),
                             outputRightBar = korvel::editor::MeterBar::level (korvel::layout::levelBarX[3]),
                             gainReductionBar = korvel::editor::MeterBar::gainReduction();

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
