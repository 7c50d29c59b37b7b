#pragma once

#include "ui/ThemeManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tharn
{
/** The column of six mode lights. The mode names are painted on the background picture; a click on a
    row selects that mode. What it shows is read from the "mode" parameter at paint time. */
class ModeSelector : public juce::Component
{
public:
    static constexpr int numModes = 6;

    explicit ModeSelector (juce::AudioProcessorValueTreeState& parametersToControl);
    ~ModeSelector() override;

    /** The row under a point y pixels from the top of a selector of the given height, clamped to the
        first and last rows. */
    static int rowAt (int y, int height);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    juce::AudioProcessorValueTreeState* parameters;
    ThemeManager* themeManager = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeSelector)
};
} // namespace tharn
