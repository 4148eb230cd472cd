#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <optional>

// Asks the maker's update server, once per opening of the editor, whether a version newer
// than this build exists. The request runs on a short-lived thread of its own; all it shares
// with the editor is the Answer below, which both hold, so an editor that closes before the
// server answers leaves the answer to the thread alone and nothing touches the closed editor.
namespace korvel::update
{
    class Answer
    {
    public:
        // Whether the server has said that a newer version exists.
        bool newerVersionAvailable() const noexcept { return newer.load(); }
        // Whether the check has finished (with or without an answer).
        bool finished() const noexcept { return done.load(); }

        void setNewerVersionAvailable (bool isNewer) noexcept { newer = isNewer; }
        void markFinished() noexcept { done = true; }

    private:
        std::atomic<bool> newer { false };
        std::atomic<bool> done { false };
    };

    // The server's base address: the build's setting, or $KORVEL_UPDATE_SERVER when that holds
    // an https address (tests point the check at a loopback server this way). Only HTTPS with a
    // verified certificate is ever spoken.
    juce::String serverAddress();

    // The maker's web site, opened from the update alert.
    juce::String websiteAddress();

    // The request address: the base, the update path and the version as its query, which the
    // POST moves into the form body (v=<version>).
    juce::URL requestUrl (const juce::String& serverBase);

    // How long a request waits for the server to accept the connection.
    inline constexpr int connectionTimeoutMs = 3000;

    // One request: true for status 202, false for any other status, nothing when no answer
    // came (no connection, a time-out, a refused certificate).
    std::optional<bool> askServer (const juce::URL&);

    // Starts the check on its own thread, or does nothing in builds made without it. JUCE's
    // shutdown waits for checks still under way and joins their threads.
    std::shared_ptr<Answer> startCheck();
}
