#include "editor/ParameterBinding.h"

#include "Parameters.h"

namespace korvel::editor
{
    // A knob's value within one unit of rounding of the parameter's is no change.
    template <>
    void KnobBinding::set (float value) const
    {
        if (! params::approximatelyEqual (parameter->get(), value))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // A switch sends its state only when the parameter reads otherwise (on from one half up).
    template <>
    void SwitchBinding::set (bool on) const
    {
        *parameter = on;
    }
}
