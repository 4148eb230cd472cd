// The saved state: the eleven parameter values as attributes of one XML element inside the
// framework's binary XML container. Hosts keep these bytes in their projects, so the layout
// and the reading rules are fixed.

#include "Parameters.h"
#include "PluginProcessor.h"

#include <cmath>

namespace
{
    constexpr const char* stateTag = "MYPLUGINSETTINGS";

    juce::Identifier attributeFor (const juce::RangedAudioParameter& p) { return p.getParameterID(); }
}

void KorvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement xml (stateTag);

    for (auto* p : getParameters())
    {
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
            xml.setAttribute (attributeFor (*toggle), toggle->get() ? "1" : "0");
        else if (auto* knob = dynamic_cast<juce::AudioParameterFloat*> (p))
            xml.setAttribute (attributeFor (*knob), (double) knob->get());
    }

    destData.reset();
    copyXmlToBinary (xml, destData);
}

void KorvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // Compared without regard to case, as older writers differed; not through hasTagName,
    // which asserts on any difference of case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTag))
        return;

    for (auto* p : getParameters())
    {
        if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (p))
        {
            const double current = toggle->get() ? 1.0 : 0.0;
            const bool on = xml->getDoubleAttribute (attributeFor (*toggle), current) != 0.0;

            if (on != toggle->get())
                toggle->setValueNotifyingHost (on ? 1.0f : 0.0f);
        }
        else if (auto* knob = dynamic_cast<juce::AudioParameterFloat*> (p))
        {
            const float stored = (float) xml->getDoubleAttribute (attributeFor (*knob), (double) knob->get());

            // A stored "nan" carries no value to apply; an infinity clamps to the nearer end.
            if (std::isnan (stored) || korvel::params::approximatelyEqual (knob->get(), stored))
                continue;

            knob->setValueNotifyingHost (knob->convertTo0to1 (stored));
        }
    }
}
