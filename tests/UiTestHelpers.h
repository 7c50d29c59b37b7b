#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace juce
{
// JUCE's own message pump step (Linux), which its dispatch loops are built on; tests without a running loop
// use it to deliver what is already queued.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tharn::test
{
/** Keeps X protocol errors from ending the test program. JUCE installs its own forgiving handler only in
    applications; in a test program the default handler exits, and on a bare X server without a window
    manager JUCE's first window already draws one (it names a WM_PROTOCOLS atom nobody has created). Call
    before the first menu or dialog window is opened. */
inline void tolerateXErrors()
{
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    static const bool installed = []
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (xlib == nullptr)
            return false;
        auto* setErrorHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler"));
        if (setErrorHandler == nullptr)
            return false;
        setErrorHandler ([] (void*, void*) { return 0; });
        return true;
    }();
    juce::ignoreUnused (installed);
}

/** Delivers every message already waiting, such as the result callbacks of closed menus and dialogs. */
inline void deliverPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** A left-button mouse event at a point of a component, as JUCE would deliver it to that component. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (
        juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
        juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}

/** Presses and releases the mouse at a point of a component. */
inline void clickAt (juce::Component& component, juce::Point<float> position)
{
    const auto event = mouseEventAt (component, position);
    component.mouseDown (event);
    component.mouseUp (event);
}

/** A full click on a button: the pointer enters, presses and releases over its centre, so the button's own
    state machine decides whether it fires, synchronously. */
inline void clickButton (juce::Button& button)
{
    auto& component = static_cast<juce::Component&> (button);
    const auto event = mouseEventAt (component, button.getLocalBounds().getCentre().toFloat());
    component.mouseEnter (event);
    component.mouseDown (event);
    component.mouseUp (event);
}

/** The component painted on its own into a fresh transparent image. */
inline juce::Image paintToImage (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, std::max (component.getWidth(), 1),
                       std::max (component.getHeight(), 1), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, false);
    return image;
}

/** Whether two colours differ by at most the tolerance in each channel, alpha included. */
inline bool coloursClose (juce::Colour actual, juce::Colour expected, int tolerance)
{
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance &&
           std::abs (actual.getGreen() - expected.getGreen()) <= tolerance &&
           std::abs (actual.getBlue() - expected.getBlue()) <= tolerance &&
           std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

/** How many pixels of an area are within the tolerance of a colour. */
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour,
                            int tolerance)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (coloursClose (image.getPixelAt (x, y), colour, tolerance))
                ++count;
    return count;
}

/** The dialog in front, if one is open. */
inline juce::AlertWindow* openDialog()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** A dialog's button by its text. */
inline juce::TextButton* dialogButton (juce::AlertWindow& dialog, const juce::String& text)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child);
            button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

/** Clicks a dialog button and lets the dialog's callback run; a missing button fails the test. */
inline void pressDialogButton (juce::AlertWindow& dialog, const juce::String& text)
{
    auto* button = dialogButton (dialog, text);
    if (button == nullptr)
    {
        ADD_FAILURE() << "the dialog has no button " << text;
        return;
    }
    clickButton (*button);
    deliverPendingMessages();
}

/** Closes every popup menu and modal window left open and runs their callbacks. */
inline void dismissMenusAndDialogs()
{
    juce::PopupMenu::dismissAllActiveMenus();
    while (auto* modal = juce::Component::getCurrentlyModalComponent())
        modal->exitModalState (0);
    deliverPendingMessages();
}
} // namespace tharn::test
