#pragma once

#include "ui/ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tharn
{
/** A vertical gain fader: a recessed track with a groove and a bevelled thumb, in the current theme. */
class BitmapSlider : public juce::Slider
{
public:
    BitmapSlider();
    ~BitmapSlider() override;

    void paint (juce::Graphics& g) override;

    ThemeManager* themeManager = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitmapSlider)
};
} // namespace tharn
