#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace tharn::hosttest
{
void provideWindowManagerAtoms()
{
    // The connection stays open for the life of the process: a display without clients may reset and
    // forget its atoms.
    static Display* const display = []
    {
        auto* opened = XOpenDisplay (nullptr);
        if (opened != nullptr)
            for (const auto* name :
                 {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
                XInternAtom (opened, name, False);
        return opened;
    }();
    static_cast<void> (display);
}
} // namespace tharn::hosttest
