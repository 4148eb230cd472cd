/*
 * Implements the desktop calls for tests on X11. Each call that talks to the server opens its own
 * connection with XOpenDisplay, does its work and closes it again, so no state is kept between
 * calls. innermostWindowAt walks from the top-level window down through its mapped children to the
 * window under a point. The click and shown checks are built on that walk, while reading back and
 * waking address the top-level window directly.
 */
#include "WindowSystem.h"
#include "X11Errors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korvel::testing
{
    namespace
    {
        struct Innermost
        {
            ::Window window;
            int x, y;     // the point in that window
            int depth;    // 0: the top-level window itself
        };

        // Down through the shown child windows to the innermost one under a point of a top-level window.
        Innermost innermostWindowAt (Display* display, juce::Component& window, juce::Point<int> at)
        {
            Innermost found { (::Window) (juce::pointer_sized_uint) window.getWindowHandle(), at.x, at.y, 0 };
            for (;;)
            {
                ::Window child = 0, grandchild = 0;
                int cx = 0, cy = 0;
                // Translating a window onto itself leaves the point unchanged but reports the
                // mapped child that contains it. A failed call or no child (0) ends the walk at
                // the current window.
                if (! XTranslateCoordinates (display, found.window, found.window, found.x, found.y, &cx, &cy, &child) || child == 0)
                    return found;
                // This call only moves the point into the child's coordinates. The grandchild it
                // reports goes unused, since the next round finds it again.
                XTranslateCoordinates (display, found.window, child, found.x, found.y, &cx, &cy, &grandchild);
                found = { child, cx, cy, found.depth + 1 };
            }
        }
    }

    // An unset or empty DISPLAY counts as no desktop.
    bool haveDesktop() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

    void tolerateWindowSystemErrors() { ignoreXErrors(); }

    void prepareHostWindow (juce::Component&) {}

    juce::Image readBackWindow (juce::Component& window)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return {};
        const auto handle = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
        const int w = window.getWidth(), h = window.getHeight();
        XSync (display, False);
        juce::Image image;
        if (auto* xi = XGetImage (display, handle, 0, 0, (unsigned) w, (unsigned) h, AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, w, h, false);
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    // Red, green and blue are taken from bits 16 to 23, 8 to 15 and 0 to 7 of the
                    // X pixel value.
                    const auto p = XGetPixel (xi, x, y);
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                               (juce::uint8) (p & 0xff)));
                }
            XDestroyImage (xi);
        }
        XCloseDisplay (display);
        return image;
    }

    void clickAt (juce::Component& window, juce::Point<int> at)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        const auto target = innermostWindowAt (display, window, at);

        // The press is sent before the release. The release carries Button1Mask in its state,
        // since button 1 is down when it is let go.
        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target.window;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.x = target.x;
            event.xbutton.y = target.y;
            event.xbutton.same_screen = True;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.time = CurrentTime;
            // With propagate True, if the target has not selected button events, the server passes
            // the event up to an ancestor that has.
            XSendEvent (display, target.window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
            XFlush (display);
        }

        // Waits until the server has handled both events before the connection closes.
        XSync (display, False);
        XCloseDisplay (display);
    }

    bool hostedWindowShown (juce::Component& window)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;
        const auto centre = window.getLocalBounds().getCentre();
        // Depth 2 or more at the centre means a window nested two levels below the top-level one
        // is shown there.
        const bool shown = innermostWindowAt (display, window, centre).depth >= 2;
        XCloseDisplay (display);
        return shown;
    }

    void wakeWindowOwner (juce::Component& window)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        // A client message of a type of the tests' own, which JUCE ignores.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
        event.xclient.message_type = XInternAtom (display, "KORVEL_TEST_WAKE", False);
        event.xclient.format = 32;
        // NoEventMask with propagate False sends the event to the client that created the window,
        // which is the process to wake.
        XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
        XSync (display, False);
        XCloseDisplay (display);
    }
}
