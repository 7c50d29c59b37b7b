/*
 * Animates a glowing ring with sparks and embers around a round cap. Each step eases the strength
 * towards the target level, ages the embers and asks for a repaint of where the ring was and where
 * it will be; paint then draws the ground, glow, ring, sparks and embers in that order and notes
 * the area for the next step. Painting works on copies of the random state, so repaints between
 * two steps give the same shapes, and drawnAreas can work out beforehand where they fall.
 */
#include "LavaRing.h"

#include <utility>

namespace tharn
{
namespace
{
constexpr float twoPi = 6.2831855f;

struct RingColours
{
    juce::Colour glowCentre, glowMiddle, glowEdge, ringBody, ringHighlight, spark, ember, emberCore;
};

// Both sets are built on the first call and live until the program ends, so callers can hold the
// reference.
const RingColours& coloursFor (bool dark)
{
    static const RingColours darkColours{juce::Colour (0xffff8c2e), juce::Colour (0xffff400d),
                                         juce::Colour (0xffb21a05), juce::Colour (0xffff5914),
                                         juce::Colour (0xffffd157), juce::Colour (0xffffd959),
                                         juce::Colour (0xffffa633), juce::Colour (0xfffff2a6)};
    static const RingColours lightColours{juce::Colour (0xfff0570f), juce::Colour (0xffdb2e08),
                                          juce::Colour (0xff8c0d03), juce::Colour (0xffe6470d),
                                          juce::Colour (0xffff9e2e), juce::Colour (0xfff28c1a),
                                          juce::Colour (0xfff27314), juce::Colour (0xffffd966)};
    return dark ? darkColours : lightColours;
}

/** The angle of the ring's control point k; k runs past one turn. */
float angleOf (int k)
{
    // Sixty points make one turn, 6 degrees apart: k = 15 is a quarter turn.
    return static_cast<float> (k) * twoPi / 60.0f;
}

juce::Point<float> polar (juce::Point<float> centre, float angle, float radius)
{
    return {centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle)};
}

/** The clip for one small shape: first narrowed to the shape's surroundings, so that the renderer works on
    the shape's few lines instead of all of the component's, then cut around the cap where the surroundings
    reach the cap; away from it the cut would leave every pixel as it is. */
class ClipAround
{
public:
    ClipAround (juce::Graphics& g, juce::Rectangle<float> shape, const juce::Path& outsideCap,
                juce::Rectangle<float> cap)
        : saved (g)
    {
        // The two extra pixels leave room for antialiased edges. When nothing of the shape is
        // inside the current clip, reduceClipRegion returns false and the costlier cut around the
        // cap is skipped. The saved state brings the old clip back when the object goes out of
        // scope.
        const auto surroundings = shape.getSmallestIntegerContainer().expanded (2);
        if (g.reduceClipRegion (surroundings) && surroundings.toFloat().intersects (cap.expanded (2.0f)))
            g.reduceClipRegion (outsideCap);
    }

private:
    const juce::Graphics::ScopedSaveState saved;
};

/** A square around the cap: the cap's radius is at most the ring's inner radius. */
juce::Rectangle<float> capSquare (juce::Point<float> centre, float innerRadius)
{
    return juce::Rectangle<float> (2.0f * innerRadius, 2.0f * innerRadius).withCentre (centre);
}

void rebirth (LavaRing::Ember& ember, std::uint32_t& state, float riseScale, float lifeBase, float lifeRange)
{
    // The four draws share one generator, so their order decides which number each field gets. The
    // size comes out between 0.6 and 1.5 pixels.
    ember.angle = LavaRing::draw (state) * twoPi;
    ember.rise = riseScale * LavaRing::draw (state);
    ember.life = lifeBase + lifeRange * LavaRing::draw (state);
    ember.size = 0.6f + 0.9f * LavaRing::draw (state);
}
} // namespace

float LavaRing::draw (std::uint32_t& state) noexcept
{
    // Relies on unsigned overflow wrapping round. A float holds 24 bits exactly, so the cast below
    // loses nothing, and 0xFFFFFF gives exactly 1.
    state = state * 1664525u + 1013904223u;
    return static_cast<float> (state & 0xFFFFFFu) / 16777215.0f;
}

