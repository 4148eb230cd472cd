#pragma once

namespace korvel::testing
{
    // Without a window manager (as under Xvfb) the first X protocol error, such as the BadAtom
    // that JUCE's window code can provoke there, would make Xlib end the process. Tests that
    // open real windows install this handler first.
    void ignoreXErrors();
}
