#pragma once

#include "CachedLayer.h"
#include "ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

namespace tharn
{
/** The animation behind the master knob: a radial glow, a slowly wobbling molten ring just outside the knob
    cap, sparks flickering off the ring and fourteen drifting embers. Its strength follows `level`, which
    the editor sets from the master macro while visual effects are on. The editor's tick steps the
    animation, so the ring and the rest of the editor move on the same frames. Never takes mouse clicks. */
class LavaRing : public juce::Component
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

    LavaRing();

    void setEffectsEnabled (bool shouldAnimate);
    bool isAnimating() const noexcept { return effectsEnabled; }

    void paint (juce::Graphics& g) override;

    /** One animation step, about every 33 ms while the effects are on; nothing while they are off. Repaints
        only where the ring drew last and draws now, as one rectangle, and nothing while it draws nothing. */
    void step();

    /** Gives the ring what lies behind it: `paintGround` paints it in the ring's coordinates, `groundKey`
        changes whenever that picture does. From then on the ring is opaque and keeps the ground with the glow
        on it as one picture, so that a step copies one picture instead of the ground and then the glow. */
    void setGround (std::function<std::uint64_t()> groundKey,
                    std::function<void (juce::Graphics&)> paintGround);

    /** Whether a paint would draw anything at all. */
    bool drawsAnything() const noexcept;

    /** Where a paint would draw now: the square of the glow and the ring, and each ember. */
    juce::RectangleList<int> drawnAreas() const;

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
    /** The ring's centre, R, the cap's radius, and where the ring starts and how wide it is. */
    struct Geometry
    {
        juce::Point<float> centre;
        float radius, capRadius, innerRadius, ringWidth;
    };
    Geometry geometry() const noexcept;

    /** The radius of the ring's control point k at strength s, wobble included. */
    float ringRadiusAt (int k, float innerRadius, float ringWidth, float s) const noexcept;
    static juce::Point<float> emberCentre (const Ember& ember, juce::Point<float> centre, float radius,
                                           float innerRadius, float ringWidth) noexcept;
    void paintRing (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float ringWidth,
                    float strength, bool dark) const;
    /** Draws the sparks; the clip already cuts around the cap. */
    void paintSparks (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float ringWidth,
                      float strength, bool dark) const;
    void paintEmbers (juce::Graphics& g, const juce::Path& outsideCap, juce::Point<float> centre,
                      float radius, float innerRadius, float ringWidth, float strength, bool dark) const;

    /** Draws the glow at the current strength's opacity. */
    void drawGlow (juce::Graphics& g, const Geometry& geometry, const juce::Path& outsideCap, bool dark);

    std::function<std::uint64_t()> groundKey;
    std::function<void (juce::Graphics&)> paintGround;

    /** The glow at full strength; drawn at the current strength's opacity. */
    CachedLayer glowLayer;
    /** The ground with the glow drawn on it, while a ground is given. */
    CachedLayer groundLayer;
    /** Where the paints since the last animation step drew; the next step repaints it. */
    juce::RectangleList<int> paintedAreas;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LavaRing)
};
} // namespace tharn
