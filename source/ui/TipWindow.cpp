#include "TipWindow.h"

#include <cstdint>

namespace tharn
{
TipWindow::TipWindow (juce::Component& ownerToWatch, int millisecondsBeforeTipAppears)
    : juce::Component ("tooltip")
    , owner (ownerToWatch)
    , delayMs (millisecondsBeforeTipAppears)
{
    setAlwaysOnTop (true);
    setOpaque (true);
    setAccessible (false);
    owner.addChildComponent (this);
    owner.addMouseListener (&watch, true);
}

TipWindow::~TipWindow()
{
    owner.removeMouseListener (&watch);
}

void TipWindow::paint (juce::Graphics& g)
{
    // A tip stands still while it shows, but whatever moves beneath it (the lava ring, under the master
    // knob's tip) repaints it with every frame: it is drawn once and copied from then on, until its text or
    // the look's colours for it change.
    auto& look = getLookAndFeel();
    const auto key = CachedLayer::keyOf (
        CachedLayer::keyOf ({static_cast<std::uint64_t> (reinterpret_cast<std::uintptr_t> (&look)),
                             look.findColour (juce::TooltipWindow::backgroundColourId).getARGB(),
                             look.findColour (juce::TooltipWindow::outlineColourId).getARGB(),
                             look.findColour (juce::TooltipWindow::textColourId).getARGB()}),
        tipShowing.toRawUTF8(), tipShowing.getNumBytesAsUTF8());
    picture.draw (g, getLocalBounds(), key,
                  [&] (juce::Graphics& layer)
                  {
                      // The tip is opaque, so nothing beneath it is painted: the corners outside its
                      // rounded outline get the black of a cleared window rather than what was there.
                      layer.fillAll (juce::Colours::black);
                      look.drawTooltip (layer, tipShowing, getWidth(), getHeight());
                  });
}

void TipWindow::MouseWatch::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent == &tips)
        tips.hideTip (juce::Time::getApproximateMillisecondCounter());
    tips.heard (e);
}

void TipWindow::heard (const juce::MouseEvent& e)
{
    mousePosition = e.getScreenPosition();
    if (!isTimerRunning())
        startTimer (lookIntervalMs);
}

void TipWindow::dismiss (const juce::MouseEvent& e)
{
    if (isVisible())
        dismissed = true;
    heard (e);
}

void TipWindow::timerCallback()
{
    if (!lookAtMouse (juce::Time::getApproximateMillisecondCounter()))
        stopTimer();
}

juce::String TipWindow::tipFor (juce::Component& component) const
{
    if (!programIsInFront() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};
    auto* client = dynamic_cast<juce::TooltipClient*> (&component);
    return client != nullptr && !component.isCurrentlyBlockedByAnotherModalComponent() ? client->getTooltip()
                                                                                       : juce::String();
}

bool TipWindow::lookAtMouse (juce::uint32 now)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    auto* under = source.isTouch() ? nullptr : source.getComponentUnderMouse();

    // Over another window of this program (a menu, a dialog) a shown tip is left as it is. The looks go on
    // while it shows, because the mouse can leave that window for another program's without this one hearing.
    if (under != nullptr && under->getPeer() != getPeer())
        return isVisible();

    const auto tip = under != nullptr ? tipFor (*under) : juce::String();
    const auto position = mousePosition;
    const bool movedQuickly = position.toFloat().getDistanceFrom (lastMousePosition.toFloat()) > 12.0f;
    const bool tipChanged = tip != lastTipUnderMouse || under != lastComponentUnderMouse;
    lastMousePosition = position;
    lastComponentUnderMouse = under;
    lastTipUnderMouse = tip;
    if (tipChanged || dismissed || movedQuickly)
        lastChangeTime = now;

    // Never at the spot of the last press: a click takes the tip away until the mouse moves on.
    const bool mayShow = source.getLastMouseDownPosition().roundToInt() != position;
    if (isVisible() || now < lastHideTime + 500)
    {
        // A tip that shows, or has only just gone, gives way to the next one at once.
        if (under == nullptr || dismissed || tip.isEmpty())
            hideTip (now);
        else if (tipChanged && mayShow)
            showTip (position, tip);
    }
    else if (tip.isNotEmpty() && tip != tipShowing && mayShow && now > lastChangeTime + (juce::uint32)delayMs)
    {
        showTip (position, tip);
    }

    // With the mouse left as it is, a later look can only bring a tip that is due and not yet shown.
    return !isVisible() && tip.isNotEmpty() && tip != tipShowing && mayShow;
}

void TipWindow::showTip (juce::Point<int> screenPosition, const juce::String& tip)
{
    if (tipShowing != tip)
    {
        tipShowing = tip;
        repaint();
    }
    setBounds (getLookAndFeel().getTooltipBounds (tip, owner.getLocalPoint (nullptr, screenPosition),
                                                  owner.getLocalBounds()));
    setVisible (true);
    toFront (false);
    dismissed = false;
}

void TipWindow::hideTip (juce::uint32 now)
{
    if (!isVisible())
        return;
    tipShowing = {};
    dismissed = false;
    setVisible (false);
    lastHideTime = now;
}
} // namespace tharn
