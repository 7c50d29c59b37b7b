#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <functional>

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

/** Runs the message loop for a wall time, as an application's loop does, calling the step every millisecond
    or so in between. */
inline void runMessageLoopFor (double milliseconds, const std::function<void()>& step = {})
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
        if (step)
            step();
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

/** The component painted on its own into a fresh transparent image, at a display scale. */
inline juce::Image paintToImage (juce::Component& component, float displayScale = 1.0f)
{
    const auto size = (component.getLocalBounds().toFloat() * displayScale).getSmallestIntegerContainer();
    juce::Image image (juce::Image::ARGB, std::max (size.getWidth(), 1), std::max (size.getHeight(), 1),
                       true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (displayScale));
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

/** The largest difference of any channel between two pixels as they would look over black: colour times
    opacity, and the opacity itself. A faint pixel's own colour is too coarse to compare. */
inline int pixelDifference (juce::Colour a, juce::Colour b)
{
    const auto p = a.getPixelARGB();
    const auto q = b.getPixelARGB();
    return std::max ({std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                      std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha())});
}

/** The largest pixel difference, as above, between two pictures of the same size; 256 when the sizes
    differ. */
inline int largestDifference (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return 256;
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            largest = std::max (largest, pixelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)));
    return largest;
}

/** The smallest rectangle holding every pixel in which two pictures of the same size differ. */
inline juce::Rectangle<int> differingArea (const juce::Image& a, const juce::Image& b)
{
    juce::RectangleList<int> pixels;
    for (int y = 0; y < std::min (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < std::min (a.getWidth(), b.getWidth()); ++x)
            if (pixelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 0)
                pixels.add ({x, y, 1, 1});
    return pixels.getBounds();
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

/** Collects the areas JUCE asks a window to repaint. Every repaint of a component or of one of its
   children reaches the top component's cached image, if it has one, on its way to the window; this one
   only notes the area. A component without a window needs to be visible for its repaints to go anywhere.
 */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    explicit RepaintRecorder (juce::Component& owner)
        : component (owner)
    {
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        region.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        region.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> region;

private:
    juce::Component& component;
};

/** A top-level component as its window shows it: one picture at the display's scale, of which only the
    areas asked for are painted again, clipped to exactly those areas, the way JUCE's Linux windows do. */
class WindowPicture
{
public:
    explicit WindowPicture (juce::Component& windowContent, float displayScale = 1.0f)
        : component (windowContent)
        , scale (displayScale)
    {
        component.setVisible (true);
        recorder = new RepaintRecorder (component);
        component.setCachedComponentImage (recorder); // the component owns it from here
        update();
    }

    /** Paints what was asked for since the last update (everything after a change of size) and returns
       the areas painted, in the component's coordinates. */
    juce::RectangleList<int> update()
    {
        const auto size = (component.getLocalBounds().toFloat() * scale).getSmallestIntegerContainer();
        if (picture.getBounds() != size)
        {
            picture = juce::Image (juce::Image::ARGB, std::max (size.getWidth(), 1),
                                   std::max (size.getHeight(), 1), true);
            recorder->region.clear();
            recorder->region.add (component.getLocalBounds());
        }

        auto painted = recorder->region;
        recorder->region.clear();
        painted.clipTo (component.getLocalBounds());

        juce::RectangleList<int> physical;
        for (const auto& area : painted)
            physical.add ((area.toFloat() * scale).getSmallestIntegerContainer());
        if (physical.isEmpty())
            return painted;

        // As the window clears: only where the content is see-through.
        if (!component.isOpaque())
            for (const auto& area : physical)
                picture.clear (area);
        juce::LowLevelGraphicsSoftwareRenderer context (picture, {}, physical);
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, true);
        return painted;
    }

    /** Areas asked for since the last update, not yet painted. */
    const juce::RectangleList<int>& pendingRepaints() const { return recorder->region; }

    juce::Image picture;

private:
    juce::Component& component;
    float scale;
    RepaintRecorder* recorder = nullptr;
};

/** The number of pixels a list of areas covers. */
inline int areaOf (const juce::RectangleList<int>& areas)
{
    int pixels = 0;
    for (const auto& area : areas)
        pixels += area.getWidth() * area.getHeight();
    return pixels;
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
