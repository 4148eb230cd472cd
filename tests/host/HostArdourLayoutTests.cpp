// Ardour 7 with strict I/O on a mono track, replayed call for call through the VST3 interfaces:
// it asks for a stereo input and a mono output, ignores the answer, and then passes two input
// channels (the track, then silence) and two output channels, using only the first.

#include "Vst3Host.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace korvel::host;
namespace Vst = Steinberg::Vst;

namespace
{
    // The Ardour-like run uses this rate and block size, and so does the mono reference, so both
    // cut the signal at the same block boundaries.
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    // The signal is deterministic because the Random is seeded with 11. It is a 70 Hz tone with an
    // envelope that restarts every 0.25 s (exp(-20 · t mod 0.25)), plus a steady 523 Hz tone and
    // low-level noise, so the peak can reach about 1.2.
    juce::AudioBuffer<float> monoProgramme (int frames)
    {
        juce::AudioBuffer<float> b (1, frames);
        juce::Random random (11);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            const double beat = std::exp (-std::fmod (t, 0.25) * 20.0);
            b.setSample (0, i, (float) (0.9 * beat * std::sin (6.283185307179586 * 70.0 * t)
                                        + 0.2 * std::sin (6.283185307179586 * 523.0 * t) + 0.1 * (random.nextFloat() - 0.5)));
        }
        return b;
    }

    // Each id is looked up and set in the order listed, and a later duplicate overrides an earlier
    // one. An empty list leaves every parameter at its default.
    void setAll (juce::AudioPluginInstance& plugin, const std::vector<std::pair<const char*, float>>& settings)
    {
        for (const auto& [id, value] : settings)
            findParameter (plugin, id)->setValueNotifyingHost (value);
    }

    // The reference: the same signal through the mono layout, as a host that asks for it gets.
    juce::AudioBuffer<float> throughMonoLayout (const juce::AudioBuffer<float>& input,
                                                const std::vector<std::pair<const char*, float>>& settings)
    {
        // EXPECT is used instead of ASSERT because this function returns a buffer. If loading or
        // preparing fails, the input comes back unprocessed, and the exact comparison in the test
        // then fails.
        auto plugin = load (rate, block);
        EXPECT_TRUE (plugin != nullptr && prepare (*plugin, 1, rate, block));
        auto out = input;
        if (plugin != nullptr)
        {
            setAll (*plugin, settings);
            processInBlocks (*plugin, out, { block });
        }
        return out;
    }

    // Reaches the raw VST3 interfaces behind the JUCE instance. The component pointer is borrowed
    // and never released. The processor comes from queryInterface, which adds a reference, so the
    // destructor releases it.
    struct ArdourLikeHost
    {
        explicit ArdourLikeHost (juce::AudioPluginInstance& p)
        {
            struct Visitor : juce::ExtensionsVisitor
            {
                void visitVST3Client (const VST3Client& client) override { found = client.getIComponentPtr(); }
                Vst::IComponent* found = nullptr;
            } visitor;
            p.getExtensions (visitor);
            component = visitor.found;
            // If the instance is not a VST3 client, both pointers stay null, and the tests assert
            // on processor before using either.
            if (component != nullptr)
                component->queryInterface (Vst::IAudioProcessor::iid, (void**) &processor);
        }

        ~ArdourLikeHost()
        {
            if (processor != nullptr)
                processor->release();
        }

        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
    };
}