LavaRing::LavaRing()
{
    setInterceptsMouseClicks (false, false);

    // Seeded so the embers start scattered at all ages, the same way every time.
    std::uint32_t seed = 0xA3B1C5D7u;
    for (auto& ember : embers)
        rebirth (ember, seed, 1.0f, 0.0f, 1.0f);
    rngState = seed;
}

void LavaRing::setEffectsEnabled (bool shouldAnimate)
{
    if (shouldAnimate == effectsEnabled)
        return;

    effectsEnabled = shouldAnimate;
    if (!effectsEnabled)
    {
        // With both levels at zero, switching the effects on again shows nothing until a new level
        // is set, and the ring then grows from zero.
        level = 0.0f;
        smoothedLevel = 0.0f;
    }
    // step does nothing while the effects are off, so this repaint is what takes the last drawn
    // ring off the screen.
    repaint();
}

void LavaRing::step()
{
    if (!effectsEnabled)
        return;

    // Closes 18 % of the gap on each step: from 0 towards 1 it goes 0.18, 0.328, 0.449.
    smoothedLevel += (level - smoothedLevel) * 0.18f;
    const float s = smoothedLevel;
    ++tickCount;

    const float lifeStep = 0.025f + 0.02f * s;
    const float riseStep = 0.006f + 0.012f * s;
    for (auto& ember : embers)
    {
        // A reborn ember starts near the ring, with a rise of at most 0.18 and a life of 0.9 to
        // 1.3. At s = 0 that life lasts about 36 to 52 steps, at s = 1 about 20 to 29. Each
        // rebirth also moves rngState on, which reshapes the ring's jitter and the sparks.
        ember.life -= lifeStep;
        if (ember.life > 0.0f)
            ember.rise += riseStep;
        else
            rebirth (ember, rngState, 0.18f, 0.9f, 0.4f);
    }

    // What was painted since the last step goes, and what this step draws comes; the rest stays as it is.
    // One rectangle around both: the embers near the glow's square would otherwise cut it into many small
    // pieces, each a separate area for the renderer and a separate copy to the screen.
    auto areas = std::exchange (paintedAreas, {});
    // Must come after the strength, tick and embers have moved, so that it gives the places of the
    // coming paint. The exchange has emptied the member list for the next paints to fill. On the
    // step where the ring fades out this adds nothing, but the old areas still get the repaint
    // that clears them.
    areas.add (drawnAreas());
    if (!areas.isEmpty())
        repaint (areas.getBounds());
}

bool LavaRing::drawsAnything() const noexcept
{
    // The target level lets the ring start before the smoothed one has moved; the smoothed one
    // keeps it drawn while it fades. After a drop from 1 to 0 it takes 20 steps to fall below
    // 0.02.
    return effectsEnabled && (smoothedLevel >= 0.02f || level >= 0.02f);
}

juce::RectangleList<int> LavaRing::drawnAreas() const
{
    juce::RectangleList<int> areas;
    if (!drawsAnything())
        return areas;

    const auto [centre, R, capR, innerRadius, ringWidth] = geometry();
    const auto around = [] (juce::Point<float> at, float side)
    { return juce::Rectangle<float> (side, side).withCentre (at).getSmallestIntegerContainer(); };

    // The glow's edge, the ring's outermost point plus half its thicker stroke, or the longest spark,
    // whichever reaches further; two pixels more for antialiasing. The ring's curves stay inside the circle
    // through its outermost control point.
    const float s = smoothedLevel;
    float outermost = 0.0f;
    for (int k = 0; k < 60; ++k)
        outermost = std::max (outermost, ringRadiusAt (k, innerRadius, ringWidth, s));
    const float ringReach = outermost + 0.5f * std::max ((0.55f + 0.35f * s) * ringWidth, 1.2f + 1.4f * s);
    // These are the largest values paintSparks can reach: a start at 0.97 + 0.03 of the inner
    // radius, a length factor of 0.18 + 0.42 = 0.6, and a full stroke width as margin. A change
    // there has to be made here too, or sparks leave traces outside the repainted area.
    const float sparkReach = innerRadius + s * ringWidth * 0.6f + 0.9f + 1.1f * s;
    areas.add (around (centre, 2.0f * (std::max ({1.18f * R, ringReach, sparkReach}) + 2.0f)));

    // The same threshold and diameter as the embers have in paint, with one pixel more on each
    // side.
    if (smoothedLevel > 0.08f)
        for (const auto& ember : embers)
            areas.add (around (emberCentre (ember, centre, R, innerRadius, ringWidth),
                               ember.size * (1.0f + 0.8f * smoothedLevel) + 2.0f));

    areas.clipTo (getLocalBounds());
    return areas;
}

