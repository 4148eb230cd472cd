#pragma once

#include "Delivering.h"
#include "Player.h"
#include "SongPlayback.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>
#include <thread>

// What the app's panel works on, on the message thread: the song open (read on a thread of its
// own), its playback, a master or an export running in the background, and the line of news for
// the window. The panel polls it; nothing here waits for long.
namespace korvel::app
{
    class Session
    {
    public:
        Session (juce::AudioProcessor&, juce::AudioProcessorPlayer& livePlayer, juce::AudioDeviceManager&);
        ~Session();

        enum class Work { none, opening, mastering, exporting };

        void open (const juce::File&);
        void master (const Goal&);
        // overwriteSource: the user agreed to replace the song's own file.
        void exportTo (const juce::File&, bool overwriteSource);
        void cancel();

        // Song playback or the device's inputs through the processor.
        void setLiveInput (bool);
        bool liveInput() const noexcept { return ! playback.playsSong(); }

        // Takes in whatever the background finished since the last call. Returns true when
        // something changed that the window shows.
        bool poll();

        Work work() const noexcept { return working; }
        double progress() const;
        const Song* song() const noexcept { return current.get(); }
        const render::FileResult* lastRender() const noexcept { return rendered.get(); }
        const std::vector<float>& lastOverview() const noexcept { return renderedOverview; }   // of the last render's file
        const juce::String& news() const noexcept { return newsLine; }
        bool newsIsError() const noexcept { return newsError; }
        // Puts a line in the window's news: what happened, or why it failed.
        void say (const juce::String&, bool error);

        // The face's settings as a saved state block.
        std::vector<char> presetState() { return stateOf (processor); }

        Player player;
        ExportFormat format;

    private:
        void finishOpening();
        void finishRender();
        void matchDeviceRate();
        void release (std::shared_ptr<const Song>);

        juce::AudioProcessor& processor;
        juce::AudioDeviceManager& deviceManager;
        SongPlayback playback;

        std::shared_ptr<const Song> current;
        std::unique_ptr<render::FileResult> rendered;   // the last master or export
        std::vector<float> renderedOverview;
        Work working = Work::none;

        std::thread loader;
        std::atomic<bool> loaderCancel { false }, loaderDone { false };
        OpenedSong loaded;
        std::thread releaser;   // frees the song a new one replaced

        std::unique_ptr<RenderJob> job;

        juce::String newsLine;
        bool newsError = false;
    };
}
