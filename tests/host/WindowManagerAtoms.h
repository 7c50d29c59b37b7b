#pragma once

namespace tharn::hosttest
{
/** Makes sure the X display knows the atoms that a window manager normally defines. The tests' Xvfb display
    runs without a window manager, and JUCE's windows, in the host and in the plug-in alike, look these atoms
    up without creating them and then fail with BadAtom. Does nothing without a display. */
void provideWindowManagerAtoms();
} // namespace tharn::hosttest
