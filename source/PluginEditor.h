#pragma once

#include "Language.h"
#include "PluginProcessor.h"
#include "editor/MeterBar.h"
#include "editor/ReadoutDisplay.h"
#include "lookandfeel/KnobLookAndFeel.h"
#include "lookandfeel/SwitchLookAndFeel.h"
#include "skin/DensePictures.h"
#include "skin/FaceLayout.h"
#include "update/UpdateCheck.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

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

    // The knobs follow the face's table of knobs (skin/FaceLayout.h), one Knob each in its order:
    // the control, the parameter it was bound to when the editor was built, the value its readout
    // shows and the readout that draws it. The switches have one row each below: its parameter,
    // its control, its look and its box. Construction, layout, painting, teardown and the timer's
    // steps walk both (PluginEditor.cpp), in parameter order.
    struct Knob
    {
        explicit Knob (const korvel::layout::KnobFace& face) : readout (face.readout()) {}

        juce::Slider slider;
        juce::AudioParameterFloat* parameter = nullptr;
        double display = 0.0;
        korvel::editor::ReadoutDisplay readout;
    };

    static constexpr std::size_t knobCount = std::size (korvel::layout::knobFaces);

    template <std::size_t... row>
    static std::array<Knob, sizeof...(row)> knobsOf (std::index_sequence<row...>)
    {
        return { Knob (korvel::layout::knobFaces[row])... };
    }

    Knob& knobOf (korvel::params::Index i) { return knobs[korvel::layout::knobRowOf (i)]; }

    using LookOf = juce::LookAndFeel& (*) (KorvelAudioProcessorEditor&);

    struct SwitchRow
    {
        korvel::params::Index parameter;
        juce::ToggleButton KorvelAudioProcessorEditor::* button;
        LookOf look;
        korvel::layout::Box box;
        bool needsPower;   // a click changes nothing while the power is off
    };

    static const SwitchRow switchRows[];

    // A look-and-feel member, made when first asked for.
    template <auto member>
    static juce::LookAndFeel& lookOf (KorvelAudioProcessorEditor&);

    // The look that draws a knob's filmstrip.
    juce::LookAndFeel& knobLookOf (const korvel::layout::KnobFace&);

    void setUpKnob (std::size_t row, juce::AudioParameterFloat&, double doubleClickValue);
    void setUpSwitch (std::size_t row, juce::AudioParameterBool&);
    void setUpPlainButton (juce::ImageButton&);
    void paintMeters (juce::Graphics&);

    KorvelAudioProcessor& audioProcessor;

    std::array<Knob, knobCount> knobs = knobsOf (std::make_index_sequence<knobCount>());
    juce::Slider &maximizeSlider = knobOf (korvel::params::maximize).slider, &releaseSlider = knobOf (korvel::params::release).slider,
                 &softkneeSlider = knobOf (korvel::params::softknee).slider, &chLinkSlider = knobOf (korvel::params::chLink).slider,
                 &softclipSlider = knobOf (korvel::params::softclip).slider, &inputSlider = knobOf (korvel::params::input).slider,
                 &outputSlider = knobOf (korvel::params::output).slider;
    juce::ToggleButton enableButton, channelModeButton, safeModeButton, monitorButton;
    juce::ImageButton aboutButton, maximizeUnitButton, inputResetButton, outputResetButton, grResetButton;

    std::unique_ptr<CustomLookAndFeel_RotarySliderCenter> centerKnobLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_RotarySliderL> leftKnobLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_RotarySliderR> rightKnobLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_EnableBtn> enableLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_ChannnelModeBtn> channelModeLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_SafeModeBtn> safeModeLookAndFeel;
    std::unique_ptr<CustomLookAndFeel_MonitorBtn> monitorLookAndFeel;
    PlateLookAndFeel plateLookAndFeel;

    // The face's denser pictures, held from the first paint above a drawing scale of 1.
    std::shared_ptr<korvel::skin::DensePictures> densePictures;

    // The parameters the switch rows' controls were bound to when the editor was built, row by row.
    std::array<juce::AudioParameterBool*, korvel::params::countOf (korvel::params::Kind::toggle)> switchParameters {};

    double &maximizeDisplay = knobOf (korvel::params::maximize).display, &releaseDisplay = knobOf (korvel::params::release).display,
           &softkneeDisplay = knobOf (korvel::params::softknee).display, &chLinkDisplay = knobOf (korvel::params::chLink).display,
           &softclipDisplay = knobOf (korvel::params::softclip).display, &inputDisplay = knobOf (korvel::params::input).display,
           &outputDisplay = knobOf (korvel::params::output).display;
    double inputHoldDisplay = 0.0, outputHoldDisplay = 0.0, grHoldDisplay = 0.0;

    // What paint draws from the held values and from the processor's LED counts.
    korvel::editor::ReadoutDisplay inputHoldReadout { korvel::layout::inputHoldReadout },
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
