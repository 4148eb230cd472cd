#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

namespace korvel::editor
{
    // A control's parameter, which the editor finds by ID once when it is built, and what the host
    // hears when the user moves that control: notified sets inside a change gesture. Values the
    // editor's timer puts into a control are never sent through here, so automation does not echo.
    template <typename Parameter>
    class ParameterBinding
    {
    public:
        using Value = decltype (std::declval<const Parameter&>().get());

        explicit ParameterBinding (Parameter& p) noexcept : parameter (&p) {}

        void beginGesture() const { parameter->beginChangeGesture(); }
        void endGesture() const { parameter->endChangeGesture(); }

        // Sets the parameter and tells the host, unless the parameter already holds the value.
        void set (Value) const;

        // A change made in one step, such as a click: begin, set, end. The gesture is sent even
        // when the value is not.
        void setAsOneGesture (Value value) const
        {
            beginGesture();
            set (value);
            endGesture();
        }

    private:
        Parameter* parameter;
    };

    using KnobBinding = ParameterBinding<juce::AudioParameterFloat>;
    using SwitchBinding = ParameterBinding<juce::AudioParameterBool>;

    template <> void KnobBinding::set (float) const;
    template <> void SwitchBinding::set (bool) const;
}
