// Runs GoogleTest with the JUCE runtime (message manager, fonts, image cache) set up, as a
// host would have it.
#include "Environment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
   #ifdef KORVEL_TEST_WRAPPER
    // Tests that need a prepared environment (a private trust store, say) run themselves
    // again through their wrapper script; listing the tests needs none.
    const bool listing = argc > 1 && std::strcmp (argv[1], "--gtest_list_tests") == 0;
    if (! listing && std::getenv ("KORVEL_IN_TEST_NAMESPACE") == nullptr)
    {
        std::vector<char*> args { const_cast<char*> (KORVEL_TEST_WRAPPER) };
        args.insert (args.end(), argv, argv + argc);
        args.push_back (nullptr);
        execv (KORVEL_TEST_WRAPPER, args.data());
        std::perror ("cannot start the test wrapper");
        return 1;
    }
   #endif

    // Editors opened by tests ask a closed loopback port, never the real update server.
    korvel::testing::setEnvironmentDefault ("KORVEL_UPDATE_SERVER", "https://127.0.0.1:1");

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
