#pragma once

#include "OverviewBar.h"
#include "Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The panel under the face: open, play, seek, loop, the figures before and after, a target,
// Master with its progress and Cancel, and Export. Every action is a command of the app's
// command manager, so a button, a menu and a key do the same thing.
namespace korvel::app
{
    class SongPanel : public juce::Component,
                      public juce::ApplicationCommandTarget,
                      public juce::FileDragAndDropTarget,
                      private juce::Timer
    {
    public:
        enum Command
        {
            openSong = 0x4b01, playPause, stopSong, toggleLoop, masterSong, cancelWork, exportSong,
            toggleLiveInput, copyFigures, audioSettings, savePreset
        };

        // inputMuted: the live input's mute, as the audio settings set it.
        SongPanel (Session&, juce::ApplicationCommandManager&, juce::PropertySet& settings, const juce::Value& inputMuted,
                   std::function<void()> showAudioSettings);
        ~SongPanel() override;

        static constexpr int height = 212;

        // The figures as shown, one line each: a name, then before and after.
        juce::String figuresText() const;

        void open (const juce::File&);

        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>&) override;
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
        bool perform (const InvocationInfo&) override;

        bool isInterestedInFileDrag (const juce::StringArray&) override;
        void filesDropped (const juce::StringArray&, int, int) override;

        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        void timerCallback() override;
        void refresh();
        void chooseExport();
        void choosePreset();
        void showOptions();
        std::optional<Goal> chosenGoal();
        void readFormat();

        Session& session;
        juce::ApplicationCommandManager& commands;
        juce::PropertySet& settings;
        juce::Value inputMuted;
        std::function<void()> showAudioSettings;

        juce::TextButton openButton { "Open" }, playButton { "Play" }, stopButton { "Stop" }, loopButton { "Loop" },
                         masterButton { "Master" }, cancelButton { "Cancel" }, exportButton { "Export" }, optionsButton { "Options" };
        OverviewBar position;
        juce::Label time, targetLabel { {}, "Target" }, lufsLabel { {}, "LUFS" }, ceilingLabel { {}, "dBTP" }, news,
                    containerLabel { {}, "File" }, bitsLabel { {}, "Depth" };
        juce::ComboBox target, container, bits;
        juce::TextEditor lufs, ceiling;
        double progressValue = 0.0;
        juce::ProgressBar progress { progressValue };

        static constexpr int figureCount = 6;
        std::array<juce::Label, figureCount> names;
        std::array<juce::Label, figureCount> before, after;
        juce::Label beforeLabel { {}, "before" }, afterLabel { {}, "after" };

        std::unique_ptr<juce::FileChooser> chooser;
    };
}
