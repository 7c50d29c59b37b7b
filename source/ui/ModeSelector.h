#pragma once

#include "ui/ThemeManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tharn
{
/** The column of six mode lights. The mode names are painted on the background picture; a click on a
    row selects that mode. What it shows is read from the "mode" parameter at paint time.

    Every row, light and margin is a fixed fraction of the selector's size, so the lights stay on the painted
    names however large the window is: the artwork places the names with the same geometry, in theme pixels.
 */
class ModeSelector : public juce::Component
{
public:
    static constexpr int numModes = 6;

    explicit ModeSelector (juce::AudioProcessorValueTreeState& parametersToControl);
    ~ModeSelector() override;

    /** The band of a row, across the whole width, in a selector covering the given area. */
    static juce::Rectangle<float> rowArea (int row, juce::Rectangle<float> selector);

    /** The centre of a row's light and the diameter of the well around it. */
    static juce::Point<float> lightCentre (int row, juce::Rectangle<float> selector);
    static float wellDiameter (juce::Rectangle<float> selector);

    /** The row under a point y pixels from the top of a selector of the given height, clamped to the
        first and last rows. */
    static int rowAt (float y, float height);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    juce::AudioProcessorValueTreeState* parameters;
    ThemeManager* themeManager = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSelector)
};
} // namespace tharn
