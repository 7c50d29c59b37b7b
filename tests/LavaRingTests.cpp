#include "UiTestHelpers.h"
#include "ui/LavaRing.h"
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The pixel sizes in the tests below follow from this side: R is 0.3 of it, and the cap is 0.51 R,
// the ratio that the setup test expects of the ring itself.
constexpr int ringSide = 200; // R = 60 px, the cap 30.6 px, the ring from 30.6 to 60 px
constexpr float centre = ringSide / 2.0f;
constexpr float ringRadius = 0.3f * ringSide;
constexpr float capRadius = 0.51f * ringRadius;

/** Renders like JUCE's software renderer and notes, in order, the fill and the bounds of every shape and
    picture drawn. Strokes reach the renderer as filled outlines, so each stroke and each filled circle is one
    entry; a picture's entry holds the picture and, as its fill, the opacity it is drawn at. */
class FillRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    // Each draw adds one entry to all three vectors, so the same index describes the same draw in
    // each of them. The fill is read from the renderer's current state before the call is passed
    // on, so the image is still really drawn.
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        fills.push_back (stack->fillType);
        shapes.push_back (path.getBoundsTransformed (transform));
        // A null image keeps the three vectors the same length; without it a later picture would
        // sit at the wrong index.
        pictures.emplace_back();
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
    }

    void drawImage (const juce::Image& picture, const juce::AffineTransform& transform) override
    {
        fills.push_back (stack->fillType);
        // The picture's own bounds start at its origin, so the transform is what places and scales
        // it on the ring.
        shapes.push_back (picture.getBounds().toFloat().transformedBy (transform));
        pictures.push_back (picture);
        juce::LowLevelGraphicsSoftwareRenderer::drawImage (picture, transform);
    }

    std::vector<juce::FillType> fills;
    std::vector<juce::Rectangle<float>> shapes;
    std::vector<juce::Image> pictures;
};

// The outcome of one paint, copied out of the recorder so that it outlives the renderer. An entry
// in pictures is a null image where the draw was a path.
struct RingPainting
{
    juce::Image image;
    std::vector<juce::FillType> fills;
    std::vector<juce::Rectangle<float>> shapes;
    std::vector<juce::Image> pictures;
};

RingPainting paintRing (tharn::LavaRing& ring)
{
    // The image starts fully transparent, so a pixel with any alpha afterwards was drawn by the
    // ring.
    RingPainting painting{
        juce::Image (juce::Image::ARGB, ring.getWidth(), ring.getHeight(), true), {}, {}, {}};
    FillRecorder recorder (painting.image);
    {
        juce::Graphics g (recorder);
        ring.paint (g);
    }
    painting.fills = recorder.fills;
    painting.shapes = recorder.shapes;
    painting.pictures = recorder.pictures;
    return painting;
}

// Compares the whole colour, opacity included, so the caller has to build the expected opacity
// with the same formula as the ring. Gradient and picture fills are skipped by isColour().
int countFillsOf (const RingPainting& painting, juce::Colour colour)
{
    return static_cast<int> (std::count_if (painting.fills.begin(), painting.fills.end(),
                                            [colour] (const juce::FillType& fill)
                                            { return fill.isColour() && fill.colour == colour; }));
}

// Only meaningful for an image that started transparent and a ring without a ground; an opaque
// ground would make every pixel count.
int countDrawnPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

/** Counts repaint requests: JUCE asks a component's cached image to invalidate itself on every repaint. */
struct RepaintCounter : public juce::CachedComponentImage
{
    // Empty because nothing is to be cached; tests call the ring's own paint() directly.
    void paint (juce::Graphics&) override {}
    // The comparison is true after any increment. Returning true lets JUCE carry the repaint on to
    // the parent as it would without a cached image.
    bool invalidateAll() override { return ++repaints > 0; }
    bool invalidate (const juce::Rectangle<int>&) override { return ++repaints > 0; }
    void releaseResources() override {}

    int repaints = 0;
};

class LavaRingFixture : public ::testing::Test
{
protected:
    // Size and visibility come first, so that the repaints they cause are not counted. JUCE drops
    // repaint requests of an invisible component, so without setVisible() the counter would stay
    // at 0 whatever the ring did.
    void SetUp() override
    {
        ring.setSize (ringSide, ringSide);
        ring.setVisible (true);
        repaintCounter = new RepaintCounter();
        ring.setCachedComponentImage (repaintCounter); // the ring owns it from here
        repaintCounter->repaints = 0;                  // installing it repainted once
    }

    /** Full strength at once, as if the macro had sat at `strength` for a long time. */
    void holdStrength (float strength)
    {
        // With both values equal the smoothing has no distance left to cover, so later steps move
        // the embers and the tick count but leave the strength exactly here. Setting only one of
        // them would start a fade.
        ring.level = strength;
        ring.smoothedLevel = strength;
    }

