/*
 * Checks that the plug-in's state survives JUCE's VST3 host: one test saves a changed instance's
 * state and restores it into a fresh one, the other restores a component block built by hand. The
 * two helpers unwrap and wrap the host's XML envelope around the component's raw bytes, so the
 * tests can inspect or forge the plug-in's own part.
 */
#include "Vst3Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace korvel::host;

namespace
{
    // JUCE's host keeps a VST3 plug-in's state as XML with the component's own bytes in base64.
    juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
    {
        // Stays empty when the data is not the host's XML or has no IComponent child; the size
        // check in the first test then fails.
        juce::MemoryBlock component;
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* child = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());
        return component;
    }

    juce::MemoryBlock hostStateWith (const juce::MemoryBlock& component)
    {
        juce::XmlElement xml ("VST3PluginState");
        xml.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
        juce::MemoryBlock state;
        // copyXmlToBinary adds JUCE's binary header, the form componentStateOf reads back with
        // getXmlFromBinary.
        juce::AudioProcessor::copyXmlToBinary (xml, state);
        return state;
    }
}

TEST (Vst3Host, StateSavedThroughTheHostRestoresIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    const std::pair<const char*, float> changes[] = {
        { "dbEnable", 0.0f }, { "dbChannel_mode", 1.0f }, { "dbSafe_mode", 1.0f }, { "dbMonitor", 1.0f },
        { "dbMaximize", 0.321f }, { "dbRelease", 0.9f }, { "dbSoftknee", 0.05f }, { "dbCH_link", 0.0f },
        { "dbSoftclip", 0.777f }, { "dbInput", 0.5f }, { "dbOutput", 0.25f },
    };
    for (auto [id, value] : changes)
        findParameter (*first, id)->setValueNotifyingHost (value);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    // Our block comes first in the component state; the wrapper appends its own section.
    const auto component = componentStateOf (saved);
    // The text starts after an 8-byte header of magic and length, so more than 9 bytes leaves at
    // least one character of text and its terminator.
    ASSERT_GT (component.getSize(), 9u);
    EXPECT_EQ (std::memcmp (component.getData(), "VC2!", 4), 0);
    const juce::String text (juce::CharPointer_UTF8 ((const char*) component.getData() + 8), component.getSize() - 8);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <MYPLUGINSETTINGS dbEnable=\"0\""));
    const std::string bytes ((const char*) component.getData(), component.getSize());
    // The wrapper's section is looked for only past the header, the text and its zero byte: 8 +
    // length + 1 bytes.
    EXPECT_NE (bytes.find ("JUCEPrivateData", 9 + (size_t) text.length()), std::string::npos);

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    // Every changed value must come back within 1e-6; the id labels a failure.
    for (auto [id, value] : changes)
        EXPECT_NEAR (findParameter (*second, id)->getValue(), value, 1e-6) << id;
}

TEST (Vst3Host, RestoresAHandMadeBlock)
{
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> "
                             "<MYPLUGINSETTINGS dbMaximize=\"0.5\" dbMonitor=\"1\" dbRelease=\"0.1234\"/>";
    juce::MemoryBlock block;
    const uint32_t magic = 0x21324356;
    const uint32_t n = (uint32_t) text.size();
    // The layout the first test reads: the magic, the text length without its terminator, then the
    // text with its zero byte (size() + 1).
    block.append (&magic, 4);
    block.append (&n, 4);
    block.append (text.data(), text.size() + 1);
    const auto state = hostStateWith (block);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (findParameter (*plugin, "dbMaximize")->getValue(), 0.5f, 1e-6);
    EXPECT_NEAR (findParameter (*plugin, "dbMonitor")->getValue(), 1.0f, 1e-6);
    // The stored 0.1234 must read back as 0.123, so the restored value is not kept exactly as
    // written.
    EXPECT_NEAR (findParameter (*plugin, "dbRelease")->getValue(), 0.123f, 1e-6);
    // dbEnable is absent from the block and must still read 1 after the restore.
    EXPECT_NEAR (findParameter (*plugin, "dbEnable")->getValue(), 1.0f, 1e-6);
}
