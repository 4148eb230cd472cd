// The app's panel held in a test: files dropped on it through its drag-and-drop interface (an X
// drag cannot be scripted reliably), a good song shown, a bad one refused while the song open
// stays.

#include "PluginProcessor.h"
#include "Report.h"
#include "Session.h"
#include "SongPanel.h"
#include "support/FilesAndPrograms.h"
#include "support/MessagePump.h"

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
            EXPECT_TRUE (pumpUntil ([this] { return session.work() == app::Session::Work::none; }, 20000));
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