    tharn::LavaRing ring;
    // Borrowed from the ring, so it is valid only while the ring keeps this cached image.
    RepaintCounter* repaintCounter = nullptr;
};

// Takes a 24-bit colour: the top byte is filled in first, then replaced by the opacity, which JUCE
// rounds to a byte.
juce::Colour withOpacity (juce::uint32 rgb, float opacity)
{
    return juce::Colour (0xff000000 | rgb).withAlpha (opacity);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Construction and animation

TEST (LavaRingSetup, SeedsTheEmbersFromAFixedStateAndStartsAnimating)
{
    const tharn::LavaRing ring;

    // Pins the exact state, so a change in the seed, the generator or the number of draws per
    // ember shows up here.
    EXPECT_EQ (ring.rngState, 0x5935848Fu) << "56 generator steps from 0xA3B1C5D7";
    // The first ember comes from the first four steps after the seed.
    EXPECT_NEAR (ring.embers[0].angle, 1.7833764f, 1e-5f);
    EXPECT_NEAR (ring.embers[0].rise, 0.8009053f, 1e-6f);
    EXPECT_NEAR (ring.embers[0].life, 0.3066871f, 1e-6f);
    EXPECT_NEAR (ring.embers[0].size, 1.3255781f, 1e-6f);
    // Both ends are allowed, because a draw can be exactly 0 or exactly 1: a size of 0.6 + 0.9 *
    // draw then runs from 0.6 to 1.5.
    for (const auto& ember : ring.embers)
    {
        EXPECT_GE (ember.angle, 0.0f);
        EXPECT_LE (ember.angle, juce::MathConstants<float>::twoPi);
        EXPECT_GE (ember.size, 0.6f);
        EXPECT_LE (ember.size, 1.5f);
    }

    EXPECT_TRUE (ring.isAnimating());
    EXPECT_TRUE (ring.effectsEnabled);
    EXPECT_EQ (ring.tickCount, 0u);
    EXPECT_EQ (ring.smoothedLevel, 0.0f);
    EXPECT_EQ (ring.capRatio, 0.51f);
}

// Both flags start as true, so the test fails if the query leaves either of them alone.
TEST (LavaRingSetup, LetsEveryClickThrough)
{
    const tharn::LavaRing ring;
    bool interceptsItself = true;
    bool interceptsChildren = true;
    ring.getInterceptsMouseClicks (interceptsItself, interceptsChildren);
    EXPECT_FALSE (interceptsItself);
    EXPECT_FALSE (interceptsChildren);
}

// One point on the smoothing curve towards level 1. Each tick keeps 0.82 of the remaining
// distance: after two ticks 0.82 * 0.82 = 0.6724 remains, so the strength is 0.3276.
struct SmoothingCase
{
    int ticks;
    float strength; // 1 - 0.82^ticks
};

class LavaRingSmoothing : public ::testing::TestWithParam<SmoothingCase>
{
};

TEST_P (LavaRingSmoothing, StrengthMoves18PercentOfTheWayEachTick)
{
    tharn::LavaRing ring;
    ring.level = 1.0f;
    for (int tick = 0; tick < GetParam().ticks; ++tick)
        ring.step();
    EXPECT_NEAR (ring.smoothedLevel, GetParam().strength, 1e-5f);
    EXPECT_EQ (ring.tickCount, static_cast<std::uint32_t> (GetParam().ticks));
}

INSTANTIATE_TEST_SUITE_P (Ticks, LavaRingSmoothing,
                          ::testing::Values (SmoothingCase{1, 0.18f}, SmoothingCase{2, 0.3276f},
                                             SmoothingCase{5, 0.6292602f}, SmoothingCase{20, 0.9811080f}));

// Brackets the drawing threshold of 0.02 from both sides: 0.82^19 is about 0.0230 and still draws,
// 0.82^20 is about 0.0189 and does not.
TEST_F (LavaRingFixture, FadesOutTwentyTicksAfterTheMacroDrops)
{
    holdStrength (1.0f);
    ring.level = 0.0f;
    for (int tick = 0; tick < 19; ++tick)
        ring.step();
    EXPECT_NEAR (ring.smoothedLevel, 0.0230390f, 1e-6f);
    EXPECT_GT (countDrawnPixels (paintRing (ring).image), 0) << "after 19 ticks, 0.82^19 > 0.02";

    ring.step();
    EXPECT_LT (ring.smoothedLevel, 0.02f);
    EXPECT_EQ (countDrawnPixels (paintRing (ring).image), 0) << "after 20 ticks, 0.82^20 < 0.02";
    EXPECT_TRUE (ring.isAnimating()) << "the embers keep ageing while nothing is drawn";
}

// Ageing embers alone must not ask for repaints, or an idle ring would cost drawing time on every
// tick.
TEST_F (LavaRingFixture, DrawsNothingWhileTheMacroIsAtZero)
{
    for (int tick = 0; tick < 10; ++tick)
        ring.step();
    EXPECT_TRUE (paintRing (ring).fills.empty());
    EXPECT_TRUE (ring.isAnimating());
    EXPECT_EQ (repaintCounter->repaints, 0) << "nothing drawn, nothing to repaint";
}

class LavaRingRepaints : public ::testing::TestWithParam<float>
{
};

// After each step the picture brought up to date from the requested areas must equal a full
// repaint. A request that is too small leaves stale pixels and fails the comparison; one that is
// too large fails the area limit.
TEST_P (LavaRingRepaints, EachStepRepaintsAllThatChangedAndNoMore)
{
    tharn::LavaRing ring;
    ring.setSize (ringSide, ringSide);
    ring.level = ring.smoothedLevel = GetParam();
    tharn::test::WindowPicture window (ring);

    for (int step = 0; step < 60; ++step)
    {
        // Half-way the macro drops to zero: the ring fades out and then stops repainting.
        if (step == 30)
            ring.level = 0.0f;
        ring.step();
        const auto repainted = window.update();
        EXPECT_EQ (tharn::test::largestDifference (window.picture, tharn::test::paintToImage (ring)), 0)
            << "step " << step;
        // The limit is 30000 of 40000 pixels. The glow's circle has a radius of 70.8 px, so its
        // bounding square of 142 by 142 is 20164 pixels, which leaves room for embers outside it.
        EXPECT_LT (tharn::test::areaOf (repainted), ringSide * ringSide * 3 / 4)
            << "the ring's circle and the embers, not the whole square";
        // Step 30 is the first towards zero, so step 49 is the twentieth. Even from full strength
        // the ring falls below 0.02 there, and that step may still repaint to wipe the last
        // picture. From 52 on there is nothing left to clear.
        if (step >= 52)
        {
            EXPECT_TRUE (repainted.isEmpty()) << "step " << step << ": faded out";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Strengths, LavaRingRepaints, ::testing::Values (0.05f, 0.5f, 1.0f));

// Replays the generator beside the ring and predicts each ember from it. The state has to be
// copied before the step, because the ring's own state moves on with each rebirth.
TEST_F (LavaRingFixture, EmbersAgeAndAreRebornFromTheGenerator)
{
    // 0.01 - 0.025 is below zero, which guarantees at least one rebirth whatever the lives of the
    // seeded embers are.
    ring.embers[3].life = 0.01f; // dies in the next tick
    const auto before = ring.embers;

    // The generator as the embers use it: one step, then the low 24 bits scaled to [0, 1].
    std::uint32_t state = ring.rngState;
    const auto draw = [&state]
    {
        // Unsigned arithmetic wraps at 32 bits, which is part of the generator.
        state = state * 1664525u + 1013904223u;
        return static_cast<float> (state & 0xFFFFFFu) / 16777215.0f;
    };

    ring.step(); // strength 0: life falls by 0.025, rise grows by 0.006

    int rebirths = 0;
    for (size_t index = 0; index < before.size(); ++index)
    {
        const auto& ember = ring.embers[index];
        // Uses the life from before the step, since a reborn ember's new life no longer tells that
        // it died. An ember that reaches exactly zero counts as dead.
        if (before[index].life - 0.025f > 0.0f)
        {
            EXPECT_FLOAT_EQ (ember.life, before[index].life - 0.025f) << "ember " << index;
            EXPECT_FLOAT_EQ (ember.rise, before[index].rise + 0.006f) << "ember " << index;
            continue;
        }
        // Reborn from the next four draws, in ember order; it does not rise in this tick.
        ++rebirths;
        // Each draw stands in its own statement because the order matters: angle, rise, life,
        // size. Swapping two of these lines would hand each the other's number.
        EXPECT_FLOAT_EQ (ember.angle, draw() * juce::MathConstants<float>::twoPi) << "ember " << index;
        EXPECT_FLOAT_EQ (ember.rise, 0.18f * draw()) << "ember " << index;
        EXPECT_FLOAT_EQ (ember.life, 0.9f + 0.4f * draw()) << "ember " << index;
        EXPECT_FLOAT_EQ (ember.size, 0.6f + 0.9f * draw()) << "ember " << index;
    }
    EXPECT_GE (rebirths, 1);
    // Equal states also prove that surviving embers took no draws and that no ember took more than
    // four.
    EXPECT_EQ (ring.rngState, state) << "the generator keeps the last step";
}

// ---------------------------------------------------------------------------------------------------------
// Switching the effects

TEST_F (LavaRingFixture, SwitchingOnWhileOnChangesNothing)
{
    // A non-zero strength makes a reset visible: if switching on restarted the ring, the level
    // would drop to 0.
    holdStrength (0.7f);
    ring.setEffectsEnabled (true);

    EXPECT_EQ (repaintCounter->repaints, 0);
    EXPECT_TRUE (ring.isAnimating());
    EXPECT_EQ (ring.level, 0.7f);
    EXPECT_EQ (ring.smoothedLevel, 0.7f);
}

// Checks the state right after the switch, then that paint() and step() themselves respect it, and
// last that a repeated switch causes no second repaint.
TEST_F (LavaRingFixture, SwitchingOffStopsTheAnimationZeroesTheStrengthAndKeepsTheEmbers)
{
    holdStrength (0.7f);
    const auto embersBefore = ring.embers;

    ring.setEffectsEnabled (false);

    EXPECT_FALSE (ring.isAnimating());
    EXPECT_FALSE (ring.effectsEnabled);
    EXPECT_EQ (ring.level, 0.0f);
    EXPECT_EQ (ring.smoothedLevel, 0.0f);
    EXPECT_EQ (repaintCounter->repaints, 1);
    for (size_t index = 0; index < embersBefore.size(); ++index)
        EXPECT_EQ (ring.embers[index].life, embersBefore[index].life);

    // Even with a strength written afterwards, a switched-off ring draws nothing, and its steps do nothing.
    holdStrength (1.0f);
    // The strength is 1 at this point, so the empty list comes from the switch and not from the
    // 0.02 threshold.
    EXPECT_TRUE (paintRing (ring).fills.empty());
    const auto ticksBefore = ring.tickCount;
    ring.step();
    EXPECT_EQ (ring.tickCount, ticksBefore);
    EXPECT_EQ (ring.embers[0].life, embersBefore[0].life);

    ring.setEffectsEnabled (false);
    EXPECT_EQ (repaintCounter->repaints, 1) << "switching off twice repaints once";
}

TEST_F (LavaRingFixture, SwitchingBackOnResumesTheAnimation)
{
    ring.setEffectsEnabled (false);
    ring.setEffectsEnabled (true);

    EXPECT_TRUE (ring.isAnimating());
    // One repaint for switching off and one for switching on.
    EXPECT_EQ (repaintCounter->repaints, 2);
    EXPECT_EQ (ring.smoothedLevel, 0.0f) << "the strength rises again from 0 as the editor feeds the level";
}

// ---------------------------------------------------------------------------------------------------------
// Painting

struct SparkCase
{
    float strength;
    int sparks;
};

// Uses WithParamInterface because the fixture already derives from ::testing::Test; TestWithParam
// would bring in that base a second time.
class LavaRingSparks : public LavaRingFixture, public ::testing::WithParamInterface<SparkCase>
{
};

TEST_P (LavaRingSparks, DrawsThreeToTwelveSparksByStrength)
{
    const float s = GetParam().strength;
    holdStrength (s);
    // The sparks are the only strokes in the spark colour.
    const auto sparkColour = withOpacity (0xFFD959, 0.45f * s);
    for (int tick = 0; tick < 9; ++tick)
    {
        EXPECT_EQ (countFillsOf (paintRing (ring), sparkColour), GetParam().sparks) << "tick " << tick;
        ring.step();
    }
}

INSTANTIATE_TEST_SUITE_P (Strengths, LavaRingSparks,
                          ::testing::Values (SparkCase{1.0f, 12}, SparkCase{0.16f, 4}, SparkCase{0.5f, 7},
                                             SparkCase{0.15f, 0}, SparkCase{0.05f, 0}));

// The threshold itself still counts as too weak: 0.08 draws no embers, 0.09 draws them all.
TEST_F (LavaRingFixture, EmbersAppearAboveEightPercentStrength)
{
    const auto emberFills = [this]
    {
        const auto fills = paintRing (ring).fills;
        return std::count_if (fills.begin(), fills.end(),
                              [] (const juce::FillType& fill) {
                                  // The opacity is stripped before comparing, because it differs
                                  // with each ember's life. Only the outer circle has this colour,
                                  // so each ember counts once although it is drawn as two circles.
                                  return fill.isColour() &&
                                         fill.colour.withAlpha (1.0f) == juce::Colour (0xffffa633);
                              });
    };
    holdStrength (0.08f);
    EXPECT_EQ (emberFills(), 0);
    holdStrength (0.09f);
    EXPECT_EQ (emberFills(), tharn::LavaRing::numEmbers);
}

// Places three embers by hand and looks them up by index in the list of shapes. It breaks if
// anything else is drawn ahead of the embers at this strength.
TEST_F (LavaRingFixture, EmbersDriftOutwardAndFloatUp)
{
    const float s = 0.1f; // embers but no sparks: the circles follow the glow and the two ring strokes
    holdStrength (s);
    // The values are angle, rise, life and size. Angles turn clockwise on screen because y grows
    // downwards, so a quarter turn points down.
    ring.embers[0] = {0.0f, 0.0f, 1.0f, 1.0f};                               // right, unrisen
    ring.embers[1] = {juce::MathConstants<float>::halfPi, 1.0f, 0.5f, 1.5f}; // below, risen
    ring.embers[2] = {juce::MathConstants<float>::pi, 0.5f, 0.25f, 0.6f};    // left, half risen
    const auto painting = paintRing (ring);

    // The ring starts at the cap (0.51 R) and is 0.49 R wide; an ember sits beyond its outer edge by
    // 0.6 ring widths per unit of rise and floats up by 0.4 R per unit of rise.
    const float ringStart = capRadius;
    const float ringWidth = ringRadius - capRadius;
    // In pixels these are (160, 100), then (100, 153.64) from 100 + 30.6 + 47.04 - 24, and (31.18,
    // 88) from 100 - 30.6 - 38.22 and 100 - 12.
    const juce::Point<float> expectedCentres[] = {
        {centre + ringStart + ringWidth, centre},
        {centre, centre + ringStart + 1.6f * ringWidth - 0.4f * ringRadius},
        {centre - ringStart - 1.3f * ringWidth, centre - 0.2f * ringRadius}};
    const float sizes[] = {1.0f, 1.5f, 0.6f};
    for (size_t ember = 0; ember < 3; ++ember)
    {
        // Entry 0 is the glow and entries 1 and 2 are the ring strokes, so ember 0 has its outer
        // circle at 3 and its core at 4, ember 1 at 5 and 6.
        const auto& outer = painting.shapes[3 + 2 * ember];
        const auto& core = painting.shapes[4 + 2 * ember];
        // At strength 0.1 an ember of size 1.5 is 1.5 * 1.08 = 1.62 px wide and its core about
        // 0.58 px.
        const float diameter = sizes[ember] * (1.0f + 0.8f * s);
        EXPECT_NEAR (outer.getCentreX(), expectedCentres[ember].x, 1e-3f) << "ember " << ember;
        EXPECT_NEAR (outer.getCentreY(), expectedCentres[ember].y, 1e-3f) << "ember " << ember;
        EXPECT_NEAR (outer.getWidth(), diameter, 1e-3f) << "ember " << ember;
        EXPECT_NEAR (core.getCentreX(), expectedCentres[ember].x, 1e-3f) << "ember " << ember;
        EXPECT_NEAR (core.getWidth(), 0.36f * diameter, 1e-3f) << "ember " << ember;
    }
}

class LavaRingSurroundsTheCap : public LavaRingFixture, public ::testing::WithParamInterface<int>
{
};

// Paints at full strength, where the most is drawn, and at several tick counts, since the moving
// parts could reach the cap in one frame and miss it in another.
TEST_P (LavaRingSurroundsTheCap, NothingIsDrawnInsideTheKnobCap)
{
    holdStrength (1.0f);
    for (int tick = 0; tick < GetParam(); ++tick)
        ring.step();
    const auto image = paintRing (ring).image;

    int insideCap = 0;
    int onTheRing = 0;
    for (int y = 0; y < ringSide; ++y)
        for (int x = 0; x < ringSide; ++x)
        {
            // Distances are measured from pixel centres, hence the added half.
            const float distance = std::hypot (x + 0.5f - centre, y + 0.5f - centre);
            const bool drawn = image.getPixelAt (x, y).getAlpha() > 0;
            // Half a pixel's diagonal of antialiasing at the edge of the clip.
            if (distance < capRadius - 0.71f)
                insideCap += drawn ? 1 : 0;
            else if (distance < 0.75f * ringRadius)
                onTheRing += drawn ? 1 : 0;
        }
    EXPECT_EQ (insideCap, 0);
    // The band from the cap's edge out to 0.75 R = 45 px holds roughly 3400 pixels, so an empty or
    // badly shrunken ring cannot pass.
    EXPECT_GT (onTheRing, 1000) << "the glow and the ring reach right up to the cap";
}

INSTANTIATE_TEST_SUITE_P (Ticks, LavaRingSurroundsTheCap, ::testing::Values (0, 1, 7, 40, 333));

namespace
{
enum class Look
{
    noTheme,
    dark,
    light
};

struct RingPalette
{
    juce::uint32 glowCentre, glowMiddle, glowEdge, ringBody, ringHighlight, spark, ember, emberCore;
};

// A ring without a theme manager uses the same colours as the dark theme, so both looks share the
// second row.
RingPalette paletteFor (Look look)
{
    if (look == Look::light)
        return {0xF0570F, 0xDB2E08, 0x8C0D03, 0xE6470D, 0xFF9E2E, 0xF28C1A, 0xF27314, 0xFFD966};
    return {0xFF8C2E, 0xFF400D, 0xB21A05, 0xFF5914, 0xFFD157, 0xFFD959, 0xFFA633, 0xFFF2A6};
}

// The names go into test names and file names, so they hold letters only, as GoogleTest requires
// of a parameter name.
const char* lookName (Look look)
{
    return look == Look::noTheme ? "NoTheme" : look == Look::dark ? "Dark" : "Light";
}

/** The glow drawn straight from its description: a radial gradient from the centre out to 1.18 R at an
    opacity, everywhere but inside the cap. */
juce::Image describedGlow (const RingPalette& palette, float opacity)
{
    juce::Image image (juce::Image::ARGB, ringSide, ringSide, true);
    juce::Graphics g (image);
    juce::Path outsideCap;
    outsideCap.addRectangle (0.0f, 0.0f, (float)ringSide, (float)ringSide);
    outsideCap.addEllipse (centre - capRadius, centre - capRadius, 2.0f * capRadius, 2.0f * capRadius);
    // With even-odd filling the circle inside the rectangle becomes a hole. Under the non-zero
    // rule it could be filled as well, and the glow would cover the cap.
    outsideCap.setUsingNonZeroWinding (false);
    g.reduceClipRegion (outsideCap);

    juce::ColourGradient glow (withOpacity (palette.glowCentre, opacity), centre, centre,
                               withOpacity (palette.glowEdge, 0.0f), centre + 1.18f * ringRadius, centre,
                               true);
    // The stops lie at fractions of the 70.8 px radius, and each scales with the same opacity, so
    // an opacity of 1 gives the glow at full strength.
    glow.addColour (0.55, withOpacity (palette.glowMiddle, 0.7f * opacity));
    glow.addColour (0.78, withOpacity (palette.glowEdge, 0.35f * opacity));
    g.setGradientFill (glow);
    const float glowRadius = 1.18f * ringRadius;
    g.fillEllipse (centre - glowRadius, centre - glowRadius, 2.0f * glowRadius, 2.0f * glowRadius);
    return image;
}
} // namespace

class LavaRingLook : public LavaRingFixture, public ::testing::WithParamInterface<Look>
{
protected:
    void SetUp() override
    {
        // The base sets the ring's size and the repaint counter, so it has to run first.
        LavaRingFixture::SetUp();
        // Index 1 is the light theme and 0 the dark one.
        themes.current = GetParam() == Look::light ? 1 : 0;
        ring.themeManager = GetParam() == Look::noTheme ? nullptr : &themes;
    }

    tharn::ThemeManager themes;
};

TEST_P (LavaRingLook, PaintsGlowRingSparksAndEmbersInThatOrder)
{
    const auto palette = paletteFor (GetParam());
    const float s = 0.6f;
    holdStrength (s);
    // Moves the embers and the tick away from their initial state while the strength stays at 0.6.
    for (int tick = 0; tick < 5; ++tick)
        ring.step();

    const auto painting = paintRing (ring);
    const int sparks = 8; // trunc (3 + 9 * 0.6)
    // A fatal check, because the indices used below would run past the end of the lists if the
    // count were wrong.
    ASSERT_EQ (painting.fills.size(), static_cast<size_t> (3 + sparks + 2 * tharn::LavaRing::numEmbers));

    // The glow is the described gradient at full strength, cut around the cap, kept as a picture over the
    // glow's circle and drawn at the glow's opacity.
    const auto& glow = painting.pictures[0];
    ASSERT_TRUE (glow.isValid());
    // The opacity is stored as a byte: 0.46 * 255 = 117.3 becomes 117, which reads back as 0.4588,
    // within half a byte step of 0.46.
    EXPECT_NEAR (painting.fills[0].getOpacity(), 0.16f + 0.5f * s, 0.5f / 255.0f) << "an opacity byte";
    const auto glowArea = painting.shapes[0].toNearestInt();
    const float glowRadius = 1.18f * ringRadius;
    // The circle spans 29.2 to 170.8 px, so the picture covers the whole pixels from 29 to 171 and
    // is 142 px wide.
    EXPECT_EQ (glowArea, juce::Rectangle<float> (centre - glowRadius, centre - glowRadius, 2.0f * glowRadius,
                                                 2.0f * glowRadius)
                             .getSmallestIntegerContainer());
    EXPECT_EQ (
        tharn::test::largestDifference (glow, describedGlow (palette, 1.0f).getClippedImage (glowArea)), 0);

    EXPECT_EQ (painting.fills[1].colour, withOpacity (palette.ringBody, 0.2f + 0.4f * s));
    EXPECT_EQ (painting.fills[2].colour, withOpacity (palette.ringHighlight, 0.62f + 0.32f * s));
    for (int spark = 0; spark < sparks; ++spark)
        EXPECT_EQ (painting.fills[static_cast<size_t> (3 + spark)].colour,
                   withOpacity (palette.spark, 0.45f * s));
    for (int ember = 0; ember < tharn::LavaRing::numEmbers; ++ember)
    {
        // A reborn ember can start with a life of up to 1.3, which is held at 1 here: a life of
        // 1.2 at strength 0.6 gives 0.6, so the outer circle is drawn at 0.48 and the core at
        // 0.552.
        const float opacity = juce::jlimit (0.0f, 1.0f, ring.embers[static_cast<size_t> (ember)].life) * s;
        const auto first = static_cast<size_t> (3 + sparks + 2 * ember);
        EXPECT_EQ (painting.fills[first].colour, withOpacity (palette.ember, 0.8f * opacity))
            << "ember " << ember;
        EXPECT_EQ (painting.fills[first + 1].colour, withOpacity (palette.emberCore, 0.92f * opacity))
            << "ember " << ember;
    }

    // Leaves a picture of each look in the temporary folder for viewing by eye; no check depends
    // on it.
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tharn-display-pictures");
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String ("lava-ring-") + lookName (GetParam()) + ".png");
    // A JUCE file stream appends to an existing file, so without this the new picture would land
    // behind the one from an earlier run.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (painting.image, stream);
}

TEST_P (LavaRingLook, GlowLooksAsIfDrawnAtItsOpacityDirectly)
{
    // So weak that the ring stays well inside the glow, whose outer band then shows alone.
    const float s = 0.05f;
    // 0.05 is above the drawing threshold of 0.02 but below those of embers and sparks, so only
    // the glow and the ring strokes are drawn.
    holdStrength (s);
    const auto painted = paintRing (ring).image;
    const auto described = describedGlow (paletteFor (GetParam()), 0.16f + 0.5f * s);

    int compared = 0;
    for (int y = 0; y < ringSide; ++y)
        for (int x = 0; x < ringSide; ++x)
        {
            const float distance = std::hypot (x + 0.5f - centre, y + 0.5f - centre);
            if (distance < 1.1f * ringRadius)
                continue;
            ++compared;
            // One step of difference is allowed because the kept picture is rounded to bytes once
            // at full strength and again when it is drawn at its opacity.
            EXPECT_LE (tharn::test::pixelDifference (painted.getPixelAt (x, y), described.getPixelAt (x, y)),
                       1)
                << x << ", " << y;
        }
    EXPECT_GT (compared, 1000);
}

// Compares the address of the pixel data, not the pixels, to tell a kept picture from a new one
// that looks the same. The earlier images stay alive throughout, so a new picture cannot be given
// the address of a freed one.
TEST_P (LavaRingLook, GlowIsPaintedOnceAndAgainOnlyForANewLookOrSize)
{
    holdStrength (0.6f);
    const auto glowPicture = [this] { return paintRing (ring).pictures[0]; };
    const auto first = glowPicture();
    ring.step();
    // The strength is set without a step in between, so the glow's opacity changes at once from
    // 0.46 to 0.61 while its picture has to stay.
    holdStrength (0.9f);
    EXPECT_EQ (glowPicture().getPixelData(), first.getPixelData()) << "kept while only the strength moves";

    ring.setSize (ringSide + 40, ringSide + 40);
    const auto resized = glowPicture();
    EXPECT_NE (resized.getPixelData(), first.getPixelData());
    // At a side of 240 px R is 72 px, so the picture grows from 142 to 170 px wide.
    EXPECT_GT (resized.getWidth(), first.getWidth());

    // Without a theme manager there is no theme to switch.
    if (GetParam() != Look::noTheme)
    {
        themes.current = 1 - themes.current;
        const auto otherLook = glowPicture();
        EXPECT_NE (otherLook.getPixelData(), resized.getPixelData());
        EXPECT_GT (tharn::test::largestDifference (otherLook, resized), 16) << "the other theme's colours";
    }
}

INSTANTIATE_TEST_SUITE_P (Looks, LavaRingLook, ::testing::Values (Look::noTheme, Look::dark, Look::light),
                          [] (const ::testing::TestParamInfo<Look>& look)
                          { return std::string (lookName (look.param)); });

TEST_F (LavaRingFixture, TheLightThemeChangesOnlyTheColours)
{
    tharn::ThemeManager themes;
    ring.themeManager = &themes;
    holdStrength (0.8f);
    const auto dark = paintRing (ring).image;
    themes.current = 1;
    const auto light = paintRing (ring).image;

    // Coverage and opacity do not depend on the colours, so the alpha planes match pixel for pixel.
    int sameAlpha = 0;
    int differentColour = 0;
    for (int y = 0; y < ringSide; ++y)
        for (int x = 0; x < ringSide; ++x)
        {
            const auto a = dark.getPixelAt (x, y);
            const auto b = light.getPixelAt (x, y);
            sameAlpha += a.getAlpha() == b.getAlpha() ? 1 : 0;
            differentColour += a.getAlpha() > 0 && a != b ? 1 : 0;
        }
    // Any shape, position or opacity that depended on the theme would break this count, which has
    // to cover the whole image.
    EXPECT_EQ (sameAlpha, ringSide * ringSide);
    EXPECT_GT (differentColour, 1000);
}

// ---------------------------------------------------------------------------------------------------------
// The ground behind the ring

namespace
{
/** A ground with something to see: a vertical gradient, so any misplaced copy shows. */
void paintTestGround (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff203040), 0.0f, 0.0f, juce::Colour (0xffa08060),
                                             0.0f, (float)ringSide, false));
    g.fillAll();
}
} // namespace

