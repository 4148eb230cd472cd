// The app's panel held in a test: files dropped on it through its drag-and-drop interface (an X
// drag cannot be scripted reliably), a good song shown, a bad one refused while the song open
// stays. The session on a sound card of the test's own, which runs only at the rates it is
// given: a song's rate is taken where it can be, and resampled for listening where not.

#include "PluginProcessor.h"
#include "Report.h"
#include "StateFile.h"
#include "Session.h"
#include "SongPanel.h"
#include "support/FilesAndPrograms.h"
#include "support/MessagePump.h"
#include "support/Pitch.h"

using namespace korvel;
using namespace korvel::testing;

namespace
{
    struct PanelHarness
    {
        PanelHarness()
        {
            properties = std::make_unique<juce::PropertiesFile> (juce::File (folder / "app.settings"), juce::PropertiesFile::Options());
            panel = std::make_unique<app::SongPanel> (session, commands, *properties, juce::Value (true), [] {});
            commands.registerAllCommandsForTarget (panel.get());
            commands.setFirstCommandTarget (panel.get());
            panel->setSize (960, app::SongPanel::height);
        }

        // Drops the files as a drag from another program would, and waits for the panel to settle.
        void drop (const std::vector<std::string>& paths)
        {
            juce::StringArray files;
            for (const auto& p : paths)
                files.add (p);
            juce::FileDragAndDropTarget& target = *panel;
            ASSERT_TRUE (target.isInterestedInFileDrag (files));
            target.filesDropped (files, 10, 10);
            waitIdle();
        }

        // The panel's child titled so, as a screen reader finds it.
        template <typename Part>
        Part& part (const juce::String& title)
        {
            for (auto* child : panel->getChildren())
                if (auto* p = dynamic_cast<Part*> (child); p != nullptr && child->getTitle() == title)
                    return *p;
            throw std::runtime_error ("no " + title.toStdString() + " on the panel");
        }

        // Picks the entry of a box by its text, as a click in its list does.
        void choose (const juce::String& box, const juce::String& entry)
        {
            auto& combo = part<juce::ComboBox> (box);
            for (int i = 0; i < combo.getNumItems(); ++i)
                if (combo.getItemText (i) == entry)
                    return combo.setSelectedItemIndex (i, juce::sendNotificationSync);
            FAIL() << box << " has no " << entry;
        }

        void waitIdle()
        {
            EXPECT_TRUE (pumpUntil ([this] { return session.work() == app::Session::Work::none; }, 600000));
            pump (100);
        }

        juce::String shown (int row, int column) const
        {
            const auto lines = juce::StringArray::fromLines (panel->figuresText());
            return juce::StringArray::fromTokens (lines[row], "\t", {})[column];
        }

        ScratchFolder folder;
        KorvelAudioProcessor processor;
        juce::AudioProcessorPlayer livePlayer;
        juce::AudioDeviceManager devices;
        app::Session session { processor, livePlayer, devices };
        juce::ApplicationCommandManager commands;
        std::unique_ptr<juce::PropertiesFile> properties;
        std::unique_ptr<app::SongPanel> panel;
    };
}

