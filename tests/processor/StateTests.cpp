/*
 * Tests how the processor saves and loads its state. getStateInformation writes a block of four
 * magic bytes, a four-byte size field, the XML text and a closing zero byte, and
 * setStateInformation reads such a block back. The helpers build these blocks by hand, take them
 * apart, and count the listener notifications a load sends. The tests check the exact default
 * bytes, that changed values are written in full, that loading a block sends no needless
 * notifications, a round trip into a fresh instance, and a table of partial or broken blocks.
 */
#include "Parameters.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace
{
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

    const std::string defaultXml = declaration
        + "<MYPLUGINSETTINGS dbEnable=\"1\" dbChannel_mode=\"0\" dbSafe_mode=\"0\" dbMonitor=\"0\""
          " dbMaximize=\"0.0\" dbRelease=\"0.5\" dbSoftknee=\"0.2000000029802322\" dbCH_link=\"0.699999988079071\""
          " dbSoftclip=\"0.1000000014901161\" dbInput=\"1.0\" dbOutput=\"0.9950000047683716\"/>";

    // A state block as the framework's container lays it out: magic, size field, text, zero.
    juce::MemoryBlock blockWith (const std::string& text, std::optional<int32_t> sizeField = {})
    {
        // The size field defaults to the text length but can be overridden so the table can give a
        // size that disagrees with the text. The closing zero byte is not counted in it, so a
        // block is always the text length plus 9 bytes.
        juce::MemoryBlock b;
        const uint32_t magic = 0x21324356;
        const int32_t n = sizeField.value_or ((int32_t) text.size());
        b.append (&magic, 4);
        b.append (&n, 4);
        b.append (text.data(), text.size());
        b.append ("", 1);
        return b;
    }

    std::string stateXml (const std::string& attributes, const std::string& tag = "MYPLUGINSETTINGS")
    {
        return declaration + "<" + tag + " " + attributes + "/>";
    }

    std::string repeated (const std::string& s, int times)
    {
        std::string r;
        for (int i = 0; i < times; ++i)
            r += s;
        return r;
    }

    // Skips the 8 header bytes and drops the closing zero byte, hence size - 9; it expects a block
    // of at least nine bytes.
    std::string textOf (const juce::MemoryBlock& b) { return std::string ((const char*) b.getData() + 8, b.getSize() - 9); }

    uint32_t sizeFieldOf (const juce::MemoryBlock& b)
    {
        uint32_t n;
        // memcpy reads the field without needing aligned memory, in host byte order, which is the
        // order blockWith writes it in.
        std::memcpy (&n, (const char*) b.getData() + 4, 4);
        return n;
    }

    // Counts every notified parameter change.
    struct ChangeCounter : juce::AudioProcessorListener
    {
        // setValueNotifyingHost and any load that changes a value arrive here, so this counts the
        // host notifications a call sends.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
    };

    // Every parameter's value as the sound uses it: switches as on or off.
    std::vector<float> valuesOf (KorvelAudioProcessor& p)
    {
        std::vector<float> v;
        // Switches are mapped to exactly 0 or 1 rather than their raw value. Every parameter that
        // is not a switch must be an AudioParameterFloat, because the other branch dereferences
        // the cast without a check.
        for (auto* param : p.getParameters())
            if (auto* toggle = dynamic_cast<juce::AudioParameterBool*> (param))
                v.push_back (toggle->get() ? 1.0f : 0.0f);
            else
                v.push_back (dynamic_cast<juce::AudioParameterFloat*> (param)->get());
        return v;
    }
}

TEST (SavedState, DefaultBlockIsExactlyTheExpectedBytes)
{
    KorvelAudioProcessor p;
    // The block starts with 34 stray bytes. The exact size asserted below shows that
    // getStateInformation replaces the contents rather than appending to them.
    juce::MemoryBlock block ("leftover bytes that must disappear", 34);
    p.getStateInformation (block);

    // This is ASSERT rather than EXPECT so that the byte reads below never run on a block of the
    // wrong length.
    ASSERT_EQ (block.getSize(), defaultXml.size() + 9);
    EXPECT_EQ (std::memcmp (block.getData(), "VC2!", 4), 0);
    EXPECT_EQ (sizeFieldOf (block), defaultXml.size());
    EXPECT_EQ (textOf (block), defaultXml);
    EXPECT_EQ (((const char*) block.getData())[block.getSize() - 1], 0);
}