class LavaRingGround : public LavaRingFixture
{
protected:
    void SetUp() override
    {
        LavaRingFixture::SetUp();
        // The first callback returns a key that stands for the ground's current look, the second
        // paints it. The key is read from the member at each call, so a test announces a new
        // ground just by changing groundKey.
        ring.setGround ([this] { return groundKey; },
                        [this] (juce::Graphics& g)
                        {
                            ++groundPaints;
                            paintTestGround (g);
                        });
    }

    /** The ring painted over the ground by hand, as a transparent ring over an opaque component. */
    juce::Image groundThenRing()
    {
        // A second ring without a ground gets everything that shapes a frame: strength, tick,
        // generator state and embers. Leaving one out would let the two pictures drift apart.
        tharn::LavaRing plain;
        plain.setSize (ringSide, ringSide);
        plain.level = ring.level;
        plain.smoothedLevel = ring.smoothedLevel;
        plain.tickCount = ring.tickCount;
        plain.rngState = ring.rngState;
        plain.embers = ring.embers;
        juce::Image image (juce::Image::RGB, ringSide, ringSide, true);
        juce::Graphics g (image);
        paintTestGround (g);
        plain.paint (g);
        return image;
    }

    std::uint64_t groundKey = 1;
    int groundPaints = 0;
};

