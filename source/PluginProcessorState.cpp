// The saved state: the parameter values as attributes of one XML element inside the
// framework's binary XML container. Hosts keep these bytes in their projects, so the layout
// and the reading rules are fixed.

#include "Parameters.h"
#include "PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr const char* stateTag = "MYPLUGINSETTINGS";

    juce::Identifier attributeFor (const juce::RangedAudioParameter& p) { return p.getParameterID(); }

    // The state element inside a state block: magic number, then n, then at most n bytes of
    // UTF-8 text, which also ends at a zero byte. This follows the framework's own container
    // reader, with three changes that keep a damaged or hostile project file from hurting the
    // host: text which is not valid UTF-8 is refused (the framework's decoder reads past the end
    // of the data on such bytes); so is a document type declaration (the framework's parser can
    // spend minutes expanding the entities it declares; saved states never carry one); and only
    // the outer element is parsed, as its attributes are the whole state (the parser recurses
    // once per level of nested elements, and a crafted block can nest deep enough to overflow
    // the stack).
    std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magic = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
            return nullptr;

        const auto declared = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        if (declared <= 0)
            return nullptr;

        const char* text = static_cast<const char*> (data) + 8;
        const int available = juce::jmin (declared, sizeInBytes - 8);
        const int length = (int) (std::find (text, text + available, '\0') - text);

        if (length == 0 || ! juce::CharPointer_UTF8::isValidString (text, length))
            return nullptr;

        const juce::String xml (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + length));
        if (xml.contains ("<!DOCTYPE"))
            return nullptr;

        auto element = juce::XmlDocument (xml).getDocumentElement (true);

        // Compared without regard to case, as older writers differed; not through hasTagName,
        // which asserts on any difference of case.
        if (element == nullptr || ! element->getTagName().equalsIgnoreCase (stateTag))
            return nullptr;

        return element;
    }
}

bool KorvelAudioProcessor::isStateBlock (const void* data, int sizeInBytes)
{
    return parseStateBlock (data, sizeInBytes) != nullptr;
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
    const auto xml = parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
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