TEST (Vst3Host, ArdourMonoTrackWithStrictIoGetsTheMonoPath)
{
    // 190 × 512 = 97280 frames, or about 2.03 s at 48 kHz. Because the count is a whole number of
    // blocks, the per-block copy at the loop below never reads past the end of the input.
    const int frames = block * 190;   // whole blocks, about two seconds
    const auto input = monoProgramme (frames);

    // Row 0 is empty, so it checks the default settings. The other rows switch on maximize
    // together with the release, soft clip, safe mode, channel link, monitor and output controls.
    const std::vector<std::vector<std::pair<const char*, float>>> settingsTable {
        {},
        { { "dbMaximize", 0.8f }, { "dbRelease", 0.2f }, { "dbSoftclip", 0.4f } },
        { { "dbMaximize", 1.0f }, { "dbSafe_mode", 1.0f }, { "dbCH_link", 0.0f }, { "dbInput", 0.9f } },
        { { "dbMaximize", 0.6f }, { "dbMonitor", 1.0f }, { "dbSoftknee", 0.9f }, { "dbOutput", 0.5f } },
    };

    for (size_t row = 0; row < settingsTable.size(); ++row)
    {
        SCOPED_TRACE ("settings row " + std::to_string (row));
        const auto& settings = settingsTable[row];
        const auto expected = throughMonoLayout (input, settings);

        auto plugin = load (rate, block);
        ASSERT_NE (plugin, nullptr);
        // The instance is prepared as stereo and its settings are applied. Its resources are then
        // released, so the VST3 bus and setup calls below drive it from an inactive state.
        ASSERT_TRUE (prepare (*plugin, 2, rate, block));
        setAll (*plugin, settings);
        plugin->releaseResources();

        ArdourLikeHost host (*plugin);
        ASSERT_NE (host.processor, nullptr);

        // The request is refused and the plug-in stays stereo, so that the two channels the host
        // passes each way still match its buses.
        Vst::SpeakerArrangement in = Vst::SpeakerArr::kStereo, out = Vst::SpeakerArr::kMono;
        EXPECT_EQ (host.processor->setBusArrangements (&in, 1, &out, 1), Steinberg::kResultFalse);
        Vst::SpeakerArrangement now = 0;
        ASSERT_EQ (host.processor->getBusArrangement (Vst::kOutput, 0, now), Steinberg::kResultTrue);
        EXPECT_EQ (now, Vst::SpeakerArr::kStereo);
        ASSERT_EQ (host.processor->getBusArrangement (Vst::kInput, 0, now), Steinberg::kResultTrue);
        EXPECT_EQ (now, Vst::SpeakerArr::kStereo);

        // The field order is process mode, sample size, maximum samples per block, then sample
        // rate.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, block, rate };
        ASSERT_EQ (host.processor->setupProcessing (setup), Steinberg::kResultTrue);
        ASSERT_EQ (host.component->setActive (true), Steinberg::kResultTrue);
        host.processor->setProcessing (true);

        // These buffers are reused every block. The silence buffer stands in for the second input
        // channel that the host fills with nothing.
        std::vector<float> silence (block, 0.0f), outL (block), outR (block);
        juce::AudioBuffer<float> got (1, frames);
        for (int pos = 0; pos < frames; pos += block)
        {
            // The track is copied per block because the VST3 channel pointers are non-const, while
            // the input buffer must stay untouched for the reference.
            std::vector<float> track (input.getReadPointer (0) + pos, input.getReadPointer (0) + pos + block);
            float* ins[] = { track.data(), silence.data() };
            float* outs[] = { outL.data(), outR.data() };
            Vst::AudioBusBuffers inBus {}, outBus {};
            inBus.numChannels = 2;
            inBus.channelBuffers32 = ins;
            outBus.numChannels = 2;
            outBus.channelBuffers32 = outs;

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = block;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            ASSERT_EQ (host.processor->process (data), Steinberg::kResultTrue);
            // Only the left output is kept, just as the host uses only the first output channel.
            // The right output is overwritten each block and ignored.
            std::copy (outL.begin(), outL.end(), got.getWritePointer (0) + pos);
        }

        host.processor->setProcessing (false);
        host.component->setActive (false);

        // Requiring a non-silent output rules out the case where both paths output silence, which
        // would make the exact comparison below pass trivially.
        EXPECT_GT (got.getMagnitude (0, 0, frames), 0.1f) << "not silent";
        // Bit-for-bit equality is required: the stereo path fed with a silent second channel must
        // give the same first channel as the mono layout.
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (got.getSample (0, i), expected.getSample (0, i)) << "frame " << i;
    }
}

// What other hosts are offered stays as it was: stereo and mono pairs, answered yes.
TEST (Vst3Host, AnswersTheTwoLayoutsItSupportsThroughTheVst3Interface)
{
    auto plugin = load (rate, block);
    ASSERT_NE (plugin, nullptr);
    plugin->releaseResources();
    ArdourLikeHost host (*plugin);
    ASSERT_NE (host.processor, nullptr);

    // "after" is the output arrangement read back after the request. Since a refused request keeps
    // the previous arrangement, the rows depend on their order: mono becomes mono, then stereo,
    // then mono→stereo is refused and stays stereo, and 5.1 is refused and stays stereo.
    struct Case { Vst::SpeakerArrangement in, out; Steinberg::tresult answer; Vst::SpeakerArrangement after; };
    const Case cases[] = {
        { Vst::SpeakerArr::kMono,   Vst::SpeakerArr::kMono,   Steinberg::kResultTrue,  Vst::SpeakerArr::kMono },
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, Steinberg::kResultTrue,  Vst::SpeakerArr::kStereo },
        { Vst::SpeakerArr::kMono,   Vst::SpeakerArr::kStereo, Steinberg::kResultFalse, Vst::SpeakerArr::kStereo },
        { Vst::SpeakerArr::k51,     Vst::SpeakerArr::k51,     Steinberg::kResultFalse, Vst::SpeakerArr::kStereo },
    };
    for (const auto& c : cases)
    {
        auto in = c.in, out = c.out;
        EXPECT_EQ (host.processor->setBusArrangements (&in, 1, &out, 1), c.answer) << c.in << " -> " << c.out;
        Vst::SpeakerArrangement now = 0;
        host.processor->getBusArrangement (Vst::kOutput, 0, now);
        EXPECT_EQ (now, c.after) << c.in << " -> " << c.out;
    }
}
