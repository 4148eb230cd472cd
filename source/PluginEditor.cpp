#include "PluginEditor.h"

#include "Language.h"
#include "Parameters.h"
#include "editor/ParameterBinding.h"
#include "skin/Skin.h"

namespace
{
    using korvel::skin::Picture;
    namespace layout = korvel::layout;

    juce::Rectangle<int> boundsOf (const layout::Box& b) { return { b.x, b.y, b.w, b.h }; }

    void setButtonImages (juce::ImageButton& button, const juce::Image& image)
    {
        button.setImages (false, false, true,
                          image, 1.0f, juce::Colours::transparentBlack,
                          image, 1.0f, juce::Colours::transparentBlack,
                          image, 1.0f, juce::Colours::transparentBlack);
    }
}

//==============================================================================
KorvelAudioProcessorEditor::KorvelAudioProcessorEditor (KorvelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    korvel::language::applyFontRule();

    leftKnobLookAndFeel = std::make_unique<CustomLookAndFeel_RotarySliderL>();
    rightKnobLookAndFeel = std::make_unique<CustomLookAndFeel_RotarySliderR>();

    using namespace korvel::params;
    const std::pair<Index, juce::Slider*> knobs[] = {
        { maximize, &maximizeSlider }, { release, &releaseSlider }, { softknee, &softkneeSlider }, { chLink, &chLinkSlider },
        { softclip, &softclipSlider }, { input, &inputSlider }, { output, &outputSlider } };
    const std::pair<Index, juce::ToggleButton*> switches[] = {
        { enable, &enableButton }, { channelMode, &channelModeButton }, { safeMode, &safeModeButton }, { monitor, &monitorButton } };

    for (auto* parameter : audioProcessor.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;

        const auto* declaration = find (withId->paramID.toStdString());
        if (declaration == nullptr)
            continue;

        if (auto* knobParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            for (const auto& [index, knob] : knobs)
                if (index == declaration->index)
                    setUpKnob (*knob, *knobParameter, (double) declaration->defaultValue);

        if (auto* switchParameter = dynamic_cast<juce::AudioParameterBool*> (parameter))
            for (const auto& [index, button] : switches)
                if (index == declaration->index)
                    setUpSwitch (*button, *switchParameter);
    }

    addAndMakeVisible (aboutButton);
    aboutButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    aboutButton.addListener (this);
    setButtonImages (aboutButton, korvel::skin::get (Picture::name_plate));

    for (auto* reset : { &inputResetButton, &outputResetButton, &grResetButton })
        setUpPlainButton (*reset);

    addAndMakeVisible (notificationButton);
    notificationLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    notificationButton.setLookAndFeel (notificationLookAndFeel.get());
    notificationButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    notificationButton.addListener (this);
    notificationButton.setVisible (false);
    // The badge is vector-drawn, but an image button only draws while it holds a picture.
    setButtonImages (notificationButton, korvel::skin::get (Picture::name_plate));

    setUpPlainButton (maximizeUnitButton);

    setSize (layout::faceWidth, layout::faceHeight);
    startTimer (50);
    updateAnswer = korvel::update::startCheck();
}

KorvelAudioProcessorEditor::~KorvelAudioProcessorEditor()
{
    // The look-and-feel members die before the controls that use them.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &maximizeSlider, &releaseSlider, &softkneeSlider, &chLinkSlider, &softclipSlider, &inputSlider, &outputSlider,
             &enableButton, &channelModeButton, &safeModeButton, &monitorButton,
             &aboutButton, &maximizeUnitButton, &inputResetButton, &outputResetButton, &grResetButton, &notificationButton })
        c->setLookAndFeel (nullptr);
}

