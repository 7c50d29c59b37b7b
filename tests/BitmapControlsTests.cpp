/*
 * Checks the bitmap meter, knob, fader and button mostly by painting them into off-screen images
 * over a known grey and comparing single pixels with colours worked out from the same stack of
 * translucent fills. Fixtures build a control at a size whose geometry is known, helpers turn a
 * segment, pointer direction or row into a pixel position, and parameter tables supply levels,
 * looks and expected results. Setting a value does not draw anything here, so a test must set its
 * state first and then paint. Repaint tests compare a window picture with a full painting, and
 * drag tests call the mouse handlers directly and read the value back.
 */
#include "UiTestHelpers.h"
#include "ui/BitmapButton.h"
#include "ui/BitmapKnob.h"
#include "ui/BitmapMeter.h"
#include "ui/BitmapSlider.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tharn::BitmapButton;
using tharn::BitmapKnob;
using tharn::BitmapMeter;
using tharn::BitmapSlider;
using tharn::ThemeManager;

// Controls are painted over an opaque ground so that every pixel has a known colour to compare with.
const juce::Colour ground (0xff404040);

// Paints synchronously into a fresh image, so the result shows the component's state at the moment
// of the call and needs no window or message loop.
juce::Image paintOverGround (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (ground);
    component.paintEntireComponent (g, false);
    return image;
}

/** The colour a stack of fills leaves on the ground, the first fill lowest. */
juce::Colour layered (std::initializer_list<juce::Colour> fills)
{
    // Each fill is blended source-over on the result so far. The meter's well 0xf5070403 has alpha
    // 245, so its red becomes about 64 x 10/255 + 7 x 245/255 = 9, not 7.
    auto result = ground;
    for (const auto fill : fills)
        result = result.overlaidWith (fill);
    return result;
}

// Alpha is left out because both sides are opaque: the pictures are painted over the ground and
// the expected colours start from it. The largest channel is used so that a shift in one channel
// is not averaged away.
int largestChannelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                      std::abs (a.getBlue() - b.getBlue())});
}

// Rounding in the renderer's 8-bit blending leaves a few levels of slack.
constexpr int blendTolerance = 3;

