/*
 * Builds and runs the plug-in's window. The constructor walks the processor's parameters, binds
 * each float parameter that has a knob row to that knob and each bool parameter to its switch row,
 * then sets up the plate, reset, unit and badge buttons. A 50 ms timer copies parameter values,
 * knob readouts and held dB values from the processor into the face and repaints it. Paint draws
 * the background and reset tabs always, and the readouts, meters and overlays only while the power
 * switch is on. Clicks reset the processor's holds, flip the maximize unit or open the About and
 * update windows, and the destructor detaches each look-and-feel before its owning member dies.
 */
#include "PluginEditor.h"

#include "Language.h"
#include "Parameters.h"
#include "editor/ParameterBinding.h"
#include "skin/PictureDrawing.h"
#include "skin/Skin.h"

namespace
{
    using korvel::skin::Picture;
    namespace layout = korvel::layout;

    // Field order matters: a layout box's x, y, w and h become the rectangle's position and size.
    juce::Rectangle<int> boundsOf (const layout::Box& b) { return { b.x, b.y, b.w, b.h }; }

    void setButtonImages (juce::ImageButton& button, const juce::Image& image)
    {
        // Sets no resize to the image and no rescaling when the button resizes, and keeps
        // proportions. The same image, at full opacity with a transparent overlay, serves the
        // normal, hover and pressed states, so the picture never changes with the mouse.
        button.setImages (false, false, true,
                          image, 1.0f, juce::Colours::transparentBlack,
                          image, 1.0f, juce::Colours::transparentBlack,
                          image, 1.0f, juce::Colours::transparentBlack);
    }
}

//==============================================================================
using Editor = KorvelAudioProcessorEditor;

// Row order here is the order of switchParameters and of the timer's switch step. Only the
// safe-mode switch needs power; the enable row itself must not, or the power could never be
// switched back on.
const Editor::SwitchRow Editor::switchRows[] = {
    { korvel::params::enable, &Editor::enableButton, &lookOf<&Editor::enableLookAndFeel>, layout::powerSwitch, false },
    { korvel::params::channelMode, &Editor::channelModeButton, &lookOf<&Editor::channelModeLookAndFeel>, layout::channelModeSwitch, false },
    { korvel::params::safeMode, &Editor::safeModeButton, &lookOf<&Editor::safeModeLookAndFeel>, layout::safeSwitch, true },
    { korvel::params::monitor, &Editor::monitorButton, &lookOf<&Editor::monitorLookAndFeel>, layout::monitorSwitch, false },
};

template <auto member>
juce::LookAndFeel& Editor::lookOf (Editor& editor)
{
    // look is a reference into the editor, so the assignment below fills the editor's own member.
    // The first call creates the look with the pointer's element type, and later calls return that
    // same object.
    auto& look = editor.*member;
    if (look == nullptr)
        look = std::make_unique<typename std::remove_reference_t<decltype (look)>::element_type>();
    return *look;
}

// A large face takes the centre look; a small one takes the right look only for the right-hand
// filmstrip, else the left. The left and right looks already exist from the constructor, so only
// the centre look is made here.
juce::LookAndFeel& Editor::knobLookOf (const layout::KnobFace& face)
{
    if (face.large())
        return lookOf<&Editor::centerKnobLookAndFeel> (*this);
    return face.strip == Picture::knob_strip_right ? lookOf<&Editor::rightKnobLookAndFeel> (*this)
                                                   : lookOf<&Editor::leftKnobLookAndFeel> (*this);
}