// A knob's drag is one gesture with a notified set for every change of value; a double-click,
// Alt-click or wheel step is wrapped by the framework in a drag of its own.
void KorvelAudioProcessorEditor::setUpKnob (juce::Slider& knob, juce::AudioParameterFloat& parameter,
                                            double doubleClickValue)
{
    knob.setName (parameter.getName (100));
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    const korvel::editor::KnobBinding binding (parameter);
    knob.onDragStart = [binding] { binding.beginGesture(); };
    knob.onDragEnd = [binding] { binding.endGesture(); };
    knob.onValueChange = [binding, &knob] { binding.set ((float) knob.getValue()); };

    knob.setRange (0.0, 1.0, 0.001);
    knob.setMouseDragSensitivity (200);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setDoubleClickReturnValue (true, doubleClickValue);
    knob.setSliderSnapsToMousePosition (false);

    if (&knob == &maximizeSlider)
    {
        centerKnobLookAndFeel = std::make_unique<CustomLookAndFeel_RotarySliderCenter>();
        knob.setLookAndFeel (centerKnobLookAndFeel.get());
    }
    else if (&knob == &inputSlider || &knob == &outputSlider)
    {
        knob.setLookAndFeel (rightKnobLookAndFeel.get());
    }
    else
    {
        knob.setLookAndFeel (leftKnobLookAndFeel.get());
    }
}

// The switch has already flipped its own state when it reports the click; the parameter follows
// as one gesture. Safe mode cannot be changed while the power is off: the next tick puts the
// switch back.
void KorvelAudioProcessorEditor::setUpSwitch (juce::ToggleButton& button, juce::AudioParameterBool& parameter)
{
    button.setName (parameter.getName (100));
    addAndMakeVisible (button);
    button.setToggleState (true, juce::dontSendNotification);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    const korvel::editor::SwitchBinding binding (parameter);
    const bool needsPower = &button == &safeModeButton;
    button.onClick = [this, binding, needsPower, &button]
    {
        if (! needsPower || enableButton.getToggleState())
            binding.setAsOneGesture (button.getToggleState());
    };

    if (&button == &enableButton)
    {
        enableLookAndFeel = std::make_unique<CustomLookAndFeel_EnableBtn>();
        button.setLookAndFeel (enableLookAndFeel.get());
    }
    else if (&button == &channelModeButton)
    {
        channelModeLookAndFeel = std::make_unique<CustomLookAndFeel_ChannnelModeBtn>();
        button.setLookAndFeel (channelModeLookAndFeel.get());
    }
    else if (&button == &safeModeButton)
    {
        safeModeLookAndFeel = std::make_unique<CustomLookAndFeel_SafeModeBtn>();
        button.setLookAndFeel (safeModeLookAndFeel.get());
    }
    else
    {
        monitorLookAndFeel = std::make_unique<CustomLookAndFeel_MonitorBtn>();
        button.setLookAndFeel (monitorLookAndFeel.get());
    }
}

void KorvelAudioProcessorEditor::setUpPlainButton (juce::ImageButton& button)
{
    addAndMakeVisible (button);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.addListener (this);
}

void KorvelAudioProcessorEditor::resized()
{
    const auto power = korvel::skin::get (Picture::power_switch);
    enableButton.setBounds (layout::powerSwitch.x, layout::powerSwitch.y,
                            power.getWidth(), power.getHeight() / korvel::switches::power.frames);

    const auto plate = korvel::skin::get (Picture::name_plate);
    aboutButton.setBounds (layout::aboutPlate.x, layout::aboutPlate.y, plate.getWidth(), plate.getHeight());

    maximizeSlider.setBounds (boundsOf (layout::maximizeKnob));
    releaseSlider.setBounds (boundsOf (layout::releaseKnob));
    softkneeSlider.setBounds (boundsOf (layout::softkneeKnob));
    chLinkSlider.setBounds (boundsOf (layout::chLinkKnob));
    softclipSlider.setBounds (boundsOf (layout::softclipKnob));
    channelModeButton.setBounds (boundsOf (layout::channelModeSwitch));
    safeModeButton.setBounds (boundsOf (layout::safeSwitch));
    inputSlider.setBounds (boundsOf (layout::inputKnob));
    outputSlider.setBounds (boundsOf (layout::outputKnob));
    monitorButton.setBounds (boundsOf (layout::monitorSwitch));
    inputResetButton.setBounds (boundsOf (layout::inputReset));
    outputResetButton.setBounds (boundsOf (layout::outputReset));
    grResetButton.setBounds (boundsOf (layout::grReset));
    maximizeUnitButton.setBounds (boundsOf (layout::maximizeUnitButton));
    notificationButton.setBounds (boundsOf (layout::notificationBadge));
}

