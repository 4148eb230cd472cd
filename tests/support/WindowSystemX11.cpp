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
}