TEST (SavedState, ChangedValuesAreWrittenInFull)
{
    KorvelAudioProcessor p;
    // These are normalised values. The expected text shows each float written as its full double
    // expansion, for example 0.123f becomes 0.1230000033974648. Channel mode, monitor and output
    // are left untouched and keep their defaults.
    p.enableParam->setValueNotifyingHost (0.0f);
    p.safeModeParam->setValueNotifyingHost (1.0f);
    p.maximizeParam->setValueNotifyingHost (0.5f);
    p.releaseParam->setValueNotifyingHost (1.0f);
    p.softkneeParam->setValueNotifyingHost (0.123f);
    p.chLinkParam->setValueNotifyingHost (0.0f);
    p.softclipParam->setValueNotifyingHost (0.007f);
    p.inputParam->setValueNotifyingHost (0.05f);

    juce::MemoryBlock block;
    p.getStateInformation (block);
    const std::string expected = stateXml (
        "dbEnable=\"0\" dbChannel_mode=\"0\" dbSafe_mode=\"1\" dbMonitor=\"0\" dbMaximize=\"0.5\" dbRelease=\"1.0\""
        " dbSoftknee=\"0.1230000033974648\" dbCH_link=\"0.0\" dbSoftclip=\"0.007000000216066837\""
        " dbInput=\"0.05000000074505806\" dbOutput=\"0.9950000047683716\"");
    EXPECT_EQ (textOf (block), expected);
    EXPECT_EQ (sizeFieldOf (block), expected.size());
}

TEST (SavedState, LoadingTheSavedBlockChangesAndNotifiesNothing)
{
    KorvelAudioProcessor p;
    // Values away from the defaults, one of them a switch, so the load below has something it
    // could wrongly change.
    p.maximizeParam->setValueNotifyingHost (0.777f);
    p.softclipParam->setValueNotifyingHost (0.333f);
    p.monitorParam->setValueNotifyingHost (1.0f);
    juce::MemoryBlock block;
    p.getStateInformation (block);

    ChangeCounter counter;
    p.addListener (&counter);
    const auto before = valuesOf (p);
    // The block holds the values the instance already has, so a load that notifies only on real
    // changes leaves the counter at 0.
    p.setStateInformation (block.getData(), (int) block.getSize());
    p.removeListener (&counter);

    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (valuesOf (p), before);
}

TEST (SavedState, RoundTripIntoAFreshInstance)
{
    KorvelAudioProcessor a;
    int i = 0;
    for (auto* param : a.getParameters())
        param->setValueNotifyingHost ((float) (++i % 3) * 0.417f);
    juce::MemoryBlock block;
    a.getStateInformation (block);

    KorvelAudioProcessor b;
    b.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (valuesOf (b), valuesOf (a));
}