KorvelAudioProcessorEditor::KorvelAudioProcessorEditor (KorvelAudioProcessor& p)
    : juce::AudioProcessorEditor (p), audioProcessor (p)
{
    // switchParameters is sized by the number of toggle parameters, so adding a toggle parameter
    // without a row here fails to compile.
    static_assert (std::size (switchRows) == std::tuple_size_v<decltype (switchParameters)>,
                   "every switch has its control's row");

    korvel::language::applyFontRule();

    leftKnobLookAndFeel = std::make_unique<CustomLookAndFeel_RotarySliderL>();
    rightKnobLookAndFeel = std::make_unique<CustomLookAndFeel_RotarySliderR>();

    // In the processor's parameter order, which is also the order the controls are stacked in.
    for (auto* parameter : audioProcessor.getParameters())
    {
        // Parameters without an ID, or whose ID is not in the declaration table, get no control.
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        if (withId == nullptr)
            continue;

        const auto* declaration = korvel::params::find (withId->paramID.toStdString());
        if (declaration == nullptr)
            continue;

        // knobRowOf maps the declaration index to a knob row, and a row past the end of knobs
        // means the parameter has no knob. The declaration's default becomes the double-click
        // value.
        if (auto* knobParameter = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            if (const auto row = layout::knobRowOf (declaration->index); row < knobs.size())
                setUpKnob (row, *knobParameter, (double) declaration->defaultValue);

        // A linear search over the rows; each row whose parameter index matches is bound.
        if (auto* switchParameter = dynamic_cast<juce::AudioParameterBool*> (parameter))
            for (std::size_t row = 0; row < std::size (switchRows); ++row)
                if (switchRows[row].parameter == declaration->index)
                    setUpSwitch (row, *switchParameter);
    }

    addAndMakeVisible (aboutButton);
    aboutButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    aboutButton.addListener (this);
    aboutButton.setLookAndFeel (&plateLookAndFeel);
    // The plate is a picture button with the plate look; its bounds come from resized.
    setButtonImages (aboutButton, korvel::skin::get (PlateLookAndFeel::plate));

    // The reset buttons get no images: paint draws their tabs itself from the button state.
    for (auto* reset : { &inputResetButton, &outputResetButton, &grResetButton })
        setUpPlainButton (*reset);

    addAndMakeVisible (notificationButton);
    notificationLookAndFeel = std::make_unique<CustomLookAndFeel_NoticationBtn>();
    notificationButton.setLookAndFeel (notificationLookAndFeel.get());
    notificationButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    notificationButton.addListener (this);
    // Hidden until a timer tick learns of a newer version.
    notificationButton.setVisible (false);
    // The badge is vector-drawn, but an image button only draws while it holds a picture.
    setButtonImages (notificationButton, korvel::skin::get (Picture::name_plate));

    setUpPlainButton (maximizeUnitButton);

    // setSize lays out the controls through resized. The update answer is polled by each tick
    // until it reports a newer version.
    setSize (layout::faceWidth, layout::faceHeight);
    startTimer (50);
    updateAnswer = korvel::update::startCheck();
}

KorvelAudioProcessorEditor::~KorvelAudioProcessorEditor()
{
    // The look-and-feel members die before the controls that use them.
    for (auto& knob : knobs)
        knob.slider.setLookAndFeel (nullptr);
    for (const auto& row : switchRows)
        (this->*row.button).setLookAndFeel (nullptr);
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &aboutButton, &maximizeUnitButton, &inputResetButton, &outputResetButton, &grResetButton, &notificationButton })
        c->setLookAndFeel (nullptr);
}

// A knob's drag is one gesture with a notified set for every change of value; a double-click,
// Alt-click or wheel step is wrapped by the framework in a drag of its own.
void KorvelAudioProcessorEditor::setUpKnob (std::size_t row, juce::AudioParameterFloat& parameter, double doubleClickValue)
{
    // Knobs is a fixed array member, so the reference captured by onValueChange stays valid for
    // the editor's life.
    auto& knob = knobs[row].slider;
    knobs[row].parameter = &parameter;

    knob.setName (parameter.getName (100));
    addAndMakeVisible (knob);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    const korvel::editor::KnobBinding binding (parameter);
    knob.onDragStart = [binding] { binding.beginGesture(); };
    knob.onDragEnd = [binding] { binding.endGesture(); };
    // The timer sets the slider with dontSendNotification, so only a user's move reaches the
    // parameter; there is no echo back.
    knob.onValueChange = [binding, &knob] { binding.set ((float) knob.getValue()); };

    // Slider and parameter share the normalised 0 to 1 range, so no conversion is needed between
    // them.
    knob.setRange (0.0, 1.0, 0.001);
    // A drag of 200 pixels covers the whole range.
    knob.setMouseDragSensitivity (200);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setDoubleClickReturnValue (true, doubleClickValue);
    // Clicking does not jump the value; only a drag moves it, relative to where it started.
    knob.setSliderSnapsToMousePosition (false);
    knob.setLookAndFeel (&knobLookOf (layout::knobFaces[row]));
}

// The switch has already flipped its own state when it reports the click; the parameter follows
// as one gesture. A switch that needs the power cannot be changed while it is off: the next tick
// puts the switch back.
void KorvelAudioProcessorEditor::setUpSwitch (std::size_t row, juce::AudioParameterBool& parameter)
{
    auto& button = this->*switchRows[row].button;
    switchParameters[row] = &parameter;

    button.setName (parameter.getName (100));
    addAndMakeVisible (button);
    // Shows on until the first timer tick copies the parameter's real state.
    button.setToggleState (true, juce::dontSendNotification);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    const korvel::editor::SwitchBinding binding (parameter);
    const bool needsPower = switchRows[row].needsPower;
    button.onClick = [this, binding, needsPower, &button]
    {
        // The power state is read from the enable button, which the timer keeps equal to its
        // parameter.
        if (! needsPower || enableButton.getToggleState())
            binding.setAsOneGesture (button.getToggleState());
    };

    // The row's factory creates the switch's look on first use.
    button.setLookAndFeel (&switchRows[row].look (*this));
}

