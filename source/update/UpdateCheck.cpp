#include "UpdateCheck.h"

#include <chrono>
#include <thread>

#ifndef KORVEL_UPDATE_CHECK
 #define KORVEL_UPDATE_CHECK 1
#endif

namespace korvel::update
{
    namespace
    {
        constexpr const char* version = "1.4.0";
        constexpr int connectionTimeoutMs = 3000;

        // A detached thread must not outlive the plug-in's code: when the host unloads the
        // library, its static destructors run, and this one waits (bounded) for checks still
        // under way.
        class RunningChecks
        {
        public:
            ~RunningChecks()
            {
                for (int i = 0; i < 400 && count.load() > 0; ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }

            std::atomic<int> count { 0 };
        };

        RunningChecks runningChecks;
    }

    juce::String serverAddress()
    {
        const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("KORVEL_UPDATE_SERVER", {});
        if (fromEnvironment.startsWithIgnoreCase ("https://"))
            return fromEnvironment;

        return KORVEL_UPDATE_SERVER;
    }

    juce::String websiteAddress() { return KORVEL_WEBSITE; }

    juce::URL requestUrl (const juce::String& serverBase)
    {
        return juce::URL (serverBase.trimCharactersAtEnd ("/") + "/korvel_update.php?v=" + version);
    }

    std::optional<bool> askServer (const juce::URL& url)
    {
        int status = 0;
        const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inPostData)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withStatusCode (&status);

        // The body is never read: the status code is the whole answer.
        if (auto stream = url.createInputStream (options))
            return status == 202;

        return std::nullopt;
    }

    std::shared_ptr<Answer> startCheck()
    {
        auto answer = std::make_shared<Answer>();

       #if KORVEL_UPDATE_CHECK
        const auto url = requestUrl (serverAddress());
        ++runningChecks.count;
        try
        {
            std::thread ([answer, url] {
                if (const auto newer = askServer (url))
                    answer->setNewerVersionAvailable (*newer);
                answer->markFinished();
                --runningChecks.count;
            }).detach();
        }
        catch (const std::system_error&)
        {
            // No thread, no check: the editor opens without it.
            --runningChecks.count;
            answer->markFinished();
        }
       #else
        answer->markFinished();
       #endif

        return answer;
    }
}