//==============================================================================
void KorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.fillAll (juce::Colours::darkgrey);
    g.setOpacity (1.0f);

    const bool powerOn = enableButton.getToggleState();

    const auto background = korvel::skin::get (powerOn ? Picture::background_on : Picture::background_off);
    g.drawImage (background, 0, 0, layout::faceWidth, layout::faceHeight,
                 0, 0, background.getWidth(), background.getHeight());

    // RESET tabs: the lower frame while held down, with the power on or off.
    const auto tab = korvel::skin::get (Picture::reset_button);
    const int tabHeight = tab.getHeight() / layout::resetTabFrames;
    for (auto* reset : { &inputResetButton, &outputResetButton, &grResetButton })
    {
        const int frame = reset->getState() == juce::Button::buttonDown ? 1 : 0;
        g.drawImage (tab, reset->getX(), reset->getY(), tab.getWidth(), tabHeight,
                     0, frame * tabHeight, tab.getWidth(), tabHeight);
    }

    if (! powerOn)
        return;

    releaseReadout.paint (g, releaseDisplay);
    softkneeReadout.paint (g, softkneeDisplay);
    chLinkReadout.paint (g, chLinkDisplay);
    softclipReadout.paint (g, softclipDisplay);
    maximizeReadout.paint (g, maximizeDisplay);

    g.drawImageAt (korvel::skin::get (audioProcessor.maximizeReadoutInDb ? Picture::unit_db : Picture::unit_percent),
                   layout::maximizeUnit.x, layout::maximizeUnit.y);

    inputKnobReadout.paint (g, inputDisplay);
    outputKnobReadout.paint (g, outputDisplay);
    inputHoldReadout.paint (g, inputHoldDisplay);
    outputHoldReadout.paint (g, outputHoldDisplay);
    grHoldReadout.paint (g, grHoldDisplay);

    paintMeters (g);

    const auto smallScanlines = korvel::skin::get (Picture::scanlines_small);
    for (const auto& at : layout::scanlinesSmall)
        g.drawImageAt (smallScanlines, at.x, at.y);

    g.drawImageAt (korvel::skin::get (Picture::scanlines_maximize), layout::scanlinesMaximize.x, layout::scanlinesMaximize.y);
    g.drawImageAt (korvel::skin::get (Picture::scanlines_meter), layout::scanlinesMeter.x, layout::scanlinesMeter.y);

    if (safeModeButton.getToggleState())
        g.drawImageAt (korvel::skin::get (Picture::safe_led_on), layout::safeLamp.x, layout::safeLamp.y);
}

void KorvelAudioProcessorEditor::paintMeters (juce::Graphics& g)
{
    const auto ledsOf = [] (const std::atomic<int>& leds) { return juce::jlimit (0, 11, leds.load (std::memory_order_relaxed)); };

    inputLeftBar.paint (g, ledsOf (audioProcessor.inputLedsL));
    inputRightBar.paint (g, ledsOf (audioProcessor.inputLedsR));
    outputLeftBar.paint (g, ledsOf (audioProcessor.outputLedsL));
    outputRightBar.paint (g, ledsOf (audioProcessor.outputLedsR));
    gainReductionBar.paint (g, ledsOf (audioProcessor.grLeds));
}