// A song dropped opens and its figures show; a bad file dropped after it is refused with its
// reason, and the song that was open stays open with its figures.
TEST (AppPanel, DroppedFilesOpenAndABadOneKeepsTheSong)
{
    PanelHarness h;
    const auto song = h.folder / "song.wav";
    writeAudio (song, sine (2, 1.0, 0.25), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const auto opened = app::openSong (song);
    ASSERT_NE (opened.song, nullptr);

    h.drop ({ song, h.folder / "ignored.wav" });
    ASSERT_NE (h.session.song(), nullptr) << h.session.news();
    EXPECT_EQ (h.session.song()->path, song);
    EXPECT_FALSE (h.session.liveInput()) << "an opened song is what plays";
    EXPECT_EQ (h.shown (0, 1), juce::String (render::figure (opened.song->figures.integratedLufs)));
    EXPECT_EQ (h.shown (2, 1), juce::String (render::figure (opened.song->figures.truePeakDb)));

    std::ofstream (h.folder / "notes.wav") << "words, not samples";
    h.drop ({ h.folder / "notes.wav" });
    EXPECT_TRUE (h.session.newsIsError());
    EXPECT_TRUE (h.session.news().startsWith ("notes.wav: unsupported or damaged audio file")) << h.session.news();
    ASSERT_NE (h.session.song(), nullptr);
    EXPECT_EQ (h.session.song()->path, song);
    EXPECT_EQ (h.shown (0, 1), juce::String (render::figure (opened.song->figures.integratedLufs)));
}

namespace
{
    // A sound card that runs at the rates it is given; the test plays its blocks.
    class HarnessDevice : public juce::AudioIODevice
    {
    public:
        static constexpr int block = 512;

        explicit HarnessDevice (juce::Array<double> r) : juce::AudioIODevice ("harness", "Harness"), rates (std::move (r)) {}
        ~HarnessDevice() override { close(); }

        juce::StringArray getOutputChannelNames() override { return { "left", "right" }; }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return rates; }
        juce::Array<int> getAvailableBufferSizes() override { return { block }; }
        int getDefaultBufferSize() override { return block; }

        juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double sampleRate, int) override
        {
            rate = rates.contains (sampleRate) ? sampleRate : rates.getFirst();
            active = outputs;
            opened = true;
            return {};
        }
        void close() override { stop(); opened = false; }
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback* c) override
        {
            if (c != nullptr)
                c->audioDeviceAboutToStart (this);
            callback = c;
        }
        void stop() override
        {
            if (auto* c = std::exchange (callback, nullptr))
                c->audioDeviceStopped();
        }
        bool isPlaying() override { return callback != nullptr; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return block; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return active; }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

        // The left channel of the next blocks the card plays.
        std::vector<float> play (int blocks)
        {
            std::vector<float> left, right ((size_t) block), played;
            for (int b = 0; b < blocks && callback != nullptr; ++b)
            {
                left.assign ((size_t) block, 0.0f);
                float* outputs[] { left.data(), right.data() };
                callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, block, {});
                played.insert (played.end(), left.begin(), left.end());
            }
            return played;
        }

    private:
        juce::Array<double> rates;
        double rate = 0.0;
        juce::BigInteger active;
        bool opened = false;
        juce::AudioIODeviceCallback* callback = nullptr;
    };

    class HarnessDeviceType : public juce::AudioIODeviceType
    {
    public:
        explicit HarnessDeviceType (juce::Array<double> r) : juce::AudioIODeviceType ("Harness"), rates (std::move (r)) {}

        void scanForDevices() override {}
        juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : juce::StringArray ("harness"); }
        int getDefaultDeviceIndex (bool) const override { return 0; }
        int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override { return device != nullptr && ! asInput ? 0 : -1; }
        bool hasSeparateInputsAndOutputs() const override { return true; }
        juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
        {
            return output == "harness" ? new HarnessDevice (rates) : nullptr;
        }

    private:
        juce::Array<double> rates;
    };
}

// A song at 44.1 kHz on a card that runs at 44.1 kHz too: the card is reopened at the song's rate,
// so what is heard is what is exported. On a card that runs only at 48 kHz: the song plays
// resampled, at its own pitch, and the window says so. A song at the card's rate changes nothing.
TEST (AppPanel, SongRateIsTakenByTheDeviceOrResampled)
{
    constexpr double tone = 1000.0;
    const struct { int songRate; juce::Array<double> deviceRates; double heardAt; bool resampled; } cases[] {
        { 44100, { 48000.0, 44100.0 }, 44100.0, false },
        { 44100, { 48000.0 }, 48000.0, true },
        { 48000, { 48000.0 }, 48000.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.songRate) + " Hz song, " + std::to_string (c.deviceRates.size()) + " device rates");
        ScratchFolder folder;
        const auto song = folder / "song.wav";
        writeAudio (song, sine (2, 1.0, 0.1, tone, c.songRate), SF_FORMAT_WAV | SF_FORMAT_FLOAT);

        juce::AudioDeviceManager devices;
        devices.addAudioDeviceType (std::make_unique<HarnessDeviceType> (c.deviceRates));
        devices.setCurrentAudioDeviceType ("Harness", true);
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "harness";
        setup.sampleRate = c.deviceRates.getFirst();
        setup.bufferSize = HarnessDevice::block;
        setup.useDefaultOutputChannels = true;
        ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());

        KorvelAudioProcessor processor;
        juce::AudioProcessorPlayer livePlayer;
        app::Session session (processor, livePlayer, devices);
        session.open (juce::File (song));
        // The panel polls the session; here the test does.
        ASSERT_TRUE (pumpUntil ([&] { session.poll(); return session.work() == app::Session::Work::none; }, 20000));
        ASSERT_NE (session.song(), nullptr) << session.news();

        auto* device = dynamic_cast<HarnessDevice*> (devices.getCurrentAudioDevice());
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getCurrentSampleRate(), c.heardAt);
        EXPECT_EQ (session.news().contains ("resampled to " + juce::String ((int) c.heardAt) + " Hz, for listening only"), c.resampled) << session.news();
        EXPECT_FALSE (session.newsIsError()) << session.news();

        session.player.play();
        const auto played = device->play (40);
        // Past the processor's and the resampler's delays: the tone at its own pitch.
        const std::vector<float> steady (played.begin() + 8 * HarnessDevice::block, played.end());
        EXPECT_NEAR (toneFrequency (steady, c.heardAt), tone, 0.5);
    }
}

