#pragma once

#include "ui/ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tharn
{
/** A transparent click area over button art painted on the background. It only adds a tint when hovered,
    pressed or switched on; its name is never drawn. */
class BitmapButton : public juce::Button
{
public:
    explicit BitmapButton (const juce::String& buttonName);
    ~BitmapButton() override;

    ThemeManager* themeManager = nullptr;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitmapButton)
};
} // namespace tharn
