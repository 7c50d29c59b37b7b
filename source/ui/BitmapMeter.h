#pragma once

#include "ui/ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace tharn
{
/** A stereo peak meter: two bars of 24 segments from -60 dB at the bottom to +12 dB at the top, with a red
    clip cap. The editor sets the levels and clip flags on its timer. */
class BitmapMeter : public juce::Component
{
public:
    static constexpr int numSegments = 24;

    BitmapMeter() = default;
    ~BitmapMeter() override;

    void paint (juce::Graphics& g) override;

    /** How many segments a level lights, counted from the bottom: 3 dB per segment, rounded to nearest. */
    static int litSegmentCount (float levelDb) noexcept;

    /** Sets one channel's level and clip flag, repainting its bar only when the bar would look different. */
    void setLevel (size_t channel, float newLevelDb, bool newClip);

    std::array<float, 2> levelDb{-100.0f, -100.0f};
    std::array<bool, 2> clip{false, false};
    ThemeManager* themeManager = nullptr;

private:
    juce::Rectangle<float> barBounds (size_t channel) const noexcept;
    void paintBar (juce::Graphics& g, juce::Rectangle<float> bar, float barLevelDb, bool barClip) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BitmapMeter)
};
} // namespace tharn
