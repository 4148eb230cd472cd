/*
 * Drives the update check against LoopbackServer instances on 127.0.0.1. askServer takes a URL
 * built by requestUrl and returns an optional answer: it is empty when no answer came, and
 * otherwise holds a bool saying whether a newer version exists. Each server is built with a string
 * that sets how it responds, and its requests() list records what reached it. startCheck runs the
 * same request on another thread and returns a shared answer object whose finished() the tests
 * poll. ScopedEnvironment points that check at the test server through KORVEL_UPDATE_SERVER for
 * one scope.
 */
#include "update/LoopbackServer.h"
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

using korvel::testing::LoopbackServer;
using namespace korvel::update;

namespace
{
    // Polls the condition every 5 ms and gives up once the millisecond counter passes the
    // deadline. The condition is tested before the first sleep, so a condition that is already
    // true returns at once.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (5);
        }
        return true;
    }
}

TEST (UpdateCheck, OnlyStatus202MeansANewerVersion)
{
    struct Case { const char* status; bool newer; };
    // Each status gets a fresh server. Every status still yields an answer, so any status other
    // than 202 counts as "no newer version", not as a failure.
    for (const Case c : { Case { "202", true }, Case { "200", false }, Case { "204", false },
                          Case { "404", false }, Case { "500", false } })
    {
        LoopbackServer server (c.status);
        ASSERT_TRUE (server.isRunning());
        const auto answer = askServer (requestUrl (server.address()));
        ASSERT_TRUE (answer.has_value()) << c.status;
        EXPECT_EQ (*answer, c.newer) << c.status;
    }
}

TEST (UpdateCheck, SendsOneFormPostWithTheVersion)
{
    LoopbackServer server ("200");
    ASSERT_TRUE (server.isRunning());
    // The trailing slash in the address must not double the slash before the script's path; the
    // answer itself is not looked at, only the recorded request.
    askServer (requestUrl (server.address() + "/"));

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1);
    const auto& r = requests.getReference (0);
    EXPECT_EQ (r["method"].toString(), "POST");
    EXPECT_EQ (r["path"].toString(), "/korvel_update.php");
    EXPECT_EQ (r["body"].toString(), "v=" JucePlugin_VersionString);
    EXPECT_EQ (r["contentType"].toString(), "application/x-www-form-urlencoded");
}

TEST (UpdateCheck, NoAnswerWithoutAServerOrWithAnUntrustedCertificate)
{
    // A port nobody listens on.
    juce::StreamingSocket probe;
    // Port 0 lets the system pick a free port, and closing the listener leaves a port that nothing
    // answers on.
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const int closedPort = probe.getBoundPort();
    probe.close();
    EXPECT_FALSE (askServer (requestUrl ("https://127.0.0.1:" + juce::String (closedPort))).has_value());

    // Certificate verification stays on: an unknown authority gets no request through.
    LoopbackServer impostor ("202", true);
    ASSERT_TRUE (impostor.isRunning());
    EXPECT_FALSE (askServer (requestUrl (impostor.address())).has_value());
    EXPECT_EQ (impostor.requests().size(), 0);
}

TEST (UpdateCheck, AServerThatNeverAnswersIsAbandoned)
{
    LoopbackServer server ("silent");
    ASSERT_TRUE (server.isRunning());
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (askServer (requestUrl (server.address())).has_value());
    // Ten seconds bounds the whole request, whatever the connection time-out is set to.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u) << "the connection time-out must end the request";
}

TEST (UpdateCheck, StartCheckAsksTheConfiguredServerOnceInTheBackground)
{
    LoopbackServer server ("202");
    ASSERT_TRUE (server.isRunning());
    korvel::testing::ScopedEnvironment env ("KORVEL_UPDATE_SERVER", server.address());

    const auto answer = startCheck();
    // The check runs on its own thread, so the test waits up to 10 s for finished() before reading
    // the result.
    ASSERT_TRUE (waitFor ([&] { return answer->finished(); }, 10000));
    EXPECT_TRUE (answer->newerVersionAvailable());
    EXPECT_EQ (server.requests().size(), 1);
}

TEST (UpdateCheck, OnlyHttpsAddressesOverrideTheServer)
{
    korvel::testing::ScopedEnvironment none ("KORVEL_UPDATE_SERVER", "");
    const auto built = serverAddress();
    EXPECT_TRUE (built.startsWith ("https://"));
    EXPECT_FALSE (built.contains ("127.0.0.1"));
    {
        korvel::testing::ScopedEnvironment env ("KORVEL_UPDATE_SERVER", "http://127.0.0.1:1");
        // An http address is ignored and the built-in address is used instead.
        EXPECT_EQ (serverAddress(), built);
    }
    {
        korvel::testing::ScopedEnvironment env ("KORVEL_UPDATE_SERVER", "https://127.0.0.1:8443");
        EXPECT_EQ (serverAddress(), "https://127.0.0.1:8443");
    }
    // toString (true) includes the query parameters, so the version shows up as v=; the form-POST
    // test above shows that it actually travels as the request body.
    EXPECT_EQ (requestUrl ("https://example.org/").toString (true), "https://example.org/korvel_update.php?v=" JucePlugin_VersionString);
}

// JUCE's shutdown, which comes before the host unloads the plug-in, waits for a check still
// under way: once it returns, the check is over and its thread holds nothing of ours.
TEST (UpdateCheck, ShutdownWaitsForACheckUnderWay)
{
    LoopbackServer server ("late:1:202");
    ASSERT_TRUE (server.isRunning());
    korvel::testing::ScopedEnvironment env ("KORVEL_UPDATE_SERVER", server.address());

    const auto answer = startCheck();
    ASSERT_FALSE (answer->finished());

    juce::DeletedAtShutdown::deleteAll();

    EXPECT_TRUE (answer->finished());
    EXPECT_TRUE (answer->newerVersionAvailable());
    // A single remaining owner, this test, shows the thread released its reference before
    // deleteAll returned.
    EXPECT_EQ (answer.use_count(), 1) << "the check's thread must have let go of the answer";
}