void KorvelAudioProcessorEditor::setUpPlainButton (juce::ImageButton& button)
{
    // Clicks come back to buttonClicked through this listener.
    addAndMakeVisible (button);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.addListener (this);
}

void KorvelAudioProcessorEditor::resized()
{
    for (const auto& row : switchRows)
        (this->*row.button).setBounds (boundsOf (row.box));
    for (std::size_t row = 0; row < knobs.size(); ++row)
        knobs[row].slider.setBounds (boundsOf (layout::knobFaces[row].box));

    // The about plate takes the size of the name_plate picture, placed at the about plate's
    // position.
    const auto plate = korvel::skin::get (Picture::name_plate);
    aboutButton.setBounds (layout::aboutPlate.x, layout::aboutPlate.y, plate.getWidth(), plate.getHeight());

    inputResetButton.setBounds (boundsOf (layout::inputReset));
    outputResetButton.setBounds (boundsOf (layout::outputReset));
    grResetButton.setBounds (boundsOf (layout::grReset));
    maximizeUnitButton.setBounds (boundsOf (layout::maximizeUnitButton));
    notificationButton.setBounds (boundsOf (layout::notificationBadge));
}

//==============================================================================
void KorvelAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The denser pictures start decoding at the first paint that needs them.
    if (densePictures == nullptr && korvel::skin::isDense (korvel::skin::drawingScale (g)))
        densePictures = korvel::skin::DensePictures::shared();

    // The face is drawn from bitmaps at fixed positions; low resampling keeps scaled drawing
    // cheap.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.fillAll (juce::Colours::darkgrey);
    g.setOpacity (1.0f);

    const bool powerOn = enableButton.getToggleState();

    const auto background = powerOn ? Picture::background_on : Picture::background_off;
    // The whole background picture is stretched into the full face rectangle.
    korvel::skin::draw (g, background, korvel::skin::get (background).getBounds(), { 0, 0, layout::faceWidth, layout::faceHeight });

    // RESET tabs: the lower frame while held down, with the power on or off.
    const auto tab = korvel::skin::get (Picture::reset_button);
    // The tab picture is a vertical strip of equal frames, so frame k starts at k * tabHeight;
    // only frames 0 and 1 are used.
    const int tabHeight = tab.getHeight() / layout::resetTabFrames;
    for (auto* reset : { &inputResetButton, &outputResetButton, &grResetButton })
    {
        const int frame = reset->getState() == juce::Button::buttonDown ? 1 : 0;
        korvel::skin::draw (g, Picture::reset_button, { 0, frame * tabHeight, tab.getWidth(), tabHeight },
                            { reset->getX(), reset->getY(), tab.getWidth(), tabHeight });
    }

    // Power off leaves only the background and the reset tabs.
    if (! powerOn)
        return;

    for (auto& knob : knobs)
        knob.readout.paint (g, knob.display);

    korvel::skin::drawAt (g, audioProcessor.maximizeReadoutInDb ? Picture::unit_db : Picture::unit_percent,
                          { layout::maximizeUnit.x, layout::maximizeUnit.y });

    inputHoldReadout.paint (g, inputHoldDisplay);
    outputHoldReadout.paint (g, outputHoldDisplay);
    grHoldReadout.paint (g, grHoldDisplay);

    paintMeters (g);

    // The scanline overlays are drawn after the readouts and meters so they lie on top of them.
    for (const auto& face : layout::knobFaces)
        korvel::skin::drawAt (g, face.scanlines(), { face.window.x, face.window.y });

    korvel::skin::drawAt (g, Picture::scanlines_meter, { layout::scanlinesMeter.x, layout::scanlinesMeter.y });

    if (safeModeButton.getToggleState())
        korvel::skin::drawAt (g, Picture::safe_led_on, { layout::safeLamp.x, layout::safeLamp.y });
}

