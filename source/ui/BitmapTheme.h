#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace tharn
{
/** The pictures and placement of one knob in one theme. */
struct BitmapKnobAsset
{
    juce::Image strip;         // film strip of `frames` square pictures stacked vertically, frame 0 on top
    juce::Image body;          // still picture of the cap, stretched into the knob's bounds
    juce::Point<float> center; // knob centre on the background, theme pixels
    juce::Rectangle<int> crop; // x = y = 0; size of one strip frame and of the knob on screen
    int frames = 1;
};

/** Everything the editor needs to draw one theme. Coordinates are pixels of the theme's background. */
struct BitmapTheme
{
    juce::Image background;
    juce::Image logo;
    juce::Rectangle<int> bounds;
    std::map<juce::String, BitmapKnobAsset> knobs;
    std::map<juce::String, juce::Rectangle<int>> panels;
    std::map<juce::String, juce::Rectangle<int>> components;
};
} // namespace tharn