// What partial, odd and broken blocks do. Each case starts from a fresh instance.
TEST (SavedState, TolerantReaderTable)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        // Only the parameters listed here are checked. Each value is compared against getValue,
        // the normalised value.
        std::vector<std::pair<int, float>> expected;   // parameter index, value after loading
        // Counts only the parameters whose value really moved away from the defaults. For example,
        // "only maximize" lists four parameters but expects 1 change, because the other three stay
        // at their defaults.
        int changes;                                   // notified parameter changes
    };

    using namespace korvel::params;
    // Sets two parameters, so the size-field cases show whether the whole text, part of it or none
    // of it was read.
    const std::string validText = stateXml ("dbMaximize=\"0.5\" dbMonitor=\"1\"");
    const std::string garbage (40, 'x');

    // Nested entities: the framework's parser spends minutes on these few bytes.
    const std::string entityBomb = "<!DOCTYPE x [<!ENTITY a \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                                   "<!ENTITY b \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY c \"xxxxxxxxxx\">]>";

    // The table's expectations have a pattern. Switch text counts as on when it is any non-zero
    // number (2, -1 and nan all give 1), and "true" gives off. Knobs snap to the 0.001 grid
    // (0.1234 loads as 0.123) and clamp into 0 to 1. Knob nan keeps the default, so only maximize
    // counts as a change. A size field larger than the text still loads both values, while zero,
    // negative or cutting sizes load nothing.
    Case cases[] = {
        { "lower-case tag", blockWith (stateXml ("dbMaximize=\"0.5\"", "myPluginSettings")), { { maximize, 0.5f } }, 1 },
        { "only maximize", blockWith (stateXml ("dbMaximize=\"0.5\"")),
          { { maximize, 0.5f }, { enable, 1.0f }, { release, 0.5f }, { output, 0.995f } }, 1 },
        { "names in capitals", blockWith (stateXml ("DBMAXIMIZE=\"0.5\" dbmonitor=\"1\"")), { { maximize, 0.0f }, { monitor, 0.0f } }, 0 },
        { "switch true", blockWith (stateXml ("dbEnable=\"true\"")), { { enable, 0.0f } }, 1 },
        { "switch 2", blockWith (stateXml ("dbMonitor=\"2\"")), { { monitor, 1.0f } }, 1 },
        { "switch -1", blockWith (stateXml ("dbMonitor=\"-1\"")), { { monitor, 1.0f } }, 1 },
        { "switch 0.0", blockWith (stateXml ("dbEnable=\"0.0\"")), { { enable, 0.0f } }, 1 },
        { "switch nan", blockWith (stateXml ("dbSafe_mode=\"nan\"")), { { safeMode, 1.0f } }, 1 },
        { "knob 0.1234", blockWith (stateXml ("dbRelease=\"0.1234\"")), { { release, 0.123f } }, 1 },
        { "knob 5", blockWith (stateXml ("dbRelease=\"5\"")), { { release, 1.0f } }, 1 },
        { "knob -1", blockWith (stateXml ("dbRelease=\"-1\"")), { { release, 0.0f } }, 1 },
        { "knob abc", blockWith (stateXml ("dbRelease=\"abc\"")), { { release, 0.0f } }, 1 },
        { "knob with blanks", blockWith (stateXml ("dbRelease=\"  0.25\"")), { { release, 0.25f } }, 1 },
        { "knob nan keeps", blockWith (stateXml ("dbRelease=\"nan\" dbMaximize=\"0.2\"")), { { release, 0.5f }, { maximize, 0.2f } }, 1 },
        { "knob inf clamps", blockWith (stateXml ("dbRelease=\"inf\" dbSoftknee=\"-inf\"")), { { release, 1.0f }, { softknee, 0.0f } }, 2 },
        { "size field too large", blockWith (validText, (int) validText.size() + 1000), { { maximize, 0.5f }, { monitor, 1.0f } }, 2 },
        { "size field zero", blockWith (validText, 0), { { maximize, 0.0f }, { monitor, 0.0f } }, 0 },
        { "size field negative", blockWith (validText, -5 - 1000000), { { maximize, 0.0f } }, 0 },
        { "size field cuts the text", blockWith (validText, (int) validText.size() - 3), { { maximize, 0.0f } }, 0 },
        { "zero byte ends the text early", blockWith (declaration + "<MYPLUGINSETTINGS dbMaximize=\"0.5\"/>" + std::string (1, '\0') + "junk"),
          { { maximize, 0.5f } }, 1 },
        { "truncated xml", blockWith (validText.substr (0, validText.size() - 12)), { { maximize, 0.0f } }, 0 },
        { "another plug-in's element", blockWith (stateXml ("dbMaximize=\"0.5\"", "OTHERPLUGIN")), { { maximize, 0.0f } }, 0 },
        { "child elements ignored", blockWith (declaration + "<MYPLUGINSETTINGS dbMaximize=\"0.3\"><CHILD dbRelease=\"0.9\"/>text</MYPLUGINSETTINGS>"),
          { { maximize, 0.3f }, { release, 0.5f } }, 1 },
        { "invalid utf-8", blockWith (declaration.substr (0, 30) + std::string (44, '\xff') + "<MYPLUGINSETTINGS dbMaximize=\"0.5\"/>"),
          { { maximize, 0.0f } }, 0 },
        { "invalid utf-8 at the very end", blockWith (stateXml ("dbMaximize=\"0.5\"") + "\xf4", (int) stateXml ("x").size() + 40),
          { { maximize, 0.0f } }, 0 },
        { "deeply nested elements", blockWith (declaration + "<MYPLUGINSETTINGS dbMaximize=\"0.3\">" + repeated ("<a>", 200000)
                                                + repeated ("</a>", 200000) + "</MYPLUGINSETTINGS>"),
          { { maximize, 0.3f } }, 1 },
        { "document type declaration", blockWith (declaration + "<!DOCTYPE MYPLUGINSETTINGS><MYPLUGINSETTINGS dbMaximize=\"0.5\"/>"),
          { { maximize, 0.0f } }, 0 },
        { "entities that expand without limit", blockWith (declaration + entityBomb + "<MYPLUGINSETTINGS dbMaximize=\"&a;\"/>"),
          { { maximize, 0.0f } }, 0 },
        { "wrong magic", juce::MemoryBlock (garbage.data(), garbage.size()), { { maximize, 0.0f } }, 0 },
        { "eight bytes", juce::MemoryBlock ("VC2!\x08\0\0\0", 8), { { maximize, 0.0f } }, 0 },
        { "empty", juce::MemoryBlock(), { { maximize, 0.0f } }, 0 },
    };

    for (auto& c : cases)
    {
        // Adds the case name to any failure message, since all cases share one test.
        SCOPED_TRACE (c.name);
        // A fresh instance per case makes the defaults the baseline for both the values and the
        // change count.
        KorvelAudioProcessor p;
        ChangeCounter counter;
        p.addListener (&counter);
        p.setStateInformation (c.block.getData(), (int) c.block.getSize());
        p.removeListener (&counter);

        for (auto [index, value] : c.expected)
            EXPECT_FLOAT_EQ (p.getParameters()[index]->getValue(), value) << "parameter " << index;
        EXPECT_EQ (counter.changes, c.changes);
    }
}

TEST (SavedState, LoadingLeavesMetersAndDisplaySettingAlone)
{
    KorvelAudioProcessor p;
    // These members are not parameters. Loading a state must leave them as they are while it still
    // applies the parameter in the block.
    p.maximizeReadoutInDb = true;
    p.grHold = 4.0;
    p.outputHoldDb = -3.0;
    const auto block = blockWith (stateXml ("dbMaximize=\"0.9\""));
    p.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_TRUE (p.maximizeReadoutInDb);
    EXPECT_EQ (p.grHold.load(), 4.0);
    EXPECT_EQ (p.outputHoldDb.load(), -3.0);
    EXPECT_FLOAT_EQ (p.maximizeParam->get(), 0.9f);
}