LavaRing::Geometry LavaRing::geometry() const noexcept
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    // A component of 200 by 200 with capRatio 0.51 gives R = 60, a cap radius and inner radius of
    // 30.6 and a ring width of 29.4. The inner radius never falls below the cap's, so the ring
    // starts outside the cap, and the width stays at least one pixel even when the cap is as large
    // as R.
    const float R = 0.3f * std::min (w, h);
    const float capR = capRatio * R;
    const float innerRadius = std::max (0.5f * R, capR);
    return {{w / 2.0f, h / 2.0f}, R, capR, innerRadius, std::max (R - innerRadius, 1.0f)};
}

juce::Point<float> LavaRing::emberCentre (const Ember& ember, juce::Point<float> centre, float radius,
                                          float innerRadius, float ringWidth) noexcept
{
    // Rising moves an ember outwards and also straight up, as y grows downwards. With R = 60, an
    // inner radius of 30.6 and a width of 29.4, a rise of 0.5 puts it 68.8 pixels from the centre
    // and then lifts it by 12.
    const float distance = innerRadius + ringWidth * (1.0f + 0.6f * ember.rise);
    return polar (centre, ember.angle, distance).translated (0.0f, -0.4f * ember.rise * radius);
}

void LavaRing::setGround (std::function<std::uint64_t()> keyOfGround,
                          std::function<void (juce::Graphics&)> paintTheGround)
{
    groundKey = std::move (keyOfGround);
    paintGround = std::move (paintTheGround);
    // An opaque component must fill all its bounds, as nothing behind it is painted, so the given
    // function has to cover the whole component. An empty function makes the ring see-through
    // again.
    setOpaque (paintGround != nullptr);
    repaint();
}

void LavaRing::paint (juce::Graphics& g)
{
    const bool drawing = drawsAnything();
    // Noted before drawing. Several paints may come between two steps, so areas are added and not
    // replaced.
    if (drawing)
        paintedAreas.add (drawnAreas());

    const bool dark = usesDarkLook (themeManager);
    const float s = smoothedLevel;
    const auto ring = geometry();
    const auto [centre, R, capR, innerRadius, ringWidth] = ring;

    // Even-odd clip: everything but the knob cap.
    juce::Path outsideCap;
    outsideCap.addRectangle (getLocalBounds().toFloat());
    outsideCap.addEllipse (centre.x - capR, centre.y - capR, 2.0f * capR, 2.0f * capR);
    outsideCap.setUsingNonZeroWinding (false);

    if (paintGround != nullptr)
    {
        // The ground and the glow stand still while the strength holds: one opaque picture of both.
        const auto key = CachedLayer::keyOf ({groundKey != nullptr ? groundKey() : 0u, drawing ? 1u : 0u,
                                              dark ? 1u : 0u, CachedLayer::bitsOf (s),
                                              CachedLayer::bitsOf (R), CachedLayer::bitsOf (capR)});
        // The key holds `drawing` beside the strength because a new level can switch the ring on
        // while the smoothed strength stands still. Without a groundKey the ground counts as
        // unchanging.
        groundLayer.draw (
            g, getLocalBounds(), key,
            [&] (juce::Graphics& layer)
            {
                {
                    // Keeps any clip, transform or colour set by the ground's painter from
                    // reaching the glow.
                    const juce::Graphics::ScopedSaveState ground (layer);
                    paintGround (layer);
                }
                // The glow has its own layer, so a new strength paints the ground again but only
                // copies the glow at another opacity.
                if (drawing)
                    drawGlow (layer, ring, outsideCap, dark);
            },
            true);
    }
    else if (drawing)
    {
        drawGlow (g, ring, outsideCap, dark);
    }

    if (!drawing)
        return;

    {
        // The sparks start at the cap's edge, so they share the ring's cut around the cap.
        const juce::Graphics::ScopedSaveState ringClip (g);
        g.reduceClipRegion (outsideCap);
        paintRing (g, centre, innerRadius, ringWidth, s, dark);
        if (s > 0.15f)
            paintSparks (g, centre, innerRadius, ringWidth, s, dark);
    }
    // Outside the ring's clip scope, because each ember sets its own smaller clip.
    if (s > 0.08f)
        paintEmbers (g, outsideCap, centre, R, innerRadius, ringWidth, s, dark);
}

