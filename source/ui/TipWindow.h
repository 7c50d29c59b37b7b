#pragma once

#include "CachedLayer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tharn
{
/** The tips of the controls inside one component, shown inside it. It behaves for a user as JUCE's
    TooltipWindow does: it looks at the mouse every 123 ms; a tip appears at the first look more than the
    delay after the mouse came to a control with a tip (or last moved quickly), moves on at once to the next
    control while one shows, and goes with a click, a wheel turn, the mouse onto the tip or away from the
    controls.

    What differs is when it looks. JUCE's window looks all the time, and listens to the mouse everywhere,
    which keeps the desktop asking the X server for the pointer ten times a second. This window follows only
    the mouse events over its owner and its children, and takes the mouse's place from them, and looks only
    while a later look could still change something without a new mouse event: until a due tip has appeared,
    and while a window of its own covers the controls. A mouse resting under a shown tip, or away from any
    tip, costs no timer at all. */
class TipWindow : public juce::Component, private juce::Timer
{
public:
    /** How often the mouse is looked at while something is pending, as in JUCE's window. */
    static constexpr int lookIntervalMs = 123;

    /** Sits inside the owner, above its other children, and follows the mouse over all of them. */
    explicit TipWindow (juce::Component& owner, int millisecondsBeforeTipAppears = 700);
    ~TipWindow() override;

    /** The tip on show; empty while none is. */
    const juce::String& shownTip() const noexcept { return tipShowing; }
    /** Whether the mouse is being looked at, every lookIntervalMs. */
    bool isLooking() const noexcept { return isTimerRunning(); }

    /** One look at the mouse at a time on the millisecond counter; true when a later look, with the mouse
        left as it is, could still change something. */
    bool lookAtMouse (juce::uint32 now);

    void paint (juce::Graphics& g) override;

protected:
    /** Tips show only while this program is the one in front, as with JUCE's window. */
    virtual bool programIsInFront() const { return juce::Process::isForegroundProcess(); }

private:
    /** Hears every mouse event over the owner and its children, the tip itself included. */
    struct MouseWatch : public juce::MouseListener
    {
        explicit MouseWatch (TipWindow& tipWindow)
            : tips (tipWindow)
        {
        }
        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override { tips.heard (e); }
        void mouseMove (const juce::MouseEvent& e) override { tips.heard (e); }
        void mouseDrag (const juce::MouseEvent& e) override { tips.heard (e); }
        void mouseUp (const juce::MouseEvent& e) override { tips.heard (e); }
        void mouseDown (const juce::MouseEvent& e) override { tips.dismiss (e); }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails&) override
        {
            tips.dismiss (e);
        }

        TipWindow& tips;
    };

    void timerCallback() override;
    /** Keeps where the mouse is and starts the looks. */
    void heard (const juce::MouseEvent& e);
    /** A click or a wheel turn takes a shown tip away at the next look. */
    void dismiss (const juce::MouseEvent& e);
    void showTip (juce::Point<int> screenPosition, const juce::String& tip);
    void hideTip (juce::uint32 now);
    juce::String tipFor (juce::Component& component) const;

    juce::Component& owner;
    MouseWatch watch{*this};
    const int delayMs;

    juce::String tipShowing, lastTipUnderMouse;
    juce::Component* lastComponentUnderMouse = nullptr;
    // Where the mouse is, on the screen, from the events heard, and where it was at the last look.
    juce::Point<int> mousePosition, lastMousePosition;
    juce::uint32 lastChangeTime = 0, lastHideTime = 0;
    bool dismissed = false;
    /** The tip on show, as drawn. */
    CachedLayer picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipWindow)
};
} // namespace tharn