void KorvelAudioProcessorEditor::paintMeters (juce::Graphics& g)
{
    // The audio thread writes these counts; relaxed loads are enough for a display. Clamping keeps
    // a bar within 0 to 11 lit LEDs, so a count of 14 shows 11 and -1 shows 0.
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

    // 1. The switches, then 2. the knobs, from their parameters, in parameter order.
    for (std::size_t row = 0; row < std::size (switchRows); ++row)
        if (const auto* parameter = switchParameters[row])
            (this->*switchRows[row].button).setToggleState (parameter->get(), juce::dontSendNotification);

    for (auto& knob : knobs)
        if (knob.parameter != nullptr)
            knob.slider.setValue ((double) knob.parameter->get(), juce::dontSendNotification);

    // 3. The knobs' readout values, in their units.
    for (std::size_t row = 0; row < knobs.size(); ++row)
        if (const auto* parameter = knobs[row].parameter)
            knobs[row].display = layout::knobFaces[row].shown (parameter->get(), p.maximizeReadoutInDb);

    // 4. The held readouts.
    inputHoldDisplay = p.inputHoldDb.load();
    // Plain loads from the processor's atomics; paint draws these copies, not the atomics.
    outputHoldDisplay = p.outputHoldDb.load();
    grHoldDisplay = p.grHoldDb.load();

    // 5. The badge, and the face repainted.
    if (updateAnswer != nullptr && updateAnswer->newerVersionAvailable())
        updateAvailable = true;

    // Values above still refresh while hidden; only showing and repainting wait. updateAvailable
    // is never cleared here, so the badge stays once shown.
    if (isShowing())
    {
        notificationButton.setVisible (updateAvailable.load());
        repaint();
    }
}

void KorvelAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // The badge opens the same dialog as the plate.
    if (button == &aboutButton || button == &notificationButton)
    {
        showAboutDialog();
    }
    else if (button == &inputResetButton)
    {
        // Zero lets the next block's peak become the new hold, since publishMeters keeps the
        // larger value.
        audioProcessor.inputHold = 0.0;
    }
    else if (button == &outputResetButton)
    {
        audioProcessor.outputHold = 0.0;
    }
    else if (button == &grResetButton)
    {
        // The gain-reduction hold starts again from a ratio of 1; publishMeters only replaces the
        // hold when a ratio exceeds it.
        audioProcessor.grHold = 1.0;
    }
    else if (button == &maximizeUnitButton)
    {
        // Changes the unit picture at the next paint and the readout values at the next tick.
        audioProcessor.maximizeReadoutInDb = ! audioProcessor.maximizeReadoutInDb;
    }
}

void KorvelAudioProcessorEditor::showAboutDialog()
{
    // Texts follow the language in force at the click.
    const bool japanese = korvel::language::usesJapaneseTexts (korvel::language::preferredLanguage());
    // The texts are chosen at each click, so a language change shows at the next opening.
    const auto about = korvel::language::aboutText (japanese);

    if (updateAvailable.load())
        showUpdateAlert (about, japanese);
    else
        showAboutWindow (about);
}

void KorvelAudioProcessorEditor::showAboutWindow (const korvel::language::AboutText& about)
{
    // Any earlier About window is destroyed when the new one replaces it. The button returns 1.
    aboutWindow = std::make_unique<juce::AlertWindow> (about.title, about.message, juce::MessageBoxIconType::NoIcon, nullptr);
    aboutWindow->addButton ("  OK  ", 1);

    // The window may be gone (with the editor) by the time the callback runs.
    juce::Component::SafePointer<juce::AlertWindow> window (aboutWindow.get());
    // The window takes keyboard focus and is not deleted on dismissal, because aboutWindow owns
    // it; the callback only leaves modal state and hides it.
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
    // Yes returns 1 and No returns 2.
    updateAlertWindow = std::make_unique<juce::AlertWindow> (text.title, text.message, juce::MessageBoxIconType::WarningIcon, nullptr);
    updateAlertWindow->addButton (text.yes, 1);
    updateAlertWindow->addButton (text.no, 2);

    // A closed editor takes its windows with it; its answer then opens nothing.
    juce::Component::SafePointer<KorvelAudioProcessorEditor> editor (this);
    juce::Component::SafePointer<juce::AlertWindow> window (updateAlertWindow.get());
    updateAlertWindow->enterModalState (true, juce::ModalCallbackFunction::create ([editor, window, about] (int result)
                                        {
                                            auto* w = window.getComponent();
                                            // With either the window or the editor gone, nothing
                                            // further happens.
                                            if (w == nullptr || editor == nullptr)
                                                return;

                                            w->exitModalState (result);
                                            w->setVisible (false);

                                            // Only Yes opens the website; any other result, No or
                                            // a dismissal, falls back to the About window with the
                                            // texts captured at the click.
                                            if (result == 1)
                                                juce::URL (korvel::update::websiteAddress()).launchInDefaultBrowser();
                                            else
                                                editor->showAboutWindow (about);
                                        }),
                                        false);
    updateAlertWindow->grabKeyboardFocus();
}
