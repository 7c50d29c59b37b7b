/*
 * Tints a rounded area over existing artwork according to the button's state. Hover or press gives
 * one layer and the toggle state another, so a button that is on and hovered gets both.
 */
#include "ui/BitmapButton.h"

namespace tharn
{
BitmapButton::BitmapButton (const juce::String& buttonName)
    : juce::Button (buttonName)
{
    setWantsKeyboardFocus (false);
}

BitmapButton::~BitmapButton() = default;

void BitmapButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                bool shouldDrawButtonAsDown)
{
    // Too small to show a tint without covering the art it sits on.
    if (getWidth() < 6 || getHeight() < 6)
        return;

    const bool light = themeManager != nullptr && themeManager->current != 0;
    // These values carry no alpha, so each use below has to set its own.
    const juce::Colour rgb (themeManager == nullptr ? 0xff4500u : light ? 0x8b6841u : 0xa33122u);
    // The 1.5 inset keeps the 1.4 wide outline, half of which lies outside the area, within the
    // bounds: a 60 by 20 button gets 57 by 17.
    const auto area = juce::Rectangle<float> (1.5f, 1.5f, std::max ((float)getWidth() - 3.0f, 0.0f),
                                              std::max ((float)getHeight() - 3.0f, 0.0f));

    if (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown)
    {
        g.setColour (rgb.withAlpha ((juce::uint8) (shouldDrawButtonAsDown ? 0x59 : 0x33)));
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (rgb.withAlpha ((juce::uint8) (shouldDrawButtonAsDown ? 0xf2 : 0xa6)));
        g.drawRoundedRectangle (area, 3.0f, 1.4f);
    }

    if (getToggleState())
    {
        g.setColour (rgb.withAlpha ((juce::uint8) (light ? 0x29 : 0x38)));
        g.fillRoundedRectangle (area, 3.0f);
        g.setColour (rgb.withAlpha ((juce::uint8)0xd9));
        g.drawRoundedRectangle (area, 3.0f, 1.4f);
    }
}
} // namespace tharn
