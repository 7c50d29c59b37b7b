/*
 * Checks how the two bitmap themes get their geometry from JSON layout text and what they fall
 * back to when that text is incomplete or wrong. The first half builds a ThemeManager and compares
 * the embedded layout with known positions, then checks which theme the current index selects. The
 * second half reuses the embedded pictures but replaces the layout: darkFrom lays out a copy of
 * the dark theme from one object, while applyLayoutDescription goes through both themes of a
 * manager. The second route also fills missing bounds from the background picture, which the first
 * does not.
 */
#include "ui/ThemeManager.h"

#include <gtest/gtest.h>

namespace
{
using tharn::BitmapTheme;
using tharn::ThemeManager;
using Rect = juce::Rectangle<int>;

// Any name other than "Dark" gives the light theme. The reference points into the manager, which
// must outlive it.
const BitmapTheme& themeNamed (const ThemeManager& themes, const std::string& name)
{
    return name == "Dark" ? themes.dark : themes.light;
}

// ---------------------------------------------------------------------------------------------------------
// The embedded layout description.

struct EmbeddedKnobCase
{
    const char* theme;
    const char* key;
    float centreX, centreY;
    int crop;
};

class EmbeddedKnobLayout : public ::testing::TestWithParam<EmbeddedKnobCase>
{
};

TEST_P (EmbeddedKnobLayout, TakesCentreCropAndFramesFromTheLayout)
{
    const ThemeManager themes;
    // A missing key makes at() throw, which fails the test instead of adding an empty knob.
    const auto& knob = themeNamed (themes, GetParam().theme).knobs.at (GetParam().key);
    EXPECT_EQ (knob.center, juce::Point<float> (GetParam().centreX, GetParam().centreY));
    EXPECT_EQ (knob.crop, Rect (0, 0, GetParam().crop, GetParam().crop));
    EXPECT_EQ (knob.frames, 101);
    EXPECT_TRUE (knob.strip.isValid());
    EXPECT_TRUE (knob.body.isValid());
}

INSTANTIATE_TEST_SUITE_P (KnobsOfBothThemes, EmbeddedKnobLayout,
                          ::testing::Values (EmbeddedKnobCase{"Dark", "memory", 179, 206, 70},
                                             EmbeddedKnobCase{"Dark", "tharn", 593, 211, 94},
                                             EmbeddedKnobCase{"Dark", "erase", 1007, 202, 65},
                                             EmbeddedKnobCase{"Light", "shame", 977, 223, 68},
                                             EmbeddedKnobCase{"Light", "mix", 1324, 423, 48}));

// Serves both component and panel cases. The expected rectangle is origin and size in either,
// though the layout text writes panels as two corners.
struct EmbeddedRectangleCase
{
    const char* theme;
    const char* name;
    Rect expected;
};

class EmbeddedComponentLayout : public ::testing::TestWithParam<EmbeddedRectangleCase>
{
};

TEST_P (EmbeddedComponentLayout, KeepsOriginAndSize)
{
    const ThemeManager themes;
    EXPECT_EQ (themeNamed (themes, GetParam().theme).components.at (GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    ComponentsOfBothThemes, EmbeddedComponentLayout,
    ::testing::Values (EmbeddedRectangleCase{"Dark", "bypass", {1081, 446, 80, 28}},
                       EmbeddedRectangleCase{"Dark", "wave_display", {405, 331, 337, 104}},
                       EmbeddedRectangleCase{"Light", "settings", {1469, 26, 40, 38}},
                       EmbeddedRectangleCase{"Light", "mode_panel", {148, 336, 182, 164}}));

class EmbeddedPanelLayout : public ::testing::TestWithParam<EmbeddedRectangleCase>
{
};

// For example, the corners (405, 342) and (720, 433) become an origin of (405, 342) and a size of
// 315 × 91. The wave_display component has a different rectangle, so the two maps can't stand in
// for each other.
TEST_P (EmbeddedPanelLayout, ConvertsCornersToOriginAndSize)
{
    const ThemeManager themes;
    EXPECT_EQ (themeNamed (themes, GetParam().theme).panels.at (GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    PanelsOfBothThemes, EmbeddedPanelLayout,
    ::testing::Values (EmbeddedRectangleCase{"Dark", "wave_display", {405, 342, 315, 91}},
                       EmbeddedRectangleCase{"Dark", "output_meter", {1103, 84, 93, 360}},
                       EmbeddedRectangleCase{"Light", "header", {0, 0, 1536, 96}},
                       EmbeddedRectangleCase{"Light", "footer", {0, 513, 1536, 25}}));

TEST (EmbeddedLayout, GivesEachThemeItsSizeElevenKnobsSevenPanelsAndFifteenComponents)
{
    const ThemeManager themes;
    EXPECT_EQ (themes.dark.bounds, Rect (0, 0, 1196, 476));
    EXPECT_EQ (themes.light.bounds, Rect (0, 0, 1536, 538));
    for (const auto* theme : {&themes.dark, &themes.light})
    {
        EXPECT_EQ (theme->knobs.size(), 11u);
        EXPECT_EQ (theme->panels.size(), 7u);
        EXPECT_EQ (theme->components.size(), 15u);
        EXPECT_TRUE (theme->background.isValid());
        EXPECT_TRUE (theme->logo.isValid());
    }
}

TEST (ThemeSelection, StartsDarkAndAnyNonZeroIndexSelectsLight)
{
    ThemeManager themes;
    EXPECT_EQ (themes.current, 0);
    // Comparing addresses shows that the manager's own theme is returned, not a copy.
    EXPECT_EQ (&themes.currentTheme(), &themes.dark);
    EXPECT_TRUE (tharn::usesDarkLook (&themes));

    themes.current = 1;
    EXPECT_EQ (&themes.currentTheme(), &themes.light);
    EXPECT_FALSE (tharn::usesDarkLook (&themes));

    themes.current = 3;
    EXPECT_EQ (&themes.currentTheme(), &themes.light);
    // Without a manager the look is dark, whatever index was chosen above.
    EXPECT_TRUE (tharn::usesDarkLook (nullptr));
}

// ---------------------------------------------------------------------------------------------------------
// Fallbacks, on hand-made layout text. Each test starts from the real pictures (the dark memory strip is
// 82 pixels wide) and lays one theme out from a small JSON object.

class LayoutFallbacks : public ::testing::Test
{
protected:
    /** The dark theme laid out from one theme object. */
    BitmapTheme darkFrom (const char* themeObject)
    {
        // The copy still holds the embedded layout when the text is applied, so a fallback value
        // in the result shows that the loader overwrote the old one. The fixture's own theme stays
        // unchanged.
        auto theme = themes.dark;
        ThemeManager::loadLayoutForTheme (theme, juce::JSON::parse (themeObject));
        return theme;
    }

    // GoogleTest builds a new fixture for each test, so a test may change these themes without
    // affecting the next.
    ThemeManager themes;
};

// A size with one number counts as missing. A zero side makes the whole size unusable: Light's 300
// is dropped too and both sides come from the background.
TEST_F (LayoutFallbacks, MissingSizeGivesEmptyBoundsUntilTheBackgroundFillsThem)
{
    EXPECT_EQ (darkFrom (R"({"knobs": {}})").bounds, Rect());
    EXPECT_EQ (darkFrom (R"({"size": [640]})").bounds, Rect());

    themes.applyLayoutDescription (R"({"Dark": {"knobs": {}}, "Light": {"size": [0, 300]}})");
    EXPECT_EQ (themes.dark.bounds, Rect (0, 0, 1196, 476));
    EXPECT_EQ (themes.light.bounds, Rect (0, 0, 1536, 538));
}

TEST_F (LayoutFallbacks, SizeIsReadAsWholePixels)
{
    // The fraction is cut off, not rounded: 800.9 gives 800, not 801.
    EXPECT_EQ (darkFrom (R"({"size": [800.9, 300]})").bounds, Rect (0, 0, 800, 300));
}

// The four texts cover no crop size, a single number, a zero side and a negative side. One bad
// side discards the good one as well, so the 70 never appears in the result.
TEST_F (LayoutFallbacks, MissingOrUnusableCropSizeGivesASquareAsWideAsTheStrip)
{
    for (const auto* knob :
         {R"({"knobs": {"memory": {"center": [10, 20]}}})", R"({"knobs": {"memory": {"crop_size": [70]}}})",
          R"({"knobs": {"memory": {"crop_size": [70, 0]}}})",
          R"({"knobs": {"memory": {"crop_size": [-5, 70]}}})"})
        EXPECT_EQ (darkFrom (knob).knobs.at ("memory").crop, Rect (0, 0, 82, 82)) << knob;
}

TEST_F (LayoutFallbacks, MissingCropSizeWithoutAStripGivesAnEmptyCrop)
{
    // The strip has to go before darkFrom copies the theme. With no picture the strip width is 0,
    // and so is the square.
    themes.dark.knobs.at ("memory").strip = {};
    EXPECT_EQ (darkFrom (R"({"knobs": {"memory": {}}})").knobs.at ("memory").crop, Rect());
}

struct FramesCase
{
    const char* knob;
    int expectedFrames;
};

// LayoutFallbacks already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LayoutFrames : public LayoutFallbacks, public ::testing::WithParamInterface<FramesCase>
{
};

TEST_P (LayoutFrames, BelowTwoFramesMeansOne)
{
    // Puts the case's text in as the value of "burden", for example {"knobs": {"burden":
    // {"frames": 0}}}.
    const auto themeObject = juce::String (R"({"knobs": {"burden": )") + GetParam().knob + "}}";
    EXPECT_EQ (darkFrom (themeObject.toRawUTF8()).knobs.at ("burden").frames, GetParam().expectedFrames);
}

// The step lies between 1 and 2: zero, negative and missing counts all become 1, and from 2 the
// number is kept.
INSTANTIATE_TEST_SUITE_P (FrameCounts, LayoutFrames,
                          ::testing::Values (FramesCase{R"({"frames": 0})", 1},
                                             FramesCase{R"({"frames": 1})", 1}, FramesCase{R"({})", 1},
                                             FramesCase{R"({"frames": -7})", 1},
                                             FramesCase{R"({"frames": 2})", 2},
                                             FramesCase{R"({"frames": 101})", 101}));

// A centre with one number is ignored whole: [3] gives (0, 0), not (3, 0). The tharn knob isn't in
// the text and loses its embedded centre of (593, 211).
TEST_F (LayoutFallbacks, KnobCentreIsReadAsFloatOrLeftAtTheOrigin)
{
    const auto theme =
        darkFrom (R"({"knobs": {"memory": {"center": [12.5, 7.25]}, "shame": {"center": [3]}}})");
    EXPECT_EQ (theme.knobs.at ("memory").center, juce::Point<float> (12.5f, 7.25f));
    EXPECT_EQ (theme.knobs.at ("shame").center, juce::Point<float>());
    EXPECT_EQ (theme.knobs.at ("tharn").center, juce::Point<float>());
}

TEST_F (LayoutFallbacks, UnknownKnobKeyIsIgnored)
{
    const auto theme =
        darkFrom (R"({"knobs": {"volume": {"center": [5, 5], "crop_size": [9, 9], "frames": 9}}})");
    EXPECT_EQ (theme.knobs.size(), 11u);
    EXPECT_EQ (theme.knobs.count ("volume"), 0u);
    // Memory isn't described here, so its embedded 101 frames drop to 1; the 9 meant for the
    // unknown key reaches no knob.
    EXPECT_EQ (theme.knobs.at ("memory").frames, 1);
}

// Each side is limited on its own and the first corner stays the origin. The footer's width would
// be 5 - 10 = -5 and becomes 0, while its height stays 30 - 10 = 20.
TEST_F (LayoutFallbacks, InvertedPanelCornersGiveEmptySidesNeverNegativeOnes)
{
    const auto theme = darkFrom (R"({"panels": {"header": [100, 50, 40, 20], "footer": [10, 10, 5, 30],
                                                "mode_panel": [0, 40, 30, 40]}})");
    EXPECT_EQ (theme.panels.at ("header"), Rect (100, 50, 0, 0));
    EXPECT_EQ (theme.panels.at ("footer"), Rect (10, 10, 0, 20));
    EXPECT_EQ (theme.panels.at ("mode_panel"), Rect (0, 40, 30, 0));
}

// The entries come from the fixed list of panel names, not from the text, so code may look up any
// of those names. Three numbers don't make a panel, so preset_bar is as empty as the ones left
// out.
TEST_F (LayoutFallbacks, EveryPanelNameGetsAnEntryAndOtherNamesAreIgnored)
{
    const auto theme = darkFrom (R"({"panels": {"preset_bar": [1, 2, 3], "lava": [0, 0, 9, 9]}})");
    EXPECT_EQ (theme.panels.size(), 7u);
    EXPECT_EQ (theme.panels.count ("lava"), 0u);
    for (const auto* name : ThemeManager::panelNames)
        EXPECT_EQ (theme.panels.at (name), Rect()) << name;
}

TEST_F (LayoutFallbacks, ComponentWithThreeNumbersIsStoredEmptyNotDropped)
{
    const auto theme = darkFrom (R"({"components": {"bypass": [1098, 444, 94], "ab": [850, 25, 58, 28]}})");
    // Stops here if the entry is missing, as at() below would throw.
    ASSERT_EQ (theme.components.count ("bypass"), 1u);
    EXPECT_EQ (theme.components.at ("bypass"), Rect());
    EXPECT_EQ (theme.components.at ("ab"), Rect (850, 25, 58, 28));
}

// The fifteen embedded components give way to the single one in the text. Unlike panels, names
// aren't checked against a list and a negative width is kept as written.
TEST_F (LayoutFallbacks, ComponentsReplaceThePreviousSetAndKeepAnyName)
{
    const auto theme = darkFrom (R"({"components": {"my_meter": [5, 6, -7, 8]}})");
    EXPECT_EQ (theme.components.size(), 1u);
    EXPECT_EQ (theme.components.at ("my_meter"), Rect (5, 6, -7, 8));
}

// A theme absent from the text isn't skipped: the light theme loses its embedded layout and keeps
// only what its pictures provide, the bounds from the background and the crops from the strips.
TEST_F (LayoutFallbacks, MissingThemeObjectLeavesEveryFallback)
{
    themes.applyLayoutDescription (R"({"Dark": {"size": [1196, 476]}})");
    const auto& light = themes.light;
    EXPECT_EQ (light.bounds, Rect (0, 0, 1536, 538));
    EXPECT_TRUE (light.components.empty());
    ASSERT_EQ (light.panels.size(), 7u);
    for (const auto& [name, panel] : light.panels)
        EXPECT_TRUE (panel.isEmpty()) << name;
    for (const auto& [key, knob] : light.knobs)
    {
        EXPECT_EQ (knob.center, juce::Point<float>()) << key;
        EXPECT_EQ (knob.frames, 1) << key;
        EXPECT_EQ (knob.crop, Rect (0, 0, knob.strip.getWidth(), knob.strip.getWidth())) << key;
    }
    // A fixed number beside the loop, which only compares each crop with its own strip.
    EXPECT_EQ (light.knobs.at ("tharn").crop, Rect (0, 0, 134, 134));
}

// Text that can't be parsed acts like a description without themes: the embedded layout is
// replaced by the fallbacks, not kept.
TEST_F (LayoutFallbacks, UnreadableLayoutTextLeavesBothThemesAtTheirFallbacks)
{
    themes.applyLayoutDescription ("not json {");
    EXPECT_EQ (themes.dark.bounds, Rect (0, 0, 1196, 476));
    EXPECT_EQ (themes.dark.knobs.at ("memory").crop, Rect (0, 0, 82, 82));
    EXPECT_TRUE (themes.dark.components.empty());
}
} // namespace
