/*
 * Runs the app's song work off the message thread and reports on it through one news line and an
 * error flag. Opening runs on a loader thread that fills loaded and then sets loaderDone.
 * Mastering and exporting run as a RenderJob. poll, called on the message thread, notices either
 * one finishing and completes it there. working allows only one task at a time, and cancel reaches
 * whichever is running. Songs the player has dropped are freed on a releaser thread.
 */
#include "Session.h"

#include "Report.h"

namespace korvel::app
{
    // playback is given the session's own player, so player must be declared before playback for
    // it to be constructed first.
    Session::Session (juce::AudioProcessor& p, juce::AudioProcessorPlayer& livePlayer, juce::AudioDeviceManager& devices)
        : processor (p), deviceManager (devices), playback (player, p, livePlayer, devices)
    {
    }

    Session::~Session()
    {
        // The job is destroyed first, then the loader is told to stop and joined, and any pending
        // release is awaited. No thread outlives the session.
        job.reset();
        loaderCancel = true;
        if (loader.joinable())
            loader.join();
        if (releaser.joinable())
            releaser.join();
    }

    void Session::say (const juce::String& line, bool error)
    {
        newsLine = line;
        newsError = error;
    }

    void Session::open (const juce::File& file)
    {
        // Only one task runs at a time; the news line tells the user why nothing happened.
        if (working != Work::none)
            return say ("busy: cancel first to open another song", true);
        // A std::thread that is still joinable must be joined before it is assigned again, or the
        // program terminates.
        if (loader.joinable())
            loader.join();
        loaderCancel = false;
        loaderDone = false;
        working = Work::opening;
        say ("reading " + file.getFileName() + "...", false);
        loader = std::thread ([this, path = file.getFullPathName().toStdString()]
        {
            // loaded is written only here. The message thread reads it only after seeing
            // loaderDone and joining the thread.
            loaded = openSong (path, &loaderCancel);
            loaderDone = true;
        });
    }

    void Session::finishOpening()
    {
        loader.join();
        working = Work::none;
        if (loaded.song == nullptr)
            return say (loaded.error == render::cancelledReason ? juce::String ("opening cancelled") : juce::String (loaded.error), true);

        // The player switches to the new song before the old one is handed to release.
        auto previous = std::move (current);
        current = std::move (loaded.song);
        player.setSong (current);
        release (std::move (previous));
        // A new song discards the last render's result and its after-overview.
        rendered.reset();
        renderedOverview.clear();
        setLiveInput (false);
        say ("opened " + juce::File (current->path).getFileName(), false);
        matchDeviceRate();
    }

    // A long song's samples are hundreds of megabytes (230 for 10 minutes at 48 kHz), and handing
    // them back to the system was the app's longest message: 10 to 16 ms of processor time, where
    // no other took 2, and longer stalls on a busy machine. The song the player has let go of is
    // freed on a thread of its own.
    void Session::release (std::shared_ptr<const Song> song)
    {
        if (song == nullptr)
            return;
        // Only one release runs at a time; a previous one is awaited before the thread object is
        // reused.
        if (releaser.joinable())
            releaser.join();
        // When the lambda holds the last reference, the samples are freed on this thread instead
        // of the message thread.
        releaser = std::thread ([song = std::move (song)]() mutable { song.reset(); });
    }

    // What is heard should be what is exported: the device follows the song's rate where it can.
    void Session::matchDeviceRate()
    {
        auto* device = deviceManager.getCurrentAudioDevice();
        // Nothing is done when there is no device or the rates already match.
        if (device == nullptr || device->getCurrentSampleRate() == current->info.sampleRate)
            return;
        auto setup = deviceManager.getAudioDeviceSetup();
        setup.sampleRate = current->info.sampleRate;
        deviceManager.setAudioDeviceSetup (setup, true);
        device = deviceManager.getCurrentAudioDevice();
        // The device may refuse the rate, for example keeping 48000 Hz for a 44100 Hz song; the
        // news line then says the song plays resampled.
        if (device != nullptr && device->getCurrentSampleRate() != current->info.sampleRate)
            say (juce::String::formatted ("the device does not run at %.0f Hz: the song plays resampled to %.0f Hz, for listening only (the export keeps %.0f Hz)",
                                          current->info.sampleRate, device->getCurrentSampleRate(), current->info.sampleRate), false);
    }

    void Session::master (const Goal& goal)
    {
        if (current == nullptr || working != Work::none)
            return;
        const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getNonexistentChildFile ("korvel-master", juce::String (extensionFor (*current, format)));
        auto prepared = masteringRequest (*current, goal, format, stateOf (processor), scratch.getFullPathName().toStdString());
        if (! prepared.request)
            return say (prepared.error, true);
        working = Work::mastering;
        say (juce::String::formatted ("mastering for %.1f LUFS under %.1f dBTP...", goal.lufs, goal.ceilingDbtp), false);
        // From here poll watches the job, and finishRender handles its result.
        job = std::make_unique<RenderJob> (std::move (*prepared.request));
    }

    void Session::exportTo (const juce::File& file, bool overwriteSource)
    {
        if (current == nullptr || working != Work::none)
            return;
        auto prepared = exportRequest (*current, file.getFullPathName().toStdString(), format, stateOf (processor), overwriteSource);
        if (! prepared.request)
            return say (prepared.error, true);
        working = Work::exporting;
        say ("exporting " + file.getFileName() + "...", false);
        job = std::make_unique<RenderJob> (std::move (*prepared.request));
    }

    void Session::finishRender()
    {
        const auto& result = job->result();
        // working is read before it is reset, to tell a master from an export.
        const bool mastering = working == Work::mastering;
        working = Work::none;

        if (job->wasCancelled())
            say (mastering ? "mastering cancelled: the settings are as they were" : "export cancelled: no file written", false);
        else if (! result.rendered())
            say (result.error, true);
        else
        {
            rendered = std::make_unique<render::FileResult> (result);
            renderedOverview = job->overview();
            if (mastering)
            {
                // A successful master moves the face's settings to the ones the render chose.
                applyChoice (processor, result);
                say (juce::String::formatted ("mastered: Maximize %.2f dB, Output %.2f dB, PLR ", result.delivery->maximizeDb, result.delivery->outputDb)
                         + render::figure (render::plrDb (result.after)) + " dB",
                     false);
            }
            else
                say ("exported " + juce::File (result.output).getFileName(), false);
        }
        // A missed target still names the settings that came nearest: the face moves there.
        if (mastering && ! job->wasCancelled() && result.status == render::exitTargetMissed)
            applyChoice (processor, result);

        job.reset();
    }

    void Session::cancel()
    {
        // An open is cancelled through the flag openSong checks between blocks, and a render
        // through its job. With nothing running, nothing happens.
        if (working == Work::opening)
            loaderCancel = true;
        else if (job != nullptr)
            job->cancel();
    }

    void Session::setLiveInput (bool live)
    {
        if (live)
            player.pause();
        playback.playSong (! live);
    }

    bool Session::poll()
    {
        // Returns true when a task has just finished, so the caller knows to refresh what it
        // shows.
        if (working == Work::opening && loaderDone)
        {
            finishOpening();
            return true;
        }
        if (job != nullptr && job->isDone())
        {
            finishRender();
            return true;
        }
        return false;
    }

    double Session::progress() const
    {
        // -1 means no render is running.
        return job != nullptr ? job->fractionDone() : -1.0;
    }
}