//==============================================================================
void KorvelAudioProcessorEditor::timerCallback()
{
    auto& p = audioProcessor;

    // A switch parameter reads as on from one half up.
    enableButton.setToggleState (p.enableParam->get(), juce::dontSendNotification);
    channelModeButton.setToggleState (p.channelModeParam->get(), juce::dontSendNotification);
    safeModeButton.setToggleState (p.safeModeParam->get(), juce::dontSendNotification);
    monitorButton.setToggleState (p.monitorParam->get(), juce::dontSendNotification);

    maximizeSlider.setValue ((double) p.maximizeParam->get(), juce::dontSendNotification);
    releaseSlider.setValue ((double) p.releaseParam->get(), juce::dontSendNotification);
    softkneeSlider.setValue ((double) p.softkneeParam->get(), juce::dontSendNotification);
    chLinkSlider.setValue ((double) p.chLinkParam->get(), juce::dontSendNotification);
    softclipSlider.setValue ((double) p.softclipParam->get(), juce::dontSendNotification);
    inputSlider.setValue ((double) p.inputParam->get(), juce::dontSendNotification);
    outputSlider.setValue ((double) p.outputParam->get(), juce::dontSendNotification);

    using namespace korvel::params;
    maximizeDisplay = p.maximizeReadoutInDb ? inUnit (maximize, p.maximizeParam->get()) : inAlternative (maximize, p.maximizeParam->get());
    releaseDisplay = inUnit (release, p.releaseParam->get());
    softkneeDisplay = inUnit (softknee, p.softkneeParam->get());
    chLinkDisplay = inUnit (chLink, p.chLinkParam->get());
    softclipDisplay = inUnit (softclip, p.softclipParam->get());
    inputDisplay = inUnit (input, p.inputParam->get());
    outputDisplay = inUnit (output, p.outputParam->get());

    inputHoldDisplay = p.inputHoldDb.load();
    outputHoldDisplay = p.outputHoldDb.load();
    grHoldDisplay = p.grHoldDb.load();

    if (updateAnswer != nullptr && updateAnswer->newerVersionAvailable())
        updateAvailable = true;

    if (isShowing())
    {
        notificationButton.setVisible (updateAvailable.load());
        repaint();
    }
}

void KorvelAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (button == &aboutButton || button == &notificationButton)
    {
        showAboutDialog();
    }
    else if (button == &inputResetButton)
    {
        audioProcessor.inputHold = 0.0;
    }
    else if (button == &outputResetButton)
    {
        audioProcessor.outputHold = 0.0;
    }
    else if (button == &grResetButton)
    {
        audioProcessor.grHold = 1.0;
    }
    else if (button == &maximizeUnitButton)
    {
        audioProcessor.maximizeReadoutInDb = ! audioProcessor.maximizeReadoutInDb;
    }
}

void KorvelAudioProcessorEditor::showAboutDialog()
{
    // Texts follow the language in force at the click.
    const bool japanese = korvel::language::usesJapaneseTexts (korvel::language::preferredLanguage());
    const auto about = korvel::language::aboutText (japanese);

    if (updateAvailable.load())
        showUpdateAlert (about, japanese);
    else
        showAboutWindow (about);
}

void KorvelAudioProcessorEditor::showAboutWindow (const korvel::language::AboutText& about)
{
    aboutWindow = std::make_unique<juce::AlertWindow> (about.title, about.message, juce::MessageBoxIconType::NoIcon, nullptr);
    aboutWindow->addButton ("  OK  ", 1);

    // The window may be gone (with the editor) by the time the callback runs.
    juce::Component::SafePointer<juce::AlertWindow> window (aboutWindow.get());
    aboutWindow->enterModalState (true, juce::ModalCallbackFunction::create ([window] (int result)
                                  {
                                      if (auto* w = window.getComponent())
                                      {
                                          w->exitModalState (result);
                                          w->setVisible (false);
                                      }
                                  }),
                                  false);
    aboutWindow->grabKeyboardFocus();
}

void KorvelAudioProcessorEditor::showUpdateAlert (const korvel::language::AboutText& about, bool japanese)
{
    const auto text = korvel::language::updateAlertText (japanese);
    updateAlertWindow = std::make_unique<juce::AlertWindow> (text.title, text.message, juce::MessageBoxIconType::WarningIcon, nullptr);
    updateAlertWindow->addButton (text.yes, 1);
    updateAlertWindow->addButton (text.no, 2);

    // A closed editor takes its windows with it; its answer then opens nothing.
    juce::Component::SafePointer<KorvelAudioProcessorEditor> editor (this);
    juce::Component::SafePointer<juce::AlertWindow> window (updateAlertWindow.get());
    updateAlertWindow->enterModalState (true, juce::ModalCallbackFunction::create ([editor, window, about] (int result)
                                        {
                                            auto* w = window.getComponent();
                                            if (w == nullptr || editor == nullptr)
                                                return;

                                            w->exitModalState (result);
                                            w->setVisible (false);

                                            if (result == 1)
                                                juce::URL (korvel::update::websiteAddress()).launchInDefaultBrowser();
                                            else
                                                editor->showAboutWindow (about);
                                        }),
                                        false);
    updateAlertWindow->grabKeyboardFocus();
}
