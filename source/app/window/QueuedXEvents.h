#pragma once

#include <juce_events/juce_events.h>

// The framework hands X events to its windows only when the X connection's socket polls
// readable. Xlib, though, reads whatever has arrived each time the app waits on the server (a
// window property read, a painted image's completion) and keeps the events in a queue of its
// own, which no poll sees. While the window repaints without a pause (the face at 200 % on a busy
// machine takes longer to paint than its refresh interval), every event arrives during such a
// wait: keys and close requests then stay in that queue for good. This timer hands whatever
// waits there to the framework's own X event handler.
namespace korvel::app
{
    class QueuedXEvents : private juce::Timer
    {
    public:
        QueuedXEvents();
        ~QueuedXEvents() override;

    private:
        void timerCallback() override;
    };
}
