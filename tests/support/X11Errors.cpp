/*
 * Installs an X error handler that returns 0 for every error.
 */
#include "X11Errors.h"

#include <X11/Xlib.h>

namespace korvel::testing
{
    void ignoreXErrors()
    {
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }
}
