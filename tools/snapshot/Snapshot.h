#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tharn::snapshot
{
/** One picture the tool can write: a file name (without extension) and how to paint it. */
struct Shot
{
    juce::String name;
    std::function<juce::Image()> paint;
};

/** Paints a component and its children offscreen with JUCE's software renderer; no display is needed. */
juce::Image paintOffscreen (juce::Component& component);

/** Sets a knob up as the editor does (rotary, no text box) over a 0 to 1 range. */
void configureLikeEditor (juce::Slider& knob);

/** Lays pictures out in rows of `columns`, left to right, on a plain ground with a small gap. */
juce::Image contactSheet (const std::vector<juce::Image>& pictures, int columns, juce::Colour ground);

/** The bitmap controls one by one: knobs at minimum, middle and maximum, faders, meters and buttons in the
    dark, light and no-theme looks. */
std::vector<Shot> controlShots();

/** Each theme's background with every bitmap control placed from the layout description, at 100 % and 75 %
    of the editor's size, as the editor will show them. */
std::vector<Shot> panelShots();

/** The whole editor over a processor that has just played a short phrase, in both themes at the four UI
    sizes, painted exactly as a host window would show it. */
std::vector<Shot> editorShots();
} // namespace tharn::snapshot
