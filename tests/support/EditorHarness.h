#pragma once

#include "PluginEditor.h"
#include "skin/FaceLayout.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

// An editor opened on a prepared processor the way a host opens it, with a hand on its timer and
// its mouse. Ticks are run by hand instead of by the message loop, so every test decides exactly
// when the face follows the parameters and how many paints the meters see.
namespace korvel::testing
{
    class EditorHarness
    {
    public:
        EditorHarness() { open(); }

        ~EditorHarness() { close(); }

        KorvelAudioProcessor& processor() { return *host.processor; }

        // What the host does when the window closes.
        void close()
        {
            if (editor != nullptr)
            {
                processor().editorBeingDeleted (editor.get());
                editor.reset();
            }
        }

        void reopen()
        {
            close();
            open();
        }

        // Visible as in a host's window, but not on screen: the timer repaints nothing by itself.
        void open()
        {
            editor.reset (dynamic_cast<KorvelAudioProcessorEditor*> (processor().createEditorIfNeeded()));
            editor->setVisible (true);
        }

        // One 50 ms timer tick.
        void tick() { editor->timerCallback(); }

        // One paint of the whole window, children included, at a drawing scale (physical pixels
        // per face pixel, as on a scaled display).
        juce::Image snapshot (float scale = 1.0f) { return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale); }

        // Sets a parameter the way host automation does: the value changes, nobody is told.
        void automate (int index, float normalised) { host.param (index).setValue (normalised); }

        // The topmost control under a point of the face, as a click there would find it.
        juce::Component& componentAt (juce::Point<int> facePoint)
        {
            auto* c = editor->getComponentAt (facePoint);
            EXPECT_NE (c, nullptr);
            EXPECT_NE (c, editor.get()) << "no control at " << facePoint.toString();
            return c != nullptr ? *c : *editor;
        }

        juce::Component& componentAt (const layout::Box& b) { return componentAt (juce::Point<int> { b.x + b.w / 2, b.y + b.h / 2 }); }

        // Mouse events as the framework delivers them to a control, positions in its own pixels.
        static juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt,
                                            juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                            int clicks = 1, bool dragged = false)
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY, &c, &c, now, downAt, now, clicks, dragged };
        }

        static juce::Point<float> centreOf (juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

        // A press and release in the middle of a control.
        static void click (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
        {
            const auto p = centreOf (c);
            c.mouseDown (mouseEvent (c, p, p, mods));
            c.mouseUp (mouseEvent (c, p, p, juce::ModifierKeys()));
        }

        ProcessorHarness host;
        std::unique_ptr<KorvelAudioProcessorEditor> editor;
    };

    // What the host hears from the editor: gestures and notified values, in order.
    class HostMessages : public juce::AudioProcessorListener
    {
    public:
        explicit HostMessages (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~HostMessages() override { processor.removeListener (this); }

        struct Message
        {
            enum Kind { begin, set, end } kind;
            int index;
            float value;
        };

        std::vector<Message> messages;

        // e.g. "begin 5, set 5 0.505, end 5"; values are steps of 0.001, so three decimals show them.
        std::string text() const
        {
            juce::StringArray parts;
            for (const auto& m : messages)
                parts.add (m.kind == Message::begin ? "begin " + juce::String (m.index)
                         : m.kind == Message::end   ? "end " + juce::String (m.index)
                                                    : "set " + juce::String (m.index) + " " + juce::String (m.value, 3));
            return parts.joinIntoString (", ").toStdString();
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            messages.push_back ({ Message::set, index, value });
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            messages.push_back ({ Message::begin, index, 0.0f });
        }

        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            messages.push_back ({ Message::end, index, 0.0f });
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    private:
        juce::AudioProcessor& processor;
    };
}