// Through the panel's own commands and boxes: a target chosen or typed in, Master, then the
// export in the file and depth chosen, equal sample for sample to korvel-render given the same
// goal and format; the settings saved as a .vstpreset, given to korvel-render as the state a
// host saved, render the same file again (the plug-in reads them as the face set them).
TEST (AppPanel, MasteredExportsInEachFormatEqualTheRenderer)
{
    const struct { const char* target; const char* lufs; const char* ceiling; const char* file; const char* depth;
                   const char* name; std::vector<std::string> flags; } cases[] {
        { "typed in", "-16", "-2", "AIFF", "24-bit, dither", "master.aiff", { "--target-lufs", "-16", "--ceiling-dbtp", "-2", "--format", "aiff", "--bits", "24" } },
        { nullptr, nullptr, nullptr, "FLAC", "16-bit, dither", "master.flac", { "--for", "streaming", "--format", "flac", "--bits", "16" } },
        { "typed in", "-18.5", "-1.5", "WAV", "32-bit float", "master.wav", { "--target-lufs", "-18.5", "--ceiling-dbtp", "-1.5", "--format", "wav", "--bits", "32f" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PanelHarness h;
        const auto song = h.folder / "song.wav";
        writeAudio (song, pinkNoise (2, 3.0, -30.0), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
        h.drop ({ song });
        ASSERT_NE (h.session.song(), nullptr) << h.session.news();

        if (c.target != nullptr)
        {
            h.choose ("Target", c.target);
            h.part<juce::TextEditor> ("Loudness").setText (c.lufs);
            h.part<juce::TextEditor> ("Ceiling").setText (c.ceiling);
        }
        h.choose ("File", c.file);
        h.choose ("Depth", c.depth);
        ASSERT_TRUE (h.commands.invokeDirectly (app::SongPanel::masterSong, false));
        h.waitIdle();
        ASSERT_NE (h.session.lastRender(), nullptr) << h.session.news();
        EXPECT_FALSE (h.session.newsIsError()) << h.session.news();

        // What the export dialog hands the session once a name is chosen.
        h.session.exportTo (juce::File (h.folder / c.name), false);
        h.waitIdle();
        ASSERT_FALSE (h.session.newsIsError()) << h.session.news();

        auto flags = c.flags;
        flags.insert (flags.end(), { "--quiet", song, "-o", h.folder / ("reference-" + std::string (c.name)) });
        const auto run = runTool (flags);
        ASSERT_EQ (run.exitStatus, 0) << run.err;
        expectSameSamples (h.folder / c.name, h.folder / ("reference-" + std::string (c.name)));

        // What the Save preset command writes.
        const auto preset = h.folder / "settings.vstpreset";
        ASSERT_FALSE (render::saveVst3Preset (preset, h.session.presetState()).failed());
        const auto fromPreset = h.folder / ("preset-" + std::string (c.name));
        const auto again = runTool ({ "--state", preset, "--format", c.flags[c.flags.size() - 3], "--bits", c.flags.back(),
                                      "--quiet", song, "-o", fromPreset });
        ASSERT_EQ (again.exitStatus, 0) << again.err;
        expectSameSamples (h.folder / c.name, fromPreset);
    }
}
