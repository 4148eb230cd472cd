#include "WindowSystem.h"
#include "X11Errors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace korvel::testing
{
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

        // Down through the child windows to the innermost one under the point.
        auto target = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
        int x = at.x, y = at.y;
        for (;;)
        {
            ::Window child = 0;
            int cx = 0, cy = 0;
            if (! XTranslateCoordinates (display, target, target, x, y, &cx, &cy, &child) || child == 0)
                break;
            XTranslateCoordinates (display, target, child, x, y, &cx, &cy, &child);
            target = child;
            x = cx;
            y = cy;
        }

        for (const auto type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = target;
            event.xbutton.root = DefaultRootWindow (display);
            event.xbutton.x = x;
            event.xbutton.y = y;
            event.xbutton.same_screen = True;
            event.xbutton.button = Button1;
            event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            event.xbutton.time = CurrentTime;
            XSendEvent (display, target, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
            XFlush (display);
        }

        XSync (display, False);
        XCloseDisplay (display);
    }
}