void LavaRing::drawGlow (juce::Graphics& g, const Geometry& ring, const juce::Path& outsideCap, bool dark)
{
    // Only the glow's strength changes between frames: it is painted once at full strength, already cut
    // around the cap, and drawn at the strength's opacity.
    const auto& colours = coloursFor (dark);
    const auto glowBounds =
        juce::Rectangle<float> (2.36f * ring.radius, 2.36f * ring.radius).withCentre (ring.centre);
    // The strength is left out on purpose, as it only sets the opacity. The centre is included
    // because it can shift by half a pixel while the rounded area stays the same.
    const auto glowKey = CachedLayer::keyOf (
        {dark ? 1u : 0u, CachedLayer::bitsOf (ring.radius), CachedLayer::bitsOf (ring.capRadius),
         CachedLayer::bitsOf (ring.centre.x), CachedLayer::bitsOf (ring.centre.y)});
    const juce::Graphics::ScopedSaveState saved (g);
    // Has to be set before the draw, which copies the picture at the context's opacity: 0.16 at
    // strength 0, 0.66 at strength 1.
    g.setOpacity (0.16f + 0.5f * smoothedLevel);
    glowLayer.draw (g, glowBounds.getSmallestIntegerContainer(), glowKey,
                    [&] (juce::Graphics& layer)
                    {
                        layer.reduceClipRegion (outsideCap);
                        // The gradient ends at 1.18 R, half the ellipse's 2.36 R, so the glow
                        // reaches zero alpha right at its edge.
                        juce::ColourGradient glow (colours.glowCentre, ring.centre.x, ring.centre.y,
                                                   colours.glowEdge.withAlpha (0.0f),
                                                   ring.centre.x + 1.18f * ring.radius, ring.centre.y, true);
                        glow.addColour (0.55, colours.glowMiddle.withAlpha (0.7f));
                        glow.addColour (0.78, colours.glowEdge.withAlpha (0.35f));
                        layer.setGradientFill (glow);
                        layer.fillEllipse (glowBounds);
                    });
}

float LavaRing::ringRadiusAt (int k, float innerRadius, float ringWidth, float s) const noexcept
{
    const float theta = angleOf (k);
    const float t = static_cast<float> (tickCount);
    // Taking k modulo 60 gives points 60 and 61 the same jitter as 0 and 1. The sines below use
    // whole multiples of the angle, so they repeat after a turn as well and the ring meets itself.
    auto state = rngState ^ (static_cast<std::uint32_t> (k % 60) * 3635641u);
    const float n = draw (state);
    // The three parts add up to between -1 and 1, so at s = 1 the radius strays at most 0.75 of
    // the ring width from the ring's middle. The two waves travel in opposite directions as the
    // ticks go on.
    const float wobble = 0.5f * std::sin (3.0f * theta + 0.045f * t) +
                         0.3f * std::sin (7.0f * theta - 0.022f * t) + 0.4f * (n - 0.5f);
    return innerRadius + 0.5f * ringWidth + (0.35f + 0.4f * s) * ringWidth * wobble;
}

