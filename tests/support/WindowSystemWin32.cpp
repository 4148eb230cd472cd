#include "WindowSystem.h"

#include <windows.h>

#include <vector>

namespace korvel::testing
{
    namespace
    {
        struct Innermost
        {
            HWND window;
            POINT point;   // in that window
            int depth;     // 0: the top-level window itself
        };

        // Down through the shown child windows to the innermost one under a point of a top-level window.
        Innermost innermostWindowAt (juce::Component& window, juce::Point<int> at)
        {
            Innermost found { (HWND) window.getWindowHandle(), { at.x, at.y }, 0 };
            if (found.window == nullptr)
                return found;
            for (;;)
            {
                auto child = ChildWindowFromPointEx (found.window, found.point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
                if (child == nullptr || child == found.window)
                    return found;
                MapWindowPoints (found.window, child, &found.point, 1);
                found.window = child;
                ++found.depth;
            }
        }
    }

    bool haveDesktop() { return true; }

    void tolerateWindowSystemErrors() {}

    // Opaque, as a DAW's window is: JUCE gives a see-through top-level window to Windows as a
    // layered window, which a child window cannot draw into.
    void prepareHostWindow (juce::Component& window) { window.setOpaque (true); }

    juce::Image readBackWindow (juce::Component& window)
    {
        const auto handle = (HWND) window.getWindowHandle();
        RECT area {};
        if (handle == nullptr || ! GetWindowRect (handle, &area))
            return {};
        // The window's pixels on screen, which on a display Windows scales are more than its size.
        const int w = area.right - area.left, h = area.bottom - area.top;

        // JUCE 7 hands its repaints to Windows at the display's vertical blank, which Wine 8
        // never signals (its DXGI WaitForVBlank is a stub): there a window keeps its first
        // picture. Redrawing the window and its children now, as uncovering it would, brings
        // the picture up to date on both.
        RedrawWindow (handle, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);

        // Copied from the screen, where the child windows are composed with their parent.
        juce::Image image;
        HDC screen = GetDC (nullptr);
        HDC memory = CreateCompatibleDC (screen);
        HBITMAP bitmap = CreateCompatibleBitmap (screen, w, h);
        auto* previous = SelectObject (memory, bitmap);
        const bool copied = BitBlt (memory, 0, 0, w, h, screen, area.left, area.top, SRCCOPY);
        SelectObject (memory, previous);

        BITMAPINFO format {};
        format.bmiHeader.biSize = sizeof (format.bmiHeader);
        format.bmiHeader.biWidth = w;
        format.bmiHeader.biHeight = -h;   // top row first
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        std::vector<juce::uint32> rows ((size_t) (w * h));
        if (copied && GetDIBits (memory, bitmap, 0, (UINT) h, rows.data(), &format, DIB_RGB_COLORS) == h)
        {
            image = juce::Image (juce::Image::RGB, w, h, false);
            juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const auto p = rows[(size_t) (y * w + x)];
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                               (juce::uint8) (p & 0xff)));
                }
        }
        DeleteObject (bitmap);
        DeleteDC (memory);
        ReleaseDC (nullptr, screen);
        return image;
    }

    void clickAt (juce::Component& window, juce::Point<int> at)
    {
        const auto target = innermostWindowAt (window, at);
        if (target.window == nullptr)
            return;

        const auto position = MAKELPARAM (target.point.x, target.point.y);
        SendMessage (target.window, WM_LBUTTONDOWN, MK_LBUTTON, position);
        SendMessage (target.window, WM_LBUTTONUP, 0, position);
    }

    bool hostedWindowShown (juce::Component& window)
    {
        return innermostWindowAt (window, window.getLocalBounds().getCentre()).depth >= 2;
    }

    void wakeWindowOwner (juce::Component& window)
    {
        if (auto handle = (HWND) window.getWindowHandle())
            PostMessage (handle, WM_NULL, 0, 0);
    }
}
