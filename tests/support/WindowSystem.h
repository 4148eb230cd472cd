#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the tests that open real windows need from the desktop, one implementation per window
// system (WindowSystemX11.cpp, WindowSystemWin32.cpp).
namespace korvel::testing
{
    // Whether windows can be opened at all (an X display, say).
    bool haveDesktop();

    // Keeps window-system errors that a bare test display provokes from ending the process.
    void tolerateWindowSystemErrors();

    // Readies a top-level window, before it goes on the desktop, to hold a hosted plug-in's
    // editor, which draws into a child window of its own.
    void prepareHostWindow (juce::Component& topLevelWindow);

    // The pixels of a top-level window on screen as the window system shows them, child
    // windows included (a hosted plug-in's editor draws into a child window of its own), as many
    // as the screen gives it.
    juce::Image readBackWindow (juce::Component& topLevelWindow);

    // Whether a window inside a window inside the top-level window is on screen at its centre:
    // a hosted plug-in's editor's own window, in the window the host embeds it in.
    bool hostedWindowShown (juce::Component& topLevelWindow);

    // Sends the process that owns a top-level window an event that it ignores, so that it reads
    // its connection to the window system and handles whatever else is waiting there.
    void wakeWindowOwner (juce::Component& topLevelWindow);

    // A left-button click, pressed and released, at a point of a top-level window in its pixels
    // on screen, delivered to the innermost child window there (a hosted editor's own window).
    void clickAt (juce::Component& topLevelWindow, juce::Point<int> windowPixel);
}