::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected,
                                       int tolerance = blendTolerance)
{
    // The result converts to bool as well, so some tests negate it to ask whether a pixel differs.
    // Those calls usually pass a wider tolerance, so that a small blending error does not count as
    // a difference.
    if (largestChannelDifference (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel " << actual.toDisplayString (false) << ", expected " << expected.toDisplayString (false);
}

/** The three looks a control can have: a theme manager on its dark or light theme, or no manager. */
enum class Look
{
    dark,
    light,
    noTheme
};

// Sets the theme even when it returns null, in which case the index is 0. The pointer refers to
// the caller's manager, which therefore has to exist while the control paints.
ThemeManager* managerFor (Look look, ThemeManager& themes)
{
    themes.current = look == Look::light ? 1 : 0;
    return look == Look::noTheme ? nullptr : &themes;
}

// ---------------------------------------------------------------------------------------------------------
// Meter

struct LitCase
{
    float levelDb;
    int lit;
};

class MeterSegments : public ::testing::TestWithParam<LitCase>
{
};

// The scale runs from -60 dB to 12 dB in 24 steps of 3 dB. Halves show the rounding: -55.5 dB
// gives 4.5 / 3 = 1.5 and lights 2, while -10.5 dB gives 49.5 / 3 = 16.5 and lights 16.
TEST_P (MeterSegments, LightsThreeDecibelsPerSegmentRoundedToNearestEven)
{
    EXPECT_EQ (BitmapMeter::litSegmentCount (GetParam().levelDb), GetParam().lit);
}

// The first and last levels lie outside the scale and pin the clamping to 0 and 24 segments.
INSTANTIATE_TEST_SUITE_P (Levels, MeterSegments,
                          ::testing::Values (LitCase{-100.0f, 0}, LitCase{-60.0f, 0}, LitCase{-55.5f, 2},
                                             LitCase{-37.5f, 8}, LitCase{-10.5f, 16}, LitCase{0.0f, 20},
                                             LitCase{7.5f, 22}, LitCase{9.0f, 23}, LitCase{12.0f, 24},
                                             LitCase{30.0f, 24}));

/** A meter 22 x 198: two bars 9 wide and 196 high, segments 6.96875 high on a pitch of 8.21875. */
class PaintedMeter : public ::testing::Test
{
protected:
    // Between 24 segments there are 23 gaps of 1.25, which take 28.75 of the bar's 196 pixels. A
    // change to the gap has to be made here and in the pitch below.
    static constexpr float segmentHeight = (196.0f - 28.75f) / 24.0f;
    static constexpr float pitch = segmentHeight + 1.25f;

    PaintedMeter() { meter.setSize (22, 198); }

    /** The pixel in the middle of a segment position (0 at the top) of the left or right bar. */
    static juce::Colour segmentPixel (const juce::Image& image, int bar, int position)
    {
        // The two columns mirror each other about the middle of the 22 pixel width, each inside
        // its bar.
        const auto x = bar == 0 ? 5 : 16;
        // The 1 is the margin above the bar. Position 0 is read at row 4, position 2 at row 20 and
        // position 23 at row 193, each well away from the gaps.
        const auto y = (int)(1.0f + (float)position * pitch + segmentHeight * 0.5f);
        return image.getPixelAt (x, y);
    }

    // Reads one bar back as 24 flags, top first. A segment counts as lit when its middle differs
    // from the empty well by more than 12 levels, so the result does not depend on which colour
    // the segment has.
    std::vector<bool> litPositions (int bar)
    {
        const auto image = paintOverGround (meter);
        const auto well = layered ({juce::Colour (0xf5070403)});
        std::vector<bool> lit;
        for (int position = 0; position < BitmapMeter::numSegments; ++position)
            lit.push_back (!colourNear (segmentPixel (image, bar, position), well, 12));
        return lit;
    }

    // Builds the expected flags in the same top-first order. A count of 20 sets positions 4 to 23
    // and leaves 0 to 3 dark.
    static std::vector<bool> bottomSegments (int count)
    {
        std::vector<bool> lit (BitmapMeter::numSegments, false);
        for (int position = BitmapMeter::numSegments - count; position < BitmapMeter::numSegments; ++position)
            lit[(size_t)position] = true;
        return lit;
    }

    BitmapMeter meter;
};

// Parameters come from WithParamInterface because PaintedMeter already derives from Test;
// TestWithParam would bring in a second Test base.
class PaintedMeterLevels : public PaintedMeter, public ::testing::WithParamInterface<LitCase>
{
};

// The right channel is held below the scale, so a level that leaked from one bar to the other
// would light segments there.
TEST_P (PaintedMeterLevels, LightsSegmentsFromTheBottom)
{
    meter.levelDb = {GetParam().levelDb, -100.0f};
    EXPECT_EQ (litPositions (0), bottomSegments (GetParam().lit));
    EXPECT_EQ (litPositions (1), bottomSegments (0));
}

INSTANTIATE_TEST_SUITE_P (Levels, PaintedMeterLevels,
                          ::testing::Values (LitCase{-60.0f, 0}, LitCase{0.0f, 20}, LitCase{12.0f, 24},
                                             LitCase{7.5f, 22}));

// The reverse of the case above: the silent channel is now the left one, so swapped channels
// cannot pass both tests.
TEST_F (PaintedMeter, EachBarShowsItsOwnChannel)
{
    meter.levelDb = {-100.0f, 12.0f};
    EXPECT_EQ (litPositions (0), bottomSegments (0));
    EXPECT_EQ (litPositions (1), bottomSegments (24));
}

// At 7.5 dB, 67.5 / 3 = 22.5 rounds to 22, so positions 0 and 1 stay dark. Clip then has to show
// as a cap at the very top, without lighting position 1 or recolouring position 2.
TEST_F (PaintedMeter, ClipWithTwentyTwoLitShowsOnlyTheRedCap)
{
    ThemeManager themes;
    meter.themeManager = &themes;
    meter.levelDb = {7.5f, 7.5f};
    meter.clip = {true, false};
    const auto image = paintOverGround (meter);
    const auto well = layered ({juce::Colour (0xf5070403)});
    const auto red = juce::Colours::red;

    // Row 2 lies inside the cap, above the row 4 that segmentPixel reads for position 0. The cap
    // has its own alpha, 0xd9, where segments use 0xd1.
    EXPECT_TRUE (colourNear (image.getPixelAt (5, 2),
                             layered ({juce::Colour (0xf5070403), red.withAlpha ((juce::uint8)0xd9)})));
    EXPECT_TRUE (colourNear (segmentPixel (image, 0, 1), well));
    EXPECT_FALSE (colourNear (segmentPixel (image, 0, 2), well, 12));
    // Position 2 is the 22nd segment from the bottom, index 21 of 0 to 23. The blend reaches 0.24
    // at the top index, so here it is 21 / 23 x 0.24, about 0.22 of the way to yellow.
    const auto thirdFromTop =
        juce::Colour (0xffff5a32).interpolatedWith (juce::Colours::yellow, 21.0f / 23.0f * 0.24f);
    EXPECT_TRUE (
        colourNear (segmentPixel (image, 0, 2),
                    layered ({juce::Colour (0xf5070403), thirdFromTop.withAlpha ((juce::uint8)0xd1)})));
    EXPECT_TRUE (colourNear (image.getPixelAt (16, 2), well)) << "no cap on the bar without clip";
}

// With 23 lit, position 1 is the highest lit segment and clip turns it red. No manager is set, so
// the accent is already plain red and green is what tells the two apart: position 2 is blended
// towards yellow and ends about 46 levels greener, well beyond the tolerance of 12.
TEST_F (PaintedMeter, ClipWithTwentyThreeLitTurnsTheSecondSegmentRed)
{
    meter.levelDb = {9.0f, 9.0f};
    meter.clip = {true, true};
    const auto image = paintOverGround (meter);
    const auto redSegment =
        layered ({juce::Colour (0xf5070403), juce::Colours::red.withAlpha ((juce::uint8)0xd1)});
    EXPECT_TRUE (colourNear (segmentPixel (image, 0, 1), redSegment));
    EXPECT_TRUE (colourNear (segmentPixel (image, 1, 1), redSegment));
    EXPECT_FALSE (colourNear (segmentPixel (image, 0, 2), redSegment, 12));
}

struct MeterColourCase
{
    Look look;
    juce::uint32 well, accent, towardsTop;
};

class MeterColours : public PaintedMeter, public ::testing::WithParamInterface<MeterColourCase>
{
};

// At 12 dB all 24 segments are lit, so both ends of the blend can be read: position 23 is the pure
// accent and position 0 is 0.24 of the way to the top colour. One end is read from each bar, which
// covers both.
TEST_P (MeterColours, BlendSegmentsFromTheAccentTowardsTheTopColour)
{
    ThemeManager themes;
    meter.themeManager = managerFor (GetParam().look, themes);
    meter.levelDb = {12.0f, 12.0f};
    const auto image = paintOverGround (meter);

    const juce::Colour well (GetParam().well);
    const juce::Colour accent (GetParam().accent);
    const auto bottom = accent.withAlpha ((juce::uint8)0xd1);
    const auto top =
        accent.interpolatedWith (juce::Colour (GetParam().towardsTop), 0.24f).withAlpha ((juce::uint8)0xd1);
    EXPECT_TRUE (colourNear (segmentPixel (image, 0, 23), layered ({well, bottom})));
    EXPECT_TRUE (colourNear (segmentPixel (image, 1, 0), layered ({well, top})));
}

// The row without a manager shares the dark well but has its own accent, so a fallback that merely
// used the dark theme would fail.
INSTANTIATE_TEST_SUITE_P (Looks, MeterColours,
                          ::testing::Values (MeterColourCase{Look::dark, 0xf5070403, 0xffff5a32, 0xffffff00},
                                             MeterColourCase{Look::light, 0xf5e7ded0, 0xff7d2d22, 0xff3b160f},
                                             MeterColourCase{Look::noTheme, 0xf5070403, 0xffff0000,
                                                             0xffffff00}));

// ---------------------------------------------------------------------------------------------------------
// Knob

// Half the side of the painted knobs, the r of the pointer proportions.
constexpr float knobRadius = 50.0f;

/** A 100 x 100 knob over a plain opaque grey cap, so the drawn pointer stands out. */
class PaintedKnob : public ::testing::Test
{
protected:
    static constexpr float centre = 50.0f;
    static inline const juce::Colour capGrey{0xff808080};

    // Every knob entry of both themes gets the same flat cap, so tests may switch key or theme and
    // still know the background behind the pointer.
    PaintedKnob()
    {
        juce::Image cap (juce::Image::ARGB, 64, 64, true);
        cap.clear (cap.getBounds(), capGrey);
        for (auto* theme : {&themes.dark, &themes.light})
            for (auto& entry : theme->knobs)
                entry.second.body = cap;

        knob.themeManager = &themes;
        // The key has to name an entry in the theme; a key without one draws nothing, as a later
        // test shows.
        knob.knobKey = "memory";
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (0.0, 1.0);
        knob.setSize (100, 100);
    }

    /** The pixel at a distance from the centre along the pointer direction of a proportion. */
    static juce::Colour pixelAlong (const juce::Image& image, float proportion, float distance)
    {
        // The travel is 270 degrees starting at -225. With y growing downwards, 0 points to the
        // lower left, 0.5 gives -90 degrees, straight up, and 1 points to the lower right.
        const auto angle = proportion * 4.712389f - 3.9269908f;
        return image.getPixelAt ((int)std::floor (centre + distance * std::cos (angle)),
                                 (int)std::floor (centre + distance * std::sin (angle)));
    }

    // The threshold of 40 leaves room for soft edges and faint shading on the cap, which should
    // not count as pointer.
    static bool isPointer (juce::Colour pixel) { return largestChannelDifference (pixel, capGrey) > 40; }

    ThemeManager themes;
    BitmapKnob knob;
};

struct PointerCase
{
    double proportion;
    bool macro;
    float outerRadius; // 0.62 r, or 0.58 r for the macro knob
};

class KnobPointer : public PaintedKnob, public ::testing::WithParamInterface<PointerCase>
{
};

// Samples just inside the tip, halfway along and just beyond it. For the ordinary knob the tip is
// at 0.62 x 50 = 31, so the distances are 29.5, 15.5 and 34; for the macro knob they are 27.5,
// 14.5 and 32.
TEST_P (KnobPointer, EndsAtItsOuterRadiusInTheValuesDirection)
{
    knob.isMacro = GetParam().macro;
    knob.setValue (GetParam().proportion, juce::dontSendNotification);
    const auto image = paintOverGround (knob);
    const auto proportion = (float)GetParam().proportion;
    const auto outer = GetParam().outerRadius;

    EXPECT_TRUE (isPointer (pixelAlong (image, proportion, outer - 1.5f)));
    EXPECT_TRUE (isPointer (pixelAlong (image, proportion, 0.5f * outer)));
    EXPECT_FALSE (isPointer (pixelAlong (image, proportion, outer + 3.0f)));
    EXPECT_FALSE (isPointer (image.getPixelAt (50, 50))) << "the pointer starts off the centre";

    // None of the other two named directions shows a pointer.
    for (const auto other : {0.0f, 0.5f, 1.0f})
    {
        // Exact comparison of floats works because 0, 0.5 and 1 have exact binary forms and
        // survive the conversion from double.
        if (other != proportion)
        {
            EXPECT_FALSE (isPointer (pixelAlong (image, other, outer - 1.5f))) << "direction of " << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (MinimumMiddleMaximum, KnobPointer,
                          ::testing::Values (PointerCase{0.0, false, 0.62f * knobRadius},
                                             PointerCase{0.5, false, 0.62f * knobRadius},
                                             PointerCase{1.0, false, 0.62f * knobRadius},
                                             PointerCase{0.0, true, 0.58f * knobRadius},
                                             PointerCase{0.5, true, 0.58f * knobRadius},
                                             PointerCase{1.0, true, 0.58f * knobRadius}));

// A distance of 30 lies between the two tips, 29 for the macro knob and 31 for the others, so the
// same pixel must be pointer first and cap afterwards.
TEST_F (PaintedKnob, MacroPointerStopsShortOfTheOtherKnobsPointer)
{
    knob.setValue (0.5, juce::dontSendNotification);
    EXPECT_TRUE (isPointer (pixelAlong (paintOverGround (knob), 0.5f, 30.0f)));
    knob.isMacro = true;
    EXPECT_FALSE (isPointer (pixelAlong (paintOverGround (knob), 0.5f, 30.0f)));
}

// The direction of 0.25 is where the pointer would stand if the value were mapped linearly, so
// finding nothing there shows that the skew was applied.
TEST_F (PaintedKnob, PointerFollowsTheRangesSkew)
{
    knob.setNormalisableRange ({0.0, 100.0, 0.0, 0.5});
    knob.setValue (25.0, juce::dontSendNotification); // 0.25 ^ 0.5 = half of the travel
    const auto image = paintOverGround (knob);
    EXPECT_TRUE (isPointer (pixelAlong (image, 0.5f, 28.0f)));
    EXPECT_FALSE (isPointer (pixelAlong (image, 0.25f, 28.0f)));
}

struct PointerColourCase
{
    Look look;
    bool reddish; // the dark pointer is red, the light one umber
};

class KnobPointerColour : public PaintedKnob, public ::testing::WithParamInterface<PointerColourCase>
{
};

TEST_P (KnobPointerColour, IsRedInTheDarkThemeAndUmberInTheLight)
{
    // The returned pointer is not needed, since the fixture has already given the knob this
    // manager; the call is made to select the theme.
    managerFor (GetParam().look, themes);
    knob.setValue (0.5, juce::dontSendNotification);
    // Beside the highlight line, inside the pointer's body.
    const auto pixel = paintOverGround (knob).getPixelAt (49, 30);
    if (GetParam().reddish)
    {
        EXPECT_GT (pixel.getRed(), pixel.getGreen() + 80) << pixel.toDisplayString (false);
    }
    else
    {
        EXPECT_LT (pixel.getPerceivedBrightness(), 0.35f) << pixel.toDisplayString (false);
        EXPECT_LT (std::abs (pixel.getRed() - pixel.getBlue()), 40);
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, KnobPointerColour,
                          ::testing::Values (PointerColourCase{Look::dark, true},
                                             PointerColourCase{Look::light, false}));

// The caps are replaced by transparent ones because the usual opaque cap would hide the glow.
TEST_F (PaintedKnob, MacroGlowInTheDarkThemeGrowsWithTheValue)
{
    juce::Image clearCap (juce::Image::ARGB, 64, 64, true);
    themes.dark.knobs.at ("tharn").body = clearCap;
    themes.light.knobs.at ("tharn").body = clearCap;
    knob.knobKey = "tharn";
    knob.isMacro = true;

    // Each call sets the value and paints again, so changes to the theme or to isMacro made
    // between calls take effect. Row 12 is 38 pixels above the centre, beyond the macro pointer's
    // 29, so the pointer cannot colour the pixel.
    const auto glowAt = [this] (double proportion)
    {
        knob.setValue (proportion, juce::dontSendNotification);
        return paintOverGround (knob).getPixelAt (50, 12);
    };
    // Alpha 0.12 + 0.28 p: 31 of 255 at the minimum, 102 at the maximum.
    EXPECT_TRUE (colourNear (glowAt (0.0), layered ({juce::Colour (0x1f8e211bu)})));
    EXPECT_TRUE (colourNear (glowAt (1.0), layered ({juce::Colour (0x668e211bu)})));

    themes.current = 1;
    EXPECT_TRUE (colourNear (glowAt (1.0), ground)) << "no glow in the light theme";

    themes.current = 0;
    knob.isMacro = false;
    EXPECT_TRUE (colourNear (glowAt (1.0), ground)) << "no glow on the other knobs";
}

// At the full value the glow is at its strongest, and the pointer aims at the lower right, away
// from this pixel left of the centre. A cap drawn with less than full opacity would let the glow
// tint the grey by more than one level.
TEST_F (PaintedKnob, MacroCapIsDrawnFullyOpaqueOverItsGlow)
{
    knob.knobKey = "tharn";
    knob.isMacro = true;
    knob.setValue (1.0, juce::dontSendNotification);
    EXPECT_TRUE (colourNear (paintOverGround (knob).getPixelAt (25, 50), capGrey, 1));
}

struct MeterChange
{
    size_t channel;
    float levelDb;
    bool clip;
    bool repaints;
};

class MeterRepaints : public PaintedMeter, public ::testing::WithParamInterface<MeterChange>
{
};

// A level change has to repaint just when the number of lit segments or the clip flag changes. The
// new level must be stored in either case.
TEST_P (MeterRepaints, OnlyTheBarWhoseLookChanged)
{
    // Both bars at -30 dB (10 segments), no clip.
    meter.setLevel (0, -30.0f, false);
    meter.setLevel (1, -30.0f, false);
    // Made after both starting levels are set, so that the pending area holds what the tested call
    // asks for and nothing from the setup.
    tharn::test::WindowPicture window (meter);

    const auto [channel, levelDb, clip, repaints] = GetParam();
    meter.setLevel (channel, levelDb, clip);
    EXPECT_EQ (meter.levelDb[channel], levelDb);
    EXPECT_EQ (meter.clip[channel], clip);

    const auto repainted = window.pendingRepaints();
    EXPECT_EQ (!repainted.isEmpty(), repaints);
    if (repaints)
    {
        const int middle = meter.getWidth() / 2;
        // The bars meet at column 11, and one pixel of slack is allowed on either side. The
        // channel 0 area must end by 12 and the channel 1 area must start at 10 or later.
        EXPECT_TRUE (channel == 0 ? repainted.getBounds().getRight() <= middle + 1
                                  : repainted.getBounds().getX() >= middle - 1)
            << repainted.getBounds().toString();
        window.update();
        // Comparing the updated window with a complete painting shows that the requested area was
        // large enough; one that was too small would leave old pixels behind.
        EXPECT_EQ (tharn::test::largestDifference (window.picture, tharn::test::paintToImage (meter)), 0);
    }
}

// At -31.4 dB, 28.6 / 3 = 9.53 still rounds to 10, the starting count, so nothing needs
// repainting. The last row keeps the level and changes the clip flag alone.
INSTANTIATE_TEST_SUITE_P (Changes, MeterRepaints,
                          ::testing::Values (MeterChange{0, -29.0f, false, false}, // still 10 segments
                                             MeterChange{1, -31.4f, false, false},
                                             MeterChange{0, -12.0f, false, true}, // 16 segments
                                             MeterChange{1, -60.0f, false, true},
                                             MeterChange{1, -30.0f, true, true})); // clip only

// Covers a missing manager and a key with no entry. The knob is at its minimum, where a pointer
// would run through (30, 70), about 28 pixels from the centre, so that pixel shows that the
// pointer is left out along with the cap.
TEST_F (PaintedKnob, DrawsNothingWithoutAThemeOrAnEntry)
{
    knob.themeManager = nullptr;
    auto image = paintOverGround (knob);
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 50), ground, 0));

    knob.themeManager = &themes;
    knob.knobKey = "volume";
    image = paintOverGround (knob);
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 50), ground, 0));
    EXPECT_TRUE (colourNear (image.getPixelAt (30, 70), ground, 0));
}