TEST_F (LavaRingGround, IsOpaqueAndLooksLikeTheRingOverItsGround)
{
    EXPECT_TRUE (ring.isOpaque());
    // Strength 0 belongs here too: the ring itself draws nothing then, but an opaque component
    // still has to fill its whole area with the ground.
    for (const float strength : {0.0f, 0.05f, 0.6f, 1.0f})
    {
        holdStrength (strength);
        for (int tick = 0; tick < 3; ++tick)
            ring.step();
        juce::Image image (juce::Image::RGB, ringSide, ringSide, true);
        {
            juce::Graphics g (image);
            ring.paint (g);
        }
        EXPECT_EQ (tharn::test::largestDifference (image, groundThenRing()), 0) << "strength " << strength;
    }
}

// Counts calls of the ground painter to show what makes the ring drop its kept ground: a moved
// strength, a new key, or the effects being switched off. Each stage adds exactly one call.
TEST_F (LavaRingGround, KeepsTheGroundWhileTheStrengthHoldsAndPaintsItAgainOnlyWhenItMoves)
{
    holdStrength (0.6f);
    const auto paintOnce = [this]
    {
        juce::Image image (juce::Image::ARGB, ringSide, ringSide, true);
        juce::Graphics g (image);
        ring.paint (g);
    };
    paintOnce();
    EXPECT_EQ (groundPaints, 1);
    for (int tick = 0; tick < 10; ++tick)
    {
        ring.step();
        paintOnce();
    }
    EXPECT_EQ (groundPaints, 1) << "the ring moved, its glow and ground did not";

    ring.level = 0.9f; // the glow brightens over the next steps
    // One step moves the strength from 0.6 to 0.6 + 0.18 * 0.3 = 0.654, enough to change the
    // glow's opacity from 0.46 to about 0.487.
    ring.step();
    paintOnce();
    EXPECT_EQ (groundPaints, 2);

    groundKey = 2; // say, another theme
    // No step is taken, so the strength is unchanged and the new key alone has to cause the fourth
    // count's predecessor, the third.
    paintOnce();
    EXPECT_EQ (groundPaints, 3);

    ring.setEffectsEnabled (false);
    paintOnce();
    EXPECT_EQ (groundPaints, 4) << "the ground alone, without the glow";
}
