#include "UpdateCheck.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace korvel::update
{
    namespace
    {
        // The longest a request lasts: the connection time-out, then as long again for a
        // transfer the network client gives up on when it falls below 100 bytes a second, and a
        // margin.
        constexpr auto longestRequest = std::chrono::milliseconds (2 * connectionTimeoutMs + 1000);

        // A check's thread must not outlive JUCE's runtime nor the plug-in's code. JUCE shuts its
        // runtime down when the host releases the last instance, before the library is unloaded;
        // that deletes this object, which waits (no longer than a request can last) for checks
        // still under way and joins their threads, so none of them is left running our code.
        // Checks start and the runtime shuts down on the message thread alone.
        class ShutdownWait : private juce::DeletedAtShutdown
        {
        public:
            void add (std::thread thread, std::shared_ptr<const Answer> answer)
            {
                joinFinished();
                checks.push_back ({ std::move (thread), std::move (answer) });
            }

            ~ShutdownWait() override
            {
                const auto deadline = std::chrono::steady_clock::now() + longestRequest;
                while (! allFinished() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));

                joinFinished();
                for (auto& check : checks)   // a server that never lets go: nothing more can be done
                    check.thread.detach();

                clearSingletonInstance();
            }

            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShutdownWait)

        private:
            struct Check
            {
                std::thread thread;
                std::shared_ptr<const Answer> answer;
            };

            bool allFinished() const
            {
                return std::all_of (checks.begin(), checks.end(), [] (const Check& c) { return c.answer->finished(); });
            }

            // A finished check's thread has only its return left to run, so joining it is quick.
            void joinFinished()
            {
                for (auto it = checks.begin(); it != checks.end();)
                {
                    if (! it->answer->finished())
                    {
                        ++it;
                        continue;
                    }

                    it->thread.join();
                    it = checks.erase (it);
                }
            }

            std::vector<Check> checks;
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
        return juce::URL (serverBase.trimCharactersAtEnd ("/") + "/korvel_update.php?v=" + JucePlugin_VersionString);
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
        try
        {
            std::thread thread ([answer, address = requestUrl (serverAddress())] {
                if (const auto newer = askServer (address))
                    answer->setNewerVersionAvailable (*newer);
                answer->markFinished();
            });
            ShutdownWait::getInstance()->add (std::move (thread), answer);
        }
        catch (const std::system_error&)
        {
            // No thread, no check: the editor opens without it.
            answer->markFinished();
        }
       #else
        answer->markFinished();
       #endif

        return answer;
    }
}
