#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// Runs the message loop from a test, without modal loops (which the plug-in is not built with).
// JUCE has no public call for one step of its loop; its own step function moved into
// juce::detail in 7.0.6, so the declaration follows the version.
#if JUCE_VERSION >= 0x070006
namespace juce::detail { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }
#else
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }
#endif

namespace korvel::testing
{
    inline bool dispatchNextMessage()
    {
       #if JUCE_VERSION >= 0x070006
        return juce::detail::dispatchNextMessageOnSystemQueue (true);
       #else
        return juce::dispatchNextMessageOnSystemQueue (true);
       #endif
    }

    // Delivers messages for about ms milliseconds.
    inline void pump (int ms)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < end)
            if (! dispatchNextMessage())
                juce::Thread::sleep (2);
    }

    // Delivers messages until the condition holds, or false after timeoutMs.
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pump (10);
        }
        return true;
    }
}
