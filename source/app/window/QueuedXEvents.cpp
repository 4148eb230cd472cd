/*
 * On Linux and BSD, a 20 ms timer checks Xlib's private event queue. When events wait there, it
 * runs the framework's callback for the X connection's descriptor, as if the socket had polled
 * readable. On other platforms the timer never starts, so the callback never runs.
 */
#include "QueuedXEvents.h"

#if JUCE_LINUX || JUCE_BSD
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #if JUCE_MAJOR_VERSION >= 8
  #include <juce_events/native/juce_EventLoopInternal_linux.h>
 #else
  #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #endif
#endif

namespace korvel::app
{
    QueuedXEvents::QueuedXEvents()
    {
       #if JUCE_LINUX || JUCE_BSD
        startTimer (20);
       #endif
    }

    QueuedXEvents::~QueuedXEvents()
    {
        stopTimer();
    }

    void QueuedXEvents::timerCallback()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
        const auto& x = *juce::X11Symbols::getInstance();
        // QueuedAlready counts only events already in Xlib's queue, without reading the socket.
        // The display is null until the window system exists.
        if (display != nullptr && x.xEventsQueued (display, QueuedAlready) > 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x.xConnectionNumber (display));
       #endif
    }
}
