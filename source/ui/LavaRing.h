#pragma once

#include "ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

namespace tharn
{
/** The animation behind the master knob: a radial glow, a slowly wobbling molten ring just outside the knob
    cap, sparks flickering off the ring and fourteen drifting embers. Its strength follows `level`, which
    the editor sets from the master macro while visual effects are on. Never takes mouse clicks. */
class LavaRing : public juce::Component, private juce::Timer
{
public:
    struct Ember
    {
        float angle = 0.0f;
        float rise = 0.0f;
        float life = 0.0f;
        float size = 0.0f;
    };

    static constexpr int numEmbers = 14;
    static constexpr int framePeriodMs = 33;

    LavaRing();
    ~LavaRing() override;

    void setEffectsEnabled (bool shouldAnimate);
    bool isAnimating() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics& g) override;

    /** One animation step; called by the timer every 33 ms. */
    void timerCallback() override;

    ThemeManager* themeManager = nullptr;
    float level = 0.0f;
    float smoothedLevel = 0.0f;
    float capRatio = 0.51f;
    bool effectsEnabled = true;
    std::uint32_t tickCount = 0;
    std::uint32_t rngState = 0;
    std::array<Ember, numEmbers> embers;

    /** The ring's random draw: one generator step, then the low 24 bits as a float in [0, 1]. */
    static float draw (std::uint32_t& state) noexcept;

private:
    void paintRing (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float ringWidth,
                    float strength, bool dark) const;
    void paintSparks (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float ringWidth,
                      float strength, bool dark) const;
    void paintEmbers (juce::Graphics& g, juce::Point<float> centre, float radius, float innerRadius,
                      float ringWidth, float strength, bool dark) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LavaRing)
};
} // namespace tharn