/** A cap picture with detail in every pixel, so that any difference in its scaling shows. */
juce::Image detailedCap (int variant)
{
    // The casts to uint8 wrap modulo 256, which keeps neighbouring pixels different across the
    // whole picture. Alpha runs from 200 to 255, so errors in scaling transparency show as well,
    // and the variant shifts red by 90 to tell the two themes' caps apart.
    juce::Image cap (juce::Image::ARGB, 64, 64, true);
    for (int y = 0; y < cap.getHeight(); ++y)
        for (int x = 0; x < cap.getWidth(); ++x)
            cap.setPixelAt (x, y,
                            juce::Colour ((juce::uint8) (x * 13 + variant * 90), (juce::uint8) (y * 7 + x),
                                          (juce::uint8) ((x ^ y) * 5), (juce::uint8) (200 + (x + y) % 56)));
    return cap;
}

// The steps run in order on one knob, so each paints with whatever the earlier ones left behind. A
// scaled cap kept from the old size or the other theme would differ from the picture drawn from
// scratch.
TEST_F (PaintedKnob, CapLooksAsIfScaledDirectlyAtEverySizeAndTheme)
{
    themes.dark.knobs["memory"].body = detailedCap (0);
    themes.light.knobs["memory"].body = detailedCap (1);
    knob.setValue (0.3);

    // Reads the size and theme when called, so one lambda gives the reference for every step. The
    // pointer is drawn at a fixed 0.3 by the knob's own routine, which leaves the cap's scaling as
    // the thing being compared.
    const auto capDrawnDirectly = [this]
    {
        juce::Image image (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (ground);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (themes.currentTheme().knobs.at ("memory").body, knob.getLocalBounds().toFloat());
        const auto radius = 0.5f * (float)std::min (knob.getWidth(), knob.getHeight());
        BitmapKnob::paintPointer (g, knob.getLocalBounds().toFloat().getCentre(), radius, 0.3f, false,
                                  themes.current == 0);
        return image;
    };

    const std::pair<const char*, std::function<void()>> steps[] = {
        {"first paint", [] {}},
        {"painted again", [] {}},
        {"new value", [this] { knob.setValue (0.7); }},
        {"larger", [this] { knob.setSize (130, 120); }},
        {"light theme", [this] { themes.current = 1; }},
        {"dark theme", [this] { themes.current = 0; }},
    };
    for (const auto& [name, change] : steps)
    {
        change();
        // Puts the value back to the 0.3 used by the reference. In the step that moves to 0.7 the
        // knob has then changed and returned before it is painted.
        knob.setValue (0.3);
        EXPECT_LE (tharn::test::largestDifference (paintOverGround (knob), capDrawnDirectly()), 1) << name;
    }
}

/** A strip of 101 frames of 10 x 10 pixels, each filled with a colour far from its neighbours'. */
class StripKnob : public PaintedKnob
{
protected:
    // The strip goes into the dark theme's entry alone. The knob is made as large as one frame, so
    // no scaling mixes colours and the pixel read is the plain colour of the frame.
    StripKnob()
    {
        juce::Image strip (juce::Image::ARGB, 10, 1010, true);
        for (int frame = 0; frame < 101; ++frame)
            strip.clear ({0, frame * 10, 10, 10}, frameColour (frame));

        auto& asset = themes.dark.knobs.at ("memory");
        asset.strip = strip;
        asset.crop = {0, 0, 10, 10};
        asset.frames = 101;
        knob.setSize (10, 10);
    }

    static juce::Colour frameColour (int frame)
    {
        // Green moves by 53, or by 203 where it wraps, from one frame to the next, so a tolerance
        // of 1 cannot accept a neighbour. Frame 50 has green 2650 mod 256 = 90 and frame 51 has
        // 143.
        return juce::Colour ((juce::uint8) (2 * frame), (juce::uint8) ((53 * frame) & 0xff),
                             (juce::uint8) (255 - 2 * frame));
    }

    juce::Colour shownFrameColour (double proportion)
    {
        knob.setValue (proportion, juce::dontSendNotification);
        return paintOverGround (knob).getPixelAt (5, 5);
    }
};

// With 101 frames the index is the proportion times 100, rounded: 0.123 gives 12.3 and shows frame
// 12. The entry still has a body picture, so useBodyImage is cleared to choose the strip.
TEST_F (StripKnob, ShowsTheFrameNearestTheValue)
{
    knob.useBodyImage = 0;
    EXPECT_TRUE (colourNear (shownFrameColour (0.5), frameColour (50), 1));
    EXPECT_TRUE (colourNear (shownFrameColour (0.0), frameColour (0), 1));
    EXPECT_TRUE (colourNear (shownFrameColour (1.0), frameColour (100), 1));
    EXPECT_TRUE (colourNear (shownFrameColour (0.123), frameColour (12), 1));
}

// Leaves useBodyImage as it was, so the strip has to come in as the fallback for an empty image.
TEST_F (StripKnob, IsUsedWhenTheBodyPictureIsMissing)
{
    themes.dark.knobs.at ("memory").body = {};
    EXPECT_TRUE (colourNear (shownFrameColour (0.5), frameColour (50), 1));
}

// The picture still holds 101 frames, but the count says 1, so even the full value must map to
// index 0. This is the edge where the count minus one is zero.
TEST_F (StripKnob, SingleFrameStripAlwaysShowsThatFrame)
{
    knob.useBodyImage = 0;
    themes.dark.knobs.at ("memory").frames = 1;
    EXPECT_TRUE (colourNear (shownFrameColour (1.0), frameColour (0), 1));
}

// ---------------------------------------------------------------------------------------------------------
// Fader

class PaintedFader : public ::testing::Test
{
protected:
    PaintedFader()
    {
        fader.setRange (-24.0, 24.0, 0.1);
        fader.setSize (28, 196);
    }

    /** First and last rows, between the track's rounded ends, where a column inside the track shows
        something other than the track: the thumb and its shadow. */
    std::pair<int, int> thumbRows()
    {
        const auto image = paintOverGround (fader);
        // Column 9 lies inside the dark track, which is 0.64 x 28 = 17.9 wide and so covers
        // roughly columns 5 to 23. Both rows stay at -1 when nothing but track is found.
        const auto track = layered ({juce::Colour (0xf5050403)});
        int first = -1, last = -1;
        for (int y = 6; y < fader.getHeight() - 6; ++y)
        {
            const auto pixel = image.getPixelAt (9, y);
            if (!colourNear (pixel, track, 6))
            {
                first = first < 0 ? y : first;
                last = y;
            }
        }
        return {first, last};
    }

    BitmapSlider fader;
};

TEST_F (PaintedFader, IsAVerticalSliderWithoutTextBox)
{
    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (fader.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (fader.getWantsKeyboardFocus());
}

// At the minimum the centre is 4 + 188 = 192 and the top edge 186. In the middle it is 98, giving
// 92 to 104 and the shadow's row 105. At either end the thumb runs into the rows that thumbRows
// skips, so just its inner edge is checked there.
TEST_F (PaintedFader, ThumbTravelsFromBottomToTopWithTheValue)
{
    // Thumb centre y = 4 + (196 - 8) (1 - q); the thumb is 12 high and its shadow one more.
    fader.setValue (-24.0, juce::dontSendNotification);
    EXPECT_NEAR (thumbRows().first, 186, 1);

    fader.setValue (0.0, juce::dontSendNotification);
    const auto [top, bottom] = thumbRows();
    EXPECT_NEAR (top, 92, 1);
    EXPECT_NEAR (bottom, 105, 1);

    fader.setValue (24.0, juce::dontSendNotification);
    EXPECT_NEAR (thumbRows().second, 11, 1);
}

// Unlike the knob's pointer, the thumb follows the plain value: 50 of 100 puts its top at row 92.
// With the skew, 0.5 ^ 0.3 is about 0.81 and would lift it to about row 33.
TEST_F (PaintedFader, ThumbIgnoresTheRangesSkew)
{
    fader.setNormalisableRange ({0.0, 100.0, 0.0, 0.3});
    fader.setValue (50.0, juce::dontSendNotification);
    EXPECT_NEAR (thumbRows().first, 92, 1);
}

struct TrackCase
{
    Look look;
    juce::uint32 fill;
    float trackWidth;
};

class FaderTrack : public PaintedFader, public ::testing::WithParamInterface<TrackCase>
{
};

// The width of 40 is enough for both themes to reach their upper limits. The highest value parks
// the thumb at the top, clear of row 120. For a track of 18 the columns read are 13 and 26 inside
// and 9 outside; for 32 they are 6, 33 and 2.
TEST_P (FaderTrack, FillsANarrowTrackInTheThemesColour)
{
    ThemeManager themes;
    fader.themeManager = managerFor (GetParam().look, themes);
    fader.setSize (40, 196);
    fader.setValue (24.0, juce::dontSendNotification);
    const auto image = paintOverGround (fader);
    const auto halfTrack = GetParam().trackWidth * 0.5f;
    const auto fill = layered ({juce::Colour (GetParam().fill)});

    EXPECT_TRUE (colourNear (image.getPixelAt ((int)(20.0f - halfTrack + 2.0f), 120), fill));
    EXPECT_TRUE (colourNear (image.getPixelAt ((int)(20.0f + halfTrack - 3.0f), 120), fill));
    EXPECT_TRUE (colourNear (image.getPixelAt ((int)(20.0f - halfTrack - 2.0f), 120), ground));
}

// Track width: min(18, 0.64 w) dark, min(32, 0.84 w) light; at w = 40 that is 18 and 32.
INSTANTIATE_TEST_SUITE_P (Looks, FaderTrack,
                          ::testing::Values (TrackCase{Look::dark, 0xf5050403, 18.0f},
                                             TrackCase{Look::light, 0xf5eee6da, 32.0f},
                                             TrackCase{Look::noTheme, 0xf5050403, 18.0f}));

// ---------------------------------------------------------------------------------------------------------
// Button

class PaintedButton : public ::testing::Test
{
protected:
    PaintedButton() { button.setSize (40, 20); }
    BitmapButton button{"BYPASS"};
};

// The button is neither on, hovered nor pressed here, so any changed pixel would have to come from
// the name or from an unwanted background. The tolerance is 0 because nothing should be blended at
// all.
TEST_F (PaintedButton, KeepsItsNameButNeverDrawsIt)
{
    EXPECT_EQ (button.getName(), "BYPASS");
    EXPECT_FALSE (button.getWantsKeyboardFocus());
    const auto image = paintOverGround (button);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            ASSERT_TRUE (colourNear (image.getPixelAt (x, y), ground, 0)) << x << ", " << y;
}

// On and pressed together give the strongest tint, so an empty picture can be put down to the size
// alone. The 6 x 6 case must paint, which shows that the limit is inclusive and that the state
// really is visible.
TEST_F (PaintedButton, UnderSixPixelsDrawsNothingEvenWhenOnAndPressed)
{
    button.setToggleState (true, juce::dontSendNotification);
    button.setState (juce::Button::buttonDown);
    for (const auto& size : {juce::Point<int> (5, 20), juce::Point<int> (20, 5), juce::Point<int> (6, 6)})
    {
        button.setSize (size.x, size.y);
        const auto image = paintOverGround (button);
        bool anyPainted = false;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                anyPainted = anyPainted || !colourNear (image.getPixelAt (x, y), ground, 0);
        EXPECT_EQ (anyPainted, size.x >= 6 && size.y >= 6) << size.x << " x " << size.y;
    }
}

struct ButtonColourCase
{
    Look look;
    juce::uint32 rgb;
    juce::uint8 onAlpha;
};

class ButtonColours : public PaintedButton, public ::testing::WithParamInterface<ButtonColourCase>
{
protected:
    juce::Colour centreWhen (juce::Button::ButtonState state, bool on)
    {
        button.setState (state);
        button.setToggleState (on, juce::dontSendNotification);
        return paintOverGround (button).getPixelAt (20, 10);
    }
};

TEST_P (ButtonColours, TintWhenOnHoveredAndPressed)
{
    ThemeManager themes;
    button.themeManager = managerFor (GetParam().look, themes);
    // The table gives colours without an alpha byte, so this colour is fully transparent until
    // withAlpha supplies one.
    const juce::Colour rgb (GetParam().rgb);

    EXPECT_TRUE (colourNear (centreWhen (juce::Button::buttonNormal, true),
                             layered ({rgb.withAlpha (GetParam().onAlpha)})));
    EXPECT_TRUE (colourNear (centreWhen (juce::Button::buttonOver, false),
                             layered ({rgb.withAlpha ((juce::uint8)0x33)})));
    EXPECT_TRUE (colourNear (centreWhen (juce::Button::buttonDown, false),
                             layered ({rgb.withAlpha ((juce::uint8)0x59)})));
    // The two tints stack instead of one replacing the other. In the dark look, alphas of 0.35 and
    // 0.22 together cover 1 - 0.65 x 0.78, about 0.49 of the ground.
    EXPECT_TRUE (
        colourNear (centreWhen (juce::Button::buttonDown, true),
                    layered ({rgb.withAlpha ((juce::uint8)0x59), rgb.withAlpha (GetParam().onAlpha)})));
    EXPECT_TRUE (colourNear (centreWhen (juce::Button::buttonNormal, false), ground, 0));
}

INSTANTIATE_TEST_SUITE_P (Looks, ButtonColours,
                          ::testing::Values (ButtonColourCase{Look::dark, 0xa33122, 0x38},
                                             ButtonColourCase{Look::light, 0x8b6841, 0x29},
                                             ButtonColourCase{Look::noTheme, 0xff4500, 0x38}));

//==============================================================================
// Turning a knob by dragging

/** A knob from 0 to 100 at 50, 70 pixels square, as the editor sets one up. */
class DraggedKnob : public ::testing::Test
{
protected:
    DraggedKnob()
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setRange (0.0, 100.0);
        knob.setValue (50.0);
        knob.setSize (70, 70);
    }

    // Adds the left button to the given modifiers, so the events look like a real press or drag
    // with the key held.
    static juce::ModifierKeys pressed (juce::ModifierKeys modifiers)
    {
        return modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    }

    void press (juce::Point<float> at, juce::ModifierKeys modifiers = {})
    {
        knob.mouseDown (tharn::test::mouseEventAt (knob, at, pressed (modifiers)));
    }
    void dragTo (juce::Point<float> to, juce::ModifierKeys modifiers = {})
    {
        knob.mouseDrag (tharn::test::mouseEventAt (knob, to, pressed (modifiers)));
    }
    void release (juce::Point<float> at)
    {
        knob.mouseUp (tharn::test::mouseEventAt (knob, at, pressed ({})));
    }

    BitmapKnob knob;
};

struct KnobDragCase
{
    const char* what;
    juce::Point<float> to; // from the centre, (35, 35)
    juce::ModifierKeys modifiers;
    double expected;
};

class KnobDrag : public DraggedKnob, public ::testing::WithParamInterface<KnobDragCase>
{
};

// A drag of 100 pixels up or right adds 40 to the starting 50, and with shift or ctrl it adds 4.
// The drag of 300 down would take away 120 and has to stop at 0.
TEST_P (KnobDrag, TurnsFortyPercentPerHundredPixelsOrTenTimesFinerWithShiftOrCtrl)
{
    press ({35.0f, 35.0f}, GetParam().modifiers);
    dragTo (GetParam().to, GetParam().modifiers);
    release (GetParam().to);

    EXPECT_NEAR (knob.getValue(), GetParam().expected, 1e-4) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P (
    Modifiers, KnobDrag,
    ::testing::Values (KnobDragCase{"plain, up", {35.0f, -65.0f}, {}, 90.0},
                       KnobDragCase{"plain, right", {135.0f, 35.0f}, {}, 90.0},
                       KnobDragCase{"plain, down past the end", {35.0f, 335.0f}, {}, 0.0},
                       KnobDragCase{"shift, up", {35.0f, -65.0f}, juce::ModifierKeys::shiftModifier, 54.0},
                       KnobDragCase{"ctrl, up", {35.0f, -65.0f}, juce::ModifierKeys::ctrlModifier, 54.0},
                       KnobDragCase{
                           "shift, left", {-65.0f, 35.0f}, juce::ModifierKeys::shiftModifier, 46.0}));

// Each movement must add to the value reached so far, at the rate of the modifiers held at the
// time. Applying the fine rate to the whole 100 pixels since the press would give 54 at the second
// step, not 72.
TEST_F (DraggedKnob, PressingShiftMidDragContinuesFromWhereTheKnobIs)
{
    press ({35.0f, 35.0f});
    dragTo ({35.0f, -15.0f}); // 50 pixels plain: 20 % up
    EXPECT_NEAR (knob.getValue(), 70.0, 1e-4);

    dragTo ({35.0f, -65.0f}, juce::ModifierKeys::shiftModifier); // 50 more, fine: 2 %
    EXPECT_NEAR (knob.getValue(), 72.0, 1e-4);

    dragTo ({35.0f, -115.0f}); // shift let go: 50 more plain
    EXPECT_NEAR (knob.getValue(), 92.0, 1e-4);
    release ({35.0f, -115.0f});
}

// The drag after the press is what makes this strict: 100 pixels up would add 40 to the default of
// 20 if the press had also started a turn.
TEST_F (DraggedKnob, AltClickReturnsToTheDefaultAndDoesNotTurn)
{
    knob.setDoubleClickReturnValue (true, 20.0, juce::ModifierKeys::altModifier);

    press ({35.0f, 35.0f}, juce::ModifierKeys::altModifier);
    dragTo ({35.0f, -65.0f}, juce::ModifierKeys::altModifier);
    release ({35.0f, -65.0f});

    EXPECT_DOUBLE_EQ (knob.getValue(), 20.0);
}
} // namespace