void LavaRing::paintRing (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float ringWidth,
                          float s, bool dark) const
{
    const auto& colours = coloursFor (dark);
    const auto radiusOf = [&] (int k) { return ringRadiusAt (k, innerRadius, ringWidth, s); };

    juce::Path ring;
    ring.startNewSubPath (polar (centre, angleOf (0), radiusOf (0)));
    // Each curve bends towards point k and ends halfway to the next, which hides the corners: k =
    // 1 bends towards 6 degrees and ends at 9. The last one asks for point 61, past the full turn.
    for (int k = 1; k <= 60; ++k)
    {
        const float rk = radiusOf (k);
        const float midAngle = (angleOf (k) + angleOf (k + 1)) / 2.0f;
        ring.quadraticTo (polar (centre, angleOf (k), rk),
                          polar (centre, midAngle, (rk + radiusOf (k + 1)) / 2.0f));
    }
    ring.closeSubPath();

    const juce::PathStrokeType::JointStyle curved = juce::PathStrokeType::curved;
    g.setColour (colours.ringBody.withAlpha (0.2f + 0.4f * s));
    // One path is stroked twice: a wide, faint body, then a thin, bright line on top. At s = 1
    // they are 0.9 of the ring width and 2.6 pixels wide.
    g.strokePath (
        ring, juce::PathStrokeType ((0.55f + 0.35f * s) * ringWidth, curved, juce::PathStrokeType::rounded));
    g.setColour (colours.ringHighlight.withAlpha (0.62f + 0.32f * s));
    g.strokePath (ring, juce::PathStrokeType (1.2f + 1.4f * s, curved, juce::PathStrokeType::rounded));
}

void LavaRing::paintSparks (juce::Graphics& g, juce::Point<float> centre, float innerRadius, float ringWidth,
                            float s, bool dark) const
{
    g.setColour (coloursFor (dark).spark.withAlpha (0.45f * s));
    const juce::PathStrokeType stroke (0.9f + 1.1f * s, juce::PathStrokeType::mitered,
                                       juce::PathStrokeType::butt);

    // The cast rounds down: 7 sparks at s = 0.5, 12 at s = 1.
    const int count = static_cast<int> (3.0f + 9.0f * s);
    for (int j = 0; j < count; ++j)
    {
        // The shift keeps the seed for four ticks, so a spark holds its shape that long unless a
        // reborn ember changes rngState first.
        auto state = (static_cast<std::uint32_t> (j) * 0x85EBCA6Bu) ^ rngState ^ (tickCount >> 2);
        const float angle = twoPi * draw (state);
        const float d0 = innerRadius * (0.97f + 0.03f * draw (state));
        const float d1 = d0 + s * ringWidth * (0.18f + 0.42f * draw (state));
        const float bend = 0.12f * (draw (state) - 0.5f);

        juce::Path spark;
        spark.startNewSubPath (polar (centre, angle, d0));
        spark.quadraticTo (polar (centre, angle + bend, (d0 + d1) / 2.0f),
                           polar (centre, angle + 1.4f * bend, d1));
        // Narrowed to the spark's surroundings, so that the renderer works on its few lines only.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (spark.getBounds()
                                .expanded (2.0f * stroke.getStrokeThickness())
                                .getSmallestIntegerContainer()
                                .expanded (2));
        g.strokePath (spark, stroke);
    }
}

void LavaRing::paintEmbers (juce::Graphics& g, const juce::Path& outsideCap, juce::Point<float> centre,
                            float radius, float innerRadius, float ringWidth, float s, bool dark) const
{
    const auto& colours = coloursFor (dark);
    const auto capBox = capSquare (centre, innerRadius);
    for (const auto& ember : embers)
    {
        // Life above 1 counts as 1, so an ember born at 1.3 stays at full strength for a while
        // before it fades.
        const float alpha = juce::jlimit (0.0f, 1.0f, ember.life) * s;
        const auto at = emberCentre (ember, centre, radius, innerRadius, ringWidth);
        const float diameter = ember.size * (1.0f + 0.8f * s);
        // Lives for one pass of the loop, so the next ember starts from the full clip again.
        const ClipAround clip (g, juce::Rectangle<float> (diameter, diameter).withCentre (at), outsideCap,
                               capBox);

        g.setColour (colours.ember.withAlpha (0.8f * alpha));
        g.fillEllipse (at.x - diameter / 2.0f, at.y - diameter / 2.0f, diameter, diameter);
        const float core = 0.36f * diameter;
        g.setColour (colours.emberCore.withAlpha (0.92f * alpha));
        g.fillEllipse (at.x - core / 2.0f, at.y - core / 2.0f, core, core);
    }
}
} // namespace tharn
