#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

// The loopback HTTPS update server (update_server.py), started and stopped by a test. Runs
// only inside with-test-ca.sh, which provides the certificates.
namespace korvel::testing
{
    class LoopbackServer
    {
    public:
        // mode: a status code, "silent", or "late:SECONDS:STATUS". untrusted: serve a
        // certificate from a CA that nobody trusts.
        explicit LoopbackServer (const juce::String& mode, bool untrusted = false)
        {
            const auto env = [] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); };
            const auto cert = env (untrusted ? "KORVEL_TEST_UNTRUSTED_CERT" : "KORVEL_TEST_CERT");
            const auto key = env (untrusted ? "KORVEL_TEST_UNTRUSTED_KEY" : "KORVEL_TEST_KEY");
            dir.createDirectory();
            portFile = dir.getChildFile ("port");
            logFile = dir.getChildFile ("requests.log");

            if (cert.isEmpty()
                || ! process.start (juce::StringArray { "python3", KORVEL_UPDATE_SERVER_SCRIPT, cert, key, mode,
                                                        portFile.getFullPathName(), logFile.getFullPathName() }, 0))
                return;

            for (int i = 0; i < 500 && ! portFile.existsAsFile(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            port = portFile.loadFileAsString().getIntValue();
        }

        ~LoopbackServer()
        {
            process.kill();
            dir.deleteRecursively();
        }

        bool isRunning() const { return port > 0; }
        juce::String address() const { return "https://127.0.0.1:" + juce::String (port); }

        // One JSON object per request the server has seen.
        juce::Array<juce::var> requests() const
        {
            juce::Array<juce::var> list;
            juce::StringArray lines;
            lines.addLines (logFile.loadFileAsString());
            for (auto& line : lines)
                if (line.isNotEmpty())
                    list.add (juce::JSON::parse (line));
            return list;
        }

    private:
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("korvel-update-server", {}, false);
        juce::File portFile, logFile;
        juce::ChildProcess process;
        int port = 0;
    };

    // Sets an environment variable for the lifetime of the object, then restores it.
    struct ScopedEnvironment
    {
        ScopedEnvironment (const char* n, const juce::String& value) : name (n)
        {
            if (const char* old = std::getenv (name))
                previous = std::string (old);
            setenv (name, value.toRawUTF8(), 1);
        }

        ~ScopedEnvironment()
        {
            if (previous)
                setenv (name, previous->c_str(), 1);
            else
                unsetenv (name);
        }

        const char* name;
        std::optional<std::string> previous;
    };
}
