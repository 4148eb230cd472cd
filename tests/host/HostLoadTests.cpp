/*
 * Checks what a DAW learns on scanning and loading the bundle: its name, category and version, its
 * stereo I/O with no MIDI, latency or tail, the order and defaults of its parameters followed by
 * the host bypass, and which bus layouts it accepts. Every test loads a fresh instance through the
 * host helpers.
 */
#include "Vst3Host.h"
#include "Parameters.h"

#include <gtest/gtest.h>

using namespace korvel::host;

TEST (Vst3Host, SeesTheEffectAsADawDoes)
{
    const auto d = describe (bundleUnderTest());
    ASSERT_EQ (d.pluginFormatName, "VST3") << "no plug-in found in " << bundleUnderTest().getFullPathName();
    EXPECT_EQ (d.name, "Korvel");
    EXPECT_EQ (d.category, "Fx|Dynamics");
    // The version project() gives the build, not one the plug-in reports of itself.
    EXPECT_EQ (d.version, KORVEL_VERSION);
    EXPECT_FALSE (d.isInstrument);

    // The channels as a DAW learns them, from the instance's buses: a description read from
    // the bundle's module information (written by newer framework versions) carries none.
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Korvel");
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST (Vst3Host, ListsItsParametersThenTheHostBypass)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // The host appends its own bypass parameter after the plug-in's declared ones, hence count +
    // 1.
    const int count = (int) korvel::params::all.size();
    ASSERT_EQ (params.size(), count + 1);

    for (size_t i = 0; i < korvel::params::all.size(); ++i)
    {
        const auto& decl = korvel::params::all[i];
        // The id is built from a pointer and a length, since the declaration's fields are used
        // only through data() and size().
        const juce::String id (decl.id.data(), decl.id.size());
        SCOPED_TRACE (id);
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[(int) i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), vst3IdFor (id));
        EXPECT_EQ (hosted->getName (100), juce::String (decl.name.data(), decl.name.size()));
        // The tolerance of 0.0006 allows for rounding on the host's round trip of the normalised
        // value.
        EXPECT_NEAR (hosted->getDefaultValue(), decl.defaultValue, 0.0006);
        EXPECT_NEAR (hosted->getValue(), decl.defaultValue, 0.0006);
        EXPECT_TRUE (hosted->isAutomatable());
    }

    EXPECT_EQ (params[count]->getName (100), "Bypass");
    // The host's bypass must be the same object as the last listed parameter, not a separate one.
    EXPECT_EQ (plugin->getBypassParameter(), params[count]);
}

TEST (Vst3Host, AcceptsMonoAndStereoAndRefusesEveryOtherLayout)
{
    using CS = juce::AudioChannelSet;
    struct Case { const char* name; CS in; CS out; bool accepted; };
    const Case cases[] = {
        { "stereo", CS::stereo(), CS::stereo(), true },
        { "mono", CS::mono(), CS::mono(), true },
        { "mono in, stereo out", CS::mono(), CS::stereo(), false },
        { "stereo in, mono out", CS::stereo(), CS::mono(), false },
        { "5.1", CS::create5point1(), CS::create5point1(), false },
        { "LCR", CS::createLCR(), CS::createLCR(), false },
    };

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // A refused layout's effect on the current layout is not checked. Only accepted layouts
        // are read back, and they must match exactly.
        const bool accepted = plugin->setBusesLayout (layout);
        EXPECT_EQ (accepted, c.accepted) << c.name;
        if (accepted)
        {
            EXPECT_EQ (plugin->getBusesLayout(), layout) << c.name;
        }
    }
}
