#include "UpdateCheck.h"

#include <juce_events/juce_events.h>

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

        std::atomic<int> runningChecks { 0 };

        // A detached check must not outlive JUCE's runtime nor the plug-in's code. JUCE shuts its
        // runtime down when the host releases the last instance, before the library is
        // unloaded; that deletes this object, which waits (bounded by the request's own
        // time-out) for checks still under way.
        class ShutdownWait : private juce::DeletedAtShutdown
        {
        public:
            ~ShutdownWait() override
            {
                for (int i = 0; i < 400 && runningChecks.load() > 0; ++i)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                clearSingletonInstance();
            }

            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShutdownWait)
        };

        JUCE_IMPLEMENT_SINGLETON (ShutdownWait)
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
        ShutdownWait::getInstance();
        ++runningChecks;
        try
        {
            std::thread ([shared = answer, address = requestUrl (serverAddress()).toString (true)]() mutable {
                {
                    // Everything of JUCE's that the check holds is gone before it counts itself out.
                    const auto mine = std::move (shared);
                    if (const auto newer = askServer (juce::URL (std::move (address))))
                        mine->setNewerVersionAvailable (*newer);
                    mine->markFinished();
                }
                --runningChecks;
            }).detach();
        }
        catch (const std::system_error&)
        {
            // No thread, no check: the editor opens without it.
            --runningChecks;
            answer->markFinished();
        }
       #else
        answer->markFinished();
       #endif

        return answer;
    }
}
