/*
 * Drives the plug-in's editor from the outside: first the plain layout arithmetic, then an open
 * editor through parameters, clicks and keys, and last what it paints and repaints. A fixture
 * holds the processor and its editor; a test changes a parameter or a processor field, calls
 * tick() by hand to run the editor's poll, and reads the outcome from the child components. A
 * theme or size set through the parameters needs two ticks, one to be noticed and one to be found
 * unchanged, before the window resizes. Expected positions are theme pixels scaled on each axis by
 * itself, mostly to the 1120 pixel width of 100 %. The repaint tests keep a picture that is
 * renewed where the editor asked for it and compare that picture with a complete paint.
 */
#include "TestHelpers.h"
#include "UiTestHelpers.h"

#include "PluginEditor.h"
#include "presets/FactoryPresets.h"
#include "ui/ThemeLookAndFeel.h"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <typeinfo>

namespace
{
using Editor = TharnMachineAudioProcessorEditor;
using tharn::EditorLayout::scaleToEditor;
using tharn::test::dialogButton;
using tharn::test::openDialog;
using tharn::test::pressDialogButton;
namespace ParamID = tharn::ParamID;

// The cast comes before the subtraction, so the result is a signed index that compares with the
// preset manager's own. It is the inclusive end of the loop over the preset names and the place
// where the arrow keys wrap to 0 and back.
const int lastFactoryPreset = (int)tharn::getFactoryPresets().size() - 1;

/** A processor with its editor open at the default size (dark, 100 %); user presets go to a scratch folder
    and links are recorded instead of opened. */
class EditorFixture : public ::testing::Test
{
protected:
    // Runs once the processor exists and before a test opens an editor. The preset folder must be
    // redirected ahead of the first save or delete, or the tests that press Save and Delete would
    // work on the real preset folder. The file count in EditorSaveArea also relies on the folder
    // starting out empty.
    void SetUp() override
    {
        tharn::test::tolerateXErrors();
        userFolder = tharn::test::uniqueScratchFolder ("tharn-editor-presets");
        processor.presetManager.setUserPresetDirectory (userFolder);
    }

    // Menus and dialogs go first, because a dialog may outlive its editor and would still be open
    // in the next test, where openDialog() could find it. The editor goes next, while the
    // processor it was built on is alive, and the folder last, when no dialog is left that could
    // save into it.
    void TearDown() override
    {
        tharn::test::dismissMenusAndDialogs();
        editor.reset();
        userFolder.deleteRecursively();
    }

    // Creates an editor and replaces the one held before, so references from an earlier call
    // dangle afterwards. The new editor is built before the assignment destroys the old one, so
    // for a moment both share the processor. The link hook captures the fixture, which outlives
    // the editor; toString (true) keeps the query part of an address, so the subject of the
    // support mail is recorded too.
    Editor& openEditor()
    {
        editor = std::make_unique<Editor> (processor);
        editor->openLink = [this] (const juce::URL& url) { openedLinks.add (url.toString (true)); };
        return *editor;
    }

    /** The editor after the parameters changed: the first tick applies theme and texts, and the window
        takes the new size once it has held for a tick. */
    Editor& openEditorWith (int theme, float uiSize)
    {
        // Both parameters are set before the editor is opened, so the first tick already finds the
        // final values and the second finds them unchanged, which is what lets the window resize.
        // A test that changes them on an open editor has to make these two ticks itself.
        setPlain (ParamID::theme, (float)theme);
        setPlain (ParamID::uiSize, uiSize);
        openEditor();
        editor->tick();
        editor->tick();
        return *editor;
    }

    // Takes the value in the parameter's own unit, for example 1500 for milliseconds of memory,
    // and not the normalised 0 to 1 that setValueNotifyingHost() expects.
    void setPlain (const juce::String& id, float value)
    {
        tharn::setParameterPlainValue (processor.parameters, id, value);
    }
    float plain (const juce::String& id) { return tharn::getParameterPlainValue (processor.parameters, id); }

    // Searches the open editor's controls by parameter ID, so openEditor() must have run. An
    // unknown ID throws, which fails the test at once instead of returning a reference to nothing.
    // The input and output gains have sliders of their own and are not looked up here.
    Editor::KnobControl& knobFor (const juce::String& paramID)
    {
        for (auto& control : editor->knobControls)
            if (control->paramID == paramID)
                return *control;
        throw std::runtime_error ("no knob");
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // editor goes before the processor it refers to even where TearDown() did not release it.
    TharnMachineAudioProcessor processor;
    std::unique_ptr<Editor> editor;
    juce::StringArray openedLinks;
    juce::File userFolder;
};

//==============================================================================
// Layout arithmetic

struct ScaleCase
{
    // In theme pixels, while the expected rectangle is in whole editor pixels.
    juce::Rectangle<float> themeRect;
    float scaleX, scaleY;
    juce::Rectangle<int> expected;
};

class ScaleToEditor : public ::testing::TestWithParam<ScaleCase>
{
};

// In the first case the four values come out as 144 x 1120 / 1196 = 134.85 to 135, 171 x 445 / 476
// = 159.86 to 160, and the side of 70 as 65.55 to 66 across but 65.44 to 65 down. A square knob
// may therefore end up one pixel out of square, and that is the expected result.
TEST_P (ScaleToEditor, ScalesEachAxisAndRoundsEachValueOnItsOwn)
{
    EXPECT_EQ (scaleToEditor (GetParam().themeRect, GetParam().scaleX, GetParam().scaleY),
               GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, ScaleToEditor,
    ::testing::Values (
        // The dark memory knob at 1120 x 445: x and width use 1120 / 1196, y and height 445 / 476.
        ScaleCase{{144, 171, 70, 70}, 1120.0f / 1196.0f, 445.0f / 476.0f, {135, 160, 66, 65}},
        // Halves go to the even neighbour.
        ScaleCase{{0.5f, 1.5f, 2.5f, 3.5f}, 1.0f, 1.0f, {0, 2, 2, 4}},
        ScaleCase{{10, 10, 5, 5}, 0.5f, 0.3f, {5, 3, 2, 2}},
        // Widths are scaled, not derived from scaled edges: 0.3 + 0.3 would make 1 on its own.
        ScaleCase{{1, 1, 1, 1}, 0.3f, 0.3f, {0, 0, 0, 0}}));

struct LabelCase
{
    // Printed when a case fails; it takes no part in the check.
    const char* what;
    juce::Point<float> centre;
    int crop;
    bool light, macro;
    juce::Rectangle<float> expected;
};

class ValueLabelPlacement : public ::testing::TestWithParam<LabelCase>
{
};

// In these cases the label is centred across the knob: 240 - 92 / 2 = 194. Light labels sit at
// fixed heights per row, 298 for the macro and 466 for the lower row, whatever the centre. Dark
// ones hang from the lower edge of the crop: the macro 2 pixels below it (211 + 47 + 2 = 260), the
// upper row 20 below (206 + 35 + 20 = 261), the lower row 3 above it (386 + 30.5 - 3 = 413.5). A
// centre exactly on the boundary, 330 in light and 300 in dark, counts as the lower row.
TEST_P (ValueLabelPlacement, FollowsTheRuleOfItsThemeAndRow)
{
    tharn::BitmapKnobAsset asset;
    asset.center = GetParam().centre;
    asset.crop = {0, 0, GetParam().crop, GetParam().crop};

    EXPECT_EQ (tharn::EditorLayout::valueLabelBounds (asset, GetParam().light, GetParam().macro),
               GetParam().expected)
        << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P (
    Rules, ValueLabelPlacement,
    ::testing::Values (
        LabelCase{"light macro", {771, 233}, 86, true, true, {726, 298, 90, 26}},
        LabelCase{"light macro, any centre", {771, 40}, 86, true, true, {726, 298, 90, 26}},
        LabelCase{"light upper row", {240, 221}, 64, true, false, {194, 289, 92, 26}},
        LabelCase{"light lower row", {418, 424}, 52, true, false, {384, 466, 68, 22}},
        LabelCase{"light row boundary", {500, 330}, 48, true, false, {466, 466, 68, 22}},
        LabelCase{"dark macro", {593, 211}, 94, false, true, {554, 260, 78, 24}},
        LabelCase{"dark upper row", {179, 206}, 70, false, false, {141, 261, 76, 24}},
        LabelCase{"dark lower row, narrow knob", {319, 386}, 61, false, false, {290, 413.5f, 58, 20}},
        LabelCase{"dark lower row, wide knob", {500, 400}, 80, false, false, {466, 437, 68, 20}},
        LabelCase{"dark row boundary", {500, 300}, 40, false, false, {471, 317, 58, 20}}));

// 94 x 2.7 = 253.8, so the ring reaches 126.9 to each side of the centre and starts at (466.1,
// 84.1). The bounds stay fractional here; they are rounded only when they are scaled to the
// editor.
TEST (EditorLayout, LavaRingIsASquare2Point7TimesTheCropCentredOnTheKnob)
{
    tharn::BitmapKnobAsset asset;
    asset.center = {593, 211};
    asset.crop = {0, 0, 94, 94};

    const auto ring = tharn::EditorLayout::lavaRingBounds (asset);

    EXPECT_FLOAT_EQ (ring.getCentreX(), 593.0f);
    EXPECT_FLOAT_EQ (ring.getCentreY(), 211.0f);
    EXPECT_FLOAT_EQ (ring.getWidth(), 253.8f);
    EXPECT_FLOAT_EQ (ring.getHeight(), 253.8f);
}

TEST (EditorLayout, NamedControlsFallBackOnlyWhenAbsent)
{
    // A theme built this way has no named components, so each lookup below ends in the built-in
    // rectangle. The flag chooses between the dark and the light one.
    tharn::BitmapTheme theme;
    EXPECT_EQ (tharn::EditorLayout::namedControlBounds (theme, "bypass", false),
               juce::Rectangle<int> (1098, 444, 94, 30));
    EXPECT_EQ (tharn::EditorLayout::namedControlBounds (theme, "bypass", true),
               juce::Rectangle<int> (1400, 513, 132, 25));
    EXPECT_EQ (tharn::EditorLayout::namedControlBounds (theme, "settings", true),
               juce::Rectangle<int> (1460, 24, 40, 38));

    // An entry that exists but is empty is not the same as a missing one: it is returned as it
    // stands, and the fallback stays out of it. The editor test with three numbers for "bypass"
    // relies on the same rule.
    theme.components["bypass"] = {};
    EXPECT_TRUE (tharn::EditorLayout::namedControlBounds (theme, "bypass", false).isEmpty());
}

// Ties the arithmetic of the first ScaleToEditor case to the real editor: the same theme rectangle
// must reach the knob component through the loaded layout and resized().
TEST_F (EditorFixture, MemoryKnobAt1120x445DarkIsScaledPerAxis)
{
    auto& e = openEditor();

    ASSERT_EQ (e.getWidth(), 1120);
    ASSERT_EQ (e.getHeight(), 445);
    EXPECT_EQ (knobFor (ParamID::memory).knob->getBounds(), juce::Rectangle<int> (135, 160, 66, 65));
}

// Scaled value by value: 466.1 x 1120 / 1196 = 436.5 to 436, 84.1 x 445 / 476 = 78.6 to 79, and
// 253.8 gives 237.7 to 238 across but 237.3 to 237 down.
TEST_F (EditorFixture, LavaRingSitsBehindTheMacroKnob)
{
    auto& e = openEditor();

    // (466.1, 84.1, 253.8, 253.8) in dark theme pixels, scaled to 1120 x 445.
    EXPECT_EQ (e.lavaRing.getBounds(), juce::Rectangle<int> (436, 79, 238, 237));
    // JUCE paints children in index order, so index 0 is the one at the back. A child inserted at
    // 0 later on would slip beneath the ring and be covered by its glow.
    EXPECT_EQ (e.getIndexOfChildComponent (&e.lavaRing), 0) << "the ring is behind every other child";
}

TEST_F (EditorFixture, LayoutWithoutBypassUsesTheFallbackInEitherTheme)
{
    // Each round opens a new editor, so the entry erased in the first round belongs to an editor
    // that is gone by the second. Erasing it lays nothing out, which is why resized() is called by
    // hand.
    for (const int theme : {0, 1})
    {
        auto& e = openEditorWith (theme, 100.0f);
        auto& layout = theme == 0 ? e.themeManager.dark : e.themeManager.light;
        layout.components.erase ("bypass");

        e.resized();

        // Dark (1098, 444, 94, 30) at 1120 x 445; light (1400, 513, 132, 25) at 1120 x 392.
        EXPECT_EQ (e.bypassButton.getBounds(), theme == 0 ? juce::Rectangle<int> (1028, 415, 88, 28)
                                                          : juce::Rectangle<int> (1021, 374, 96, 18));
    }
}

// A list with too few numbers counts as an entry that is present, and so gives an empty rectangle.
// Had it been taken as absent, the button would have landed on the scaled fallback (1028, 415, 88,
// 28). The A/B button has no entry in this layout and shows that the fallback still works beside a
// malformed one.
TEST_F (EditorFixture, BypassWithThreeNumbersIsPlacedAtAnEmptyRectangle)
{
    auto& e = openEditor();
    tharn::ThemeManager::loadLayoutForTheme (
        e.themeManager.dark,
        juce::JSON::parse (R"({ "size": [1196, 476], "components": { "bypass": [1081, 446, 80] } })"));

    e.resized();

    EXPECT_EQ (e.bypassButton.getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (e.abButton.getBounds(), juce::Rectangle<int> (796, 23, 54, 26))
        << "absent names still fall back";
}

// The centres lie well above, at and well below the usual place; 420 is beyond the 330 at which an
// ordinary light knob counts as lower row. The macro's label must take no notice of either.
TEST_F (EditorFixture, LightMacroLabelStaysAtY298WhateverItsCentre)
{
    auto& e = openEditorWith (1, 100.0f);
    ASSERT_EQ (e.getHeight(), 392);

    for (const float centreY : {60.0f, 233.0f, 420.0f})
    {
        e.themeManager.light.knobs["tharn"].center.y = centreY;
        e.resized();
        // 298 light theme pixels at 392 / 538.
        EXPECT_EQ (knobFor (ParamID::tharn).valueLabel->getY(), 217) << "centre y " << centreY;
    }
}

// The knob has already been placed once when its entry disappears, so the resize finds nothing to
// place it by and must leave it alone rather than collapse it.
TEST_F (EditorFixture, KnobWithoutLayoutEntryKeepsItsBounds)
{
    auto& e = openEditor();
    auto& mix = *knobFor (ParamID::mix).knob;
    const auto before = mix.getBounds();

    e.themeManager.dark.knobs.erase ("mix");
    e.setSize (1400, 557);

    // The width of the memory knob proves that the resize did lay the editor out again: 70 theme
    // pixels at 1400 / 1196 are about 82, no longer 66. Without it the first check would also pass
    // if resized() had done nothing.
    EXPECT_EQ (mix.getBounds(), before);
    EXPECT_NE (knobFor (ParamID::memory).knob->getBounds().getWidth(), 66)
        << "the other knobs follow the size";
}

//==============================================================================
// Window sizes

struct SizeCase
{
    int theme;
    float uiSize;
    int width, height;
};

class EditorSizes : public EditorFixture, public ::testing::WithParamInterface<SizeCase>
{
};

// The width is 1120 times the size in per cent, held between 840 and 1680: 60 asks for 672 and
// gets 840, 200 asks for 2240 and gets 1680. The height follows from the theme's aspect and is
// cut, not rounded: 1120 x 476 / 1196 = 445.75 gives 445, and 1680 gives 668.63 and so 668.
TEST_P (EditorSizes, FollowUiSizeWithTheThemeAspect)
{
    const tharn::ThemeManager themes;
    const auto bounds = GetParam().theme == 0 ? themes.dark.bounds : themes.light.bounds;
    EXPECT_EQ (tharn::EditorLayout::editorSize (GetParam().uiSize, bounds),
               juce::Point<int> (GetParam().width, GetParam().height));

    // Through the parameter, which itself keeps to 75 ... 150.
    auto& e = openEditorWith (GetParam().theme, GetParam().uiSize);
    EXPECT_EQ (e.getWidth(), GetParam().width);
    EXPECT_EQ (e.getHeight(), GetParam().height);

    // The constrainer holds the exact ratio of the theme, not that of the cut window size, so 1120
    // / 445 would fail here. Its limits are the windows of 75 % and 150 % in the theme now shown,
    // and must therefore change along with the theme.
    auto* constrainer = e.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), (double)bounds.getWidth() / bounds.getHeight());
    EXPECT_EQ (constrainer->getMinimumWidth(), 840);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1680);
    EXPECT_EQ (constrainer->getMinimumHeight(), GetParam().theme == 0 ? 334 : 294);
    EXPECT_EQ (constrainer->getMaximumHeight(), GetParam().theme == 0 ? 668 : 588);
}

INSTANTIATE_TEST_SUITE_P (UiSizes, EditorSizes,
                          ::testing::Values (SizeCase{0, 60, 840, 334}, SizeCase{0, 75, 840, 334},
                                             SizeCase{0, 100, 1120, 445}, SizeCase{0, 125, 1400, 557},
                                             SizeCase{0, 150, 1680, 668}, SizeCase{0, 200, 1680, 668},
                                             SizeCase{1, 60, 840, 294}, SizeCase{1, 75, 840, 294},
                                             SizeCase{1, 100, 1120, 392}, SizeCase{1, 125, 1400, 490},
                                             SizeCase{1, 150, 1680, 588}, SizeCase{1, 200, 1680, 588}));

// Shared by the mode light tests and the text tests. It leaves out 60 and 200 from the list above,
// since they end in the same windows as 75 and 150 and would repeat those runs.
const auto allSizesInBothThemes =
    ::testing::Values (SizeCase{0, 75, 840, 334}, SizeCase{0, 100, 1120, 445}, SizeCase{0, 125, 1400, 557},
                       SizeCase{0, 150, 1680, 668}, SizeCase{1, 75, 840, 294}, SizeCase{1, 100, 1120, 392},
                       SizeCase{1, 125, 1400, 490}, SizeCase{1, 150, 1680, 588});

/** Rows of a theme's background, in theme pixels, that hold the painted mode names: the runs of lines
    where the name column (right of the lights) holds pixels far from the panel's own brightness. */
std::vector<juce::Range<float>> paintedModeNameRows (const tharn::BitmapTheme& theme)
{
    // In theme pixels, because the search runs on the unscaled background picture. The selector's
    // own geometry functions are then applied to this rectangle, so the search follows the lamps
    // if the panel moves.
    const auto panel = tharn::EditorLayout::namedControlBounds (theme, "mode_panel", false).toFloat();
    const float nameLeft =
        tharn::ModeSelector::lightCentre (0, panel).x + tharn::ModeSelector::wellDiameter (panel);
    // The column starts one well diameter to the right of the lamp's centre, half a well clear of
    // its rim, and ends 4 pixels short of the panel's edge, so that neither the lamp nor the frame
    // is mistaken for lettering.
    const auto columns = juce::Range<int> ((int)std::ceil (nameLeft), (int)panel.getRight() - 4);
    // Below the panel's title.
    const auto lines =
        juce::Range<int> ((int)(panel.getY() + 0.17f * panel.getHeight()), (int)panel.getBottom());

    const auto brightness = [&] (int x, int y)
    { return theme.background.getPixelAt (x, y).getPerceivedBrightness(); };
    // The median brightness stands for the bare panel. Letters cover less than half of the column,
    // so they do not shift it, as they would shift a mean; nth_element finds it without sorting
    // the whole list.
    std::vector<float> levels;
    for (int y = lines.getStart(); y < lines.getEnd(); ++y)
        for (int x = columns.getStart(); x < columns.getEnd(); ++x)
            levels.push_back (brightness (x, y));
    std::nth_element (levels.begin(), levels.begin() + (long)levels.size() / 2, levels.end());
    const float ground = levels[levels.size() / 2];

    std::vector<juce::Range<float>> rows;
    bool inRow = false;
    for (int y = lines.getStart(); y < lines.getEnd(); ++y)
    {
        // A line counts as lettering when at least two of its pixels differ from the panel by more
        // than 0.3, lighter or darker, so the same test serves both themes and a single stray
        // pixel is ignored.
        int ink = 0;
        for (int x = columns.getStart(); x < columns.getEnd(); ++x)
            if (std::abs (brightness (x, y) - ground) > 0.3f)
                ++ink;
        if (ink >= 2 && !inRow)
            rows.emplace_back ((float)y, (float)y + 1.0f);
        else if (ink >= 2)
            rows.back().setEnd ((float)y + 1.0f);
        // A single line without ink closes the row. A name with a gap through its whole width
        // would be counted twice, which the caller notices by comparing the number of rows with
        // the number of modes.
        inRow = ink >= 2;
    }
    return rows;
}

class ModeLightsAndNames : public EditorFixture, public ::testing::WithParamInterface<SizeCase>
{
};

// Compares two sources that know nothing of each other: the names painted into the background
// picture, found by their pixels, and the lamps and click rows that the selector computes. If
// either moves, the lamps no longer stand beside their names and this test fails at the sizes
// where it shows.
TEST_P (ModeLightsAndNames, LineUpAndAClickOnANameSelectsItsMode)
{
    auto& e = openEditorWith (GetParam().theme, GetParam().uiSize);
    ASSERT_EQ (e.getWidth(), GetParam().width);

    const auto& theme = e.themeManager.currentTheme();
    const auto names = paintedModeNameRows (theme);
    ASSERT_EQ (names.size(), (size_t)tharn::ModeSelector::numModes);

    auto& selector = e.modeSelector;
    // Only rows are converted from the picture to the window, so the vertical scale is enough. The
    // selector's own position is subtracted because clicks and lamps are measured from its corner.
    const float scaleY = (float)e.getHeight() / (float)theme.bounds.getHeight();
    const auto local = selector.getLocalBounds().toFloat();
    const float well = tharn::ModeSelector::wellDiameter (local);
    // Two well diameters from the lamp's centre lie within the lettering, one diameter right of
    // where the search for the names began. The clicks thus fall on the words and not on the
    // lamps.
    const float nameX = tharn::ModeSelector::lightCentre (0, local).x + 2.0f * well;

    for (int row = 0; row < tharn::ModeSelector::numModes; ++row)
    {
        // The name's lines in the selector's own pixels.
        const auto name = juce::Range<float> (names[(size_t)row].getStart() * scaleY - (float)selector.getY(),
                                              names[(size_t)row].getEnd() * scaleY - (float)selector.getY());
        const auto light = tharn::ModeSelector::lightCentre (row, local);
        // The tolerance grows with the window: a quarter of the well plus one pixel for rounding.
        EXPECT_NEAR (light.y, name.getStart() + 0.5f * name.getLength(), 0.25f * well + 1.0f)
            << "row " << row;

        // Top, middle and bottom of the painted name, each end moved half a pixel inwards, so the
        // whole height of a name has to belong to its own row.
        for (const float y :
             {name.getStart() + 0.5f, name.getStart() + 0.5f * name.getLength(), name.getEnd() - 0.5f})
        {
            // Starts from another mode before each click, three places on: for row 4 this is (4 +
            // 3) % 6 = 1. It can't equal the row, so a click that does nothing is caught.
            setPlain (ParamID::mode, (float)((row + 3) % 6));
            tharn::test::clickAt (selector, {nameX, y});
            EXPECT_EQ (juce::roundToInt (plain (ParamID::mode)), row) << "row " << row << " at y " << y;
        }

        // The lit lamp is painted beside its own name and nowhere else.
        const auto image = tharn::test::paintToImage (selector);
        const auto accent = juce::Colour (GetParam().theme == 0 ? 0xffa33122 : 0xff8b6841);
        for (int other = 0; other < tharn::ModeSelector::numModes; ++other)
        {
            const auto otherName = names[(size_t)other];
            // The strip from the selector's left edge to the start of the name, as high as the
            // lettering. Looking for the accent colour in each strip shows both that the chosen
            // lamp is lit and that the others are dark.
            const auto band = juce::Rectangle<int> (
                0, juce::roundToInt (otherName.getStart() * scaleY) - selector.getY(),
                juce::roundToInt (nameX), juce::roundToInt (otherName.getLength() * scaleY));
            EXPECT_EQ (tharn::test::countPixelsNear (image, band, accent, 2) > 0, other == row)
                << "lit " << row << ", name " << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (WindowSizes, ModeLightsAndNames, allSizesInBothThemes);

// The host's value of 1.0 is the upper end of the normalised range, the light theme. After the
// first tick the light layout is already in use inside the old 445 pixel high window; the window
// itself follows a tick later. Setting the parameter alone must not resize anything, as the first
// height check shows.
TEST_F (EditorFixture, ThemeAutomationRelaysOutAtOnceAndResizesOnceTheThemeHeldForATick)
{
    auto& e = openEditor();
    processor.parameters.getParameter (ParamID::theme)->setValueNotifyingHost (1.0f);
    ASSERT_EQ (e.getHeight(), 445);

    e.tick();
    EXPECT_EQ (e.themeManager.current, 1);
    EXPECT_EQ (e.getHeight(), 445);
    e.tick();

    EXPECT_EQ (e.getWidth(), 1120);
    EXPECT_EQ (e.getHeight(), 392);
    // The light memory knob (208, 189, 64, 64) at 1120 x 392.
    EXPECT_EQ (knobFor (ParamID::memory).knob->getBounds(), juce::Rectangle<int> (152, 138, 47, 47));
}

// Index 3 is the fourth size, 150 %. The box follows on the first tick, while the window still has
// its former width, because the size has not yet been seen unchanged between two ticks.
TEST_F (EditorFixture, UiSizeSetByTheHostResizesOnceItHeldForATick)
{
    auto& e = openEditor();
    setPlain (ParamID::uiSize, 150.0f);

    e.tick();
    EXPECT_EQ (e.getWidth(), 1120);
    EXPECT_EQ (e.uiSizeBox.getSelectedItemIndex(), 3);
    e.tick();

    EXPECT_EQ (e.getWidth(), 1680);
}

// Sizes and themes changing at every tick, as under automation, resize the window not at all until they
// settle, and then once.
TEST_F (EditorFixture, ABurstOfSizeAndThemeChangesGivesOneResize)
{
    auto& e = openEditor();
    int resizes = 0;
    // Counts changes of size and leaves out mere moves, for which wasResized is false.
    struct ResizeCounter : juce::ComponentListener
    {
        explicit ResizeCounter (int& countIn)
            : count (countIn)
        {
        }
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            count += wasResized ? 1 : 0;
        }
        int& count;
    } counter (resizes);
    e.addComponentListener (&counter);

    // Each size differs from the one before, so no tick finds the value it saw last time. The
    // final pair is 125 % in the light theme, which is why the window ends up 1400 wide.
    for (const float size : {125.0f, 150.0f, 75.0f, 100.0f, 150.0f, 125.0f})
    {
        setPlain (ParamID::uiSize, size);
        setPlain (ParamID::theme, size > 100.0f ? 1.0f : 0.0f);
        e.tick();
    }
    EXPECT_EQ (resizes, 0);
    // This tick finds the size unchanged and resizes; the next one must find nothing left to do.
    // The second tick is what separates exactly one resize from one per tick.
    e.tick();
    e.tick();
    EXPECT_EQ (resizes, 1);
    EXPECT_EQ (e.getWidth(), 1400);
    // The counter is a local object while the editor lives until TearDown(), so it has to be
    // removed first or the editor would later call a listener that no longer exists.
    e.removeComponentListener (&counter);
}

//==============================================================================
// Keeping the window on the screen

struct FitCase
{
    const char* what;
    float requested;
    int theme;
    juce::BorderSize<int> frame;
    juce::Rectangle<int> screen;
    float expected;
};

class FittingUiSize : public ::testing::TestWithParam<FitCase>
{
};

// Steps down from the requested size until window plus frame fit the screen. Light at 150 % with
// side borders of 4 needs 1680 + 8 = 1688 pixels, too many for 1686, and falls to 125; borders of
// 3 make 1686 exactly and stay. Dark at 125 % is 557 high and falls to 100 on a screen of 500. The
// lowest size is given even where it does not fit, and an empty screen leaves the request as it
// is.
TEST_P (FittingUiSize, RefusesSizesWhoseWindowWouldNotFit)
{
    const tharn::ThemeManager themes;
    const auto bounds = GetParam().theme == 0 ? themes.dark.bounds : themes.light.bounds;
    EXPECT_EQ (tharn::EditorLayout::fittingUiSize (GetParam().requested, bounds, GetParam().frame,
                                                   GetParam().screen),
               GetParam().expected)
        << GetParam().what;
}

// Dark windows are 840 x 334, 1120 x 445, 1400 x 557 and 1680 x 668; light ones 840 x 294 ... 1680 x 588.
INSTANTIATE_TEST_SUITE_P (
    Screens, FittingUiSize,
    ::testing::Values (
        FitCase{"full HD takes every size", 150, 0, {30, 0, 0, 0}, {0, 0, 1920, 1050}, 150},
        FitCase{"1280 x 720 is too narrow for 125 %", 150, 0, {30, 0, 0, 0}, {0, 0, 1280, 720}, 100},
        FitCase{"the frame counts", 150, 1, {30, 4, 4, 4}, {0, 0, 1686, 1000}, 125},
        FitCase{"a frame that just fits", 150, 1, {30, 3, 3, 3}, {0, 0, 1686, 1000}, 150},
        FitCase{"height counts too", 125, 0, {0, 0, 0, 0}, {0, 0, 1600, 500}, 100},
        FitCase{"nothing is smaller than 75 %", 100, 0, {0, 0, 0, 0}, {0, 0, 640, 480}, 75},
        FitCase{"a smaller size asked for stays", 75, 0, {0, 0, 0, 0}, {0, 0, 1920, 1080}, 75},
        FitCase{"no screen known", 150, 0, {0, 0, 0, 0}, {}, 150}));

struct OnScreenCase
{
    juce::Rectangle<int> window, expected;
};

class KeepOnScreen : public ::testing::TestWithParam<OnScreenCase>
{
};

// The usable screen runs from y = 27 to 1080, as below a menu bar. A window at x = 600 and 1680
// wide would end at 2280 and moves to 1920 - 1680 = 240; one at y = 500 and 698 high moves to 1080
// - 698 = 382. The last window is larger than the screen both ways and is left where it is.
TEST_P (KeepOnScreen, MovesAWindowInsideByTheLeastDistance)
{
    EXPECT_EQ (tharn::EditorLayout::keepOnScreen (GetParam().window, {0, 27, 1920, 1053}),
               GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Windows, KeepOnScreen,
                          ::testing::Values (OnScreenCase{{100, 100, 1120, 475}, {100, 100, 1120, 475}},
                                             OnScreenCase{{600, 100, 1680, 698}, {240, 100, 1680, 698}},
                                             OnScreenCase{{100, 500, 1680, 698}, {100, 382, 1680, 698}},
                                             OnScreenCase{{-50, 0, 840, 364}, {0, 27, 840, 364}},
                                             OnScreenCase{{600, 500, 2000, 900}, {600, 500, 2000, 900}}));

/** Every place and size a window takes, as it takes them. */
struct BoundsRecorder : juce::ComponentListener
{
    void componentMovedOrResized (juce::Component& component, bool, bool) override
    {
        seen.push_back (component.getBounds());
    }
    std::vector<juce::Rectangle<int>> seen;
};

// Moves a real window close to the lower right corner and grows it there. The recorder hears each
// bounds change as it happens, so it also catches a window that first grows past the edge and is
// pulled back afterwards, which a look at the final position would miss.
TEST_F (EditorFixture, CyclingSizesInAWindowNeverReachesPastTheScreen)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto screen = display->userArea;
    // The widest window is 1680 pixels. On a narrower screen the sizes would be refused and the
    // expected read-outs could not appear.
    ASSERT_GE (screen.getWidth(), 1700) << "needs a full HD display";

    auto& e = openEditorWith (0, 100.0f);
    juce::DocumentWindow window ("The Tharn Device", juce::Colours::black, juce::DocumentWindow::closeButton);
    // The window does not own the editor, which belongs to the fixture, and it takes its size from
    // the editor now and at later resizes.
    window.setContentNonOwned (&e, true);
    // Near the bottom right, where growing in place would run off the screen.
    window.setTopLeftPosition (screen.getRight() - window.getWidth() - 20,
                               screen.getBottom() - window.getHeight() - 20);
    window.setVisible (true);

    BoundsRecorder recorder;
    window.addComponentListener (&recorder);
    juce::StringArray readOuts;
    // The click alone already sets size and window; the tick after it brings the read-outs up to
    // date. The fifth press shows that the cycle goes on after 150 has wrapped to 75.
    for (int press = 0; press < 5; ++press) // 125, 150, 75, 100, 125
    {
        tharn::test::clickButton (e.uiSizeButton);
        e.tick();
        readOuts.add (tharn::EditorLayout::uiSizeText (e.getWidth()));
    }
    window.removeComponentListener (&recorder);

    EXPECT_EQ (readOuts.joinIntoString (" "), "125 % 150 % 75 % 100 % 125 %");
    // Without recorded bounds the loop below would check nothing and pass.
    ASSERT_FALSE (recorder.seen.empty());
    for (const auto& bounds : recorder.seen)
        EXPECT_TRUE (screen.contains (bounds)) << bounds.toString() << " on " << screen.toString();
    // Takes the editor out of the window before the window is destroyed at the end of the test;
    // the fixture still needs it for its own clean-up.
    window.clearContentComponent();
}

// The read-out comes from the width and not from the parameter: 1300 / 1120 = 1.1607 shows as 116
// %, while the parameter keeps its 100. The tick in between must not snap the window back to the
// stored size either.
TEST_F (EditorFixture, SizeReadOutShowsTheSizeAfterACornerDrag)
{
    auto& e = openEditorWith (0, 100.0f);

    // What the resize corner does: a new size within the constrainer, "ui_size" untouched.
    e.setSize (1300, 516);
    e.tick();

    EXPECT_EQ (plain (ParamID::uiSize), 100.0f);
    EXPECT_EQ (e.uiSizeButton.getDescription(), "UI size: 116 %");
    EXPECT_EQ (tharn::EditorLayout::uiSizeText (840), "75 %");
    EXPECT_EQ (tharn::EditorLayout::uiSizeText (1680), "150 %");
}

//==============================================================================
// Text at every size

class EditorText : public EditorFixture, public ::testing::WithParamInterface<SizeCase>
{
};

// Text scales by width only, so both themes give the same letter size at the same percentage
// although their heights differ. The 13 pixel read-outs become 9.75 at 840 wide and 19.5 at 1680.
TEST_P (EditorText, ReadOutsScaleWithTheWindow)
{
    auto& e = openEditorWith (GetParam().theme, GetParam().uiSize);
    const float scale = (float)GetParam().width / 1120.0f;

    EXPECT_FLOAT_EQ (knobFor (ParamID::memory).valueLabel->getFont().getHeight(), 13.0f * scale);
    EXPECT_FLOAT_EQ (e.inputValueLabel.getFont().getHeight(), 13.0f * scale);
    EXPECT_FLOAT_EQ (e.presetBrowser.uiScale, scale);
    EXPECT_FLOAT_EQ (e.waveDisplay.uiScale, scale);
}

// The text that will be drawn must equal the full name, so a name shortened with an ellipsis
// fails. The font may shrink to make room, down to 80 % of 12 pixels times the scale but not below
// 8: at 75 % the 80 % would be 7.2, so 8 applies; at 150 % the limit is 14.4.
TEST_P (EditorText, EveryFactoryPresetNameFitsWhole)
{
    auto& e = openEditorWith (GetParam().theme, GetParam().uiSize);

    for (int index = 0; index <= lastFactoryPreset; ++index)
    {
        processor.presetManager.loadFactoryPreset (index);
        const auto name = e.presetBrowser.currentNameLayout();
        EXPECT_EQ (name.text, tharn::getFactoryPresets()[(size_t)index].name);
        // At least 8 pixels, and never more than a fifth below the size of the window's text.
        EXPECT_GE (name.font.getHeight(), std::max (8.0f, 0.8f * 12.0f * e.presetBrowser.uiScale));
    }
}

TEST_P (EditorText, AUserPresetKeepsItsMarkerVisible)
{
    auto& e = openEditorWith (GetParam().theme, GetParam().uiSize);

    processor.presetManager.loadFactoryPreset (5); // "The Weight of One Note"
    // Saves under the name the manager itself proposes, which is the factory name with "User"
    // added. That suffix is the marker which has to stay readable.
    ASSERT_EQ (
        processor.presetManager.saveUserPreset (processor.presetManager.proposedUserPresetName(), true),
        tharn::PresetManager::SaveResult::saved);
    ASSERT_EQ (processor.presetManager.currentPresetName, "The Weight of One Note User");
    EXPECT_TRUE (e.presetBrowser.currentNameLayout().text.endsWith ("User"));

    // A name too long for any size is shortened in its middle.
    processor.presetManager.currentPresetName = "A Long Evening Spent Remembering Every Wrong Note User";
    // The name was written straight into the manager, without a file, since only the layout of the
    // text matters here. Character 0x2026 is the ellipsis; with both ends of the name still there,
    // the cut must have been made in the middle.
    const auto shortened = e.presetBrowser.currentNameLayout();
    EXPECT_TRUE (shortened.text.startsWith ("A Long"));
    EXPECT_TRUE (shortened.text.endsWith ("Note User"));
    EXPECT_TRUE (shortened.text.contains (juce::String::charToString ((juce::juce_wchar)0x2026)));
    EXPECT_LE (shortened.font.getStringWidthFloat (shortened.text), e.presetBrowser.nameBox().getWidth());
}

INSTANTIATE_TEST_SUITE_P (WindowSizes, EditorText, allSizesInBothThemes);

//==============================================================================
// Typing a value into a read-out

struct TypedCase
{
    const char* text;
    std::optional<float> expected;
};

class TypedValues : public ::testing::TestWithParam<TypedCase>
{
};

// Leading blanks are skipped, a comma serves as a decimal point, and a k after the number, with or
// without a blank, multiplies by 1000: "6,5k" gives 6500. The m of "ms" is no such prefix. A text
// without a digit gives no value at all instead of 0, so a typing slip cannot send a parameter to
// zero.
TEST_P (TypedValues, ReadTheFirstNumberAndAThousandsPrefix)
{
    EXPECT_EQ (tharn::EditorLayout::typedValue (GetParam().text), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P (Texts, TypedValues,
                          ::testing::Values (TypedCase{"1200", 1200.0f}, TypedCase{" 260 ms", 260.0f},
                                             TypedCase{"6.5 kHz", 6500.0f}, TypedCase{"6,5k", 6500.0f},
                                             TypedCase{"-3.5 dB", -3.5f}, TypedCase{"42 %", 42.0f},
                                             TypedCase{"", std::nullopt}, TypedCase{"loud", std::nullopt},
                                             TypedCase{"-", std::nullopt}));

struct TypingCase
{
    juce::String paramID;
    const char* typed;
    std::optional<float> expected; // nothing: unchanged
};

class TypingIntoAReadOut : public EditorFixture, public ::testing::WithParamInterface<TypingCase>
{
};

// Follows a value the whole way: double-click, typed text, typedValue(), parameter, and back to
// the read-out. Text without a number must leave the parameter as it was, which is why the old
// value is remembered; a number beyond the range ends at its limit, 150 at 100 for the mix.
TEST_P (TypingIntoAReadOut, SetsTheParameterAfterADoubleClick)
{
    auto& e = openEditor();
    e.tick();
    auto& label = GetParam().paramID == ParamID::outputGain ? e.outputValueLabel
                                                            : *knobFor (GetParam().paramID).valueLabel;

    const float before = plain (GetParam().paramID);
    const auto centre = label.getLocalBounds().getCentre().toFloat();
    // The call goes through the base class because Label declares the handler protected; being
    // virtual, it still reaches the label's own version.
    static_cast<juce::Component&> (label).mouseDoubleClick (tharn::test::mouseEventAt (label, centre));
    ASSERT_TRUE (label.isBeingEdited());

    // The tick leaves a read-out alone while it is typed into.
    label.getCurrentTextEditor()->setText (GetParam().typed, false);
    e.tick();
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), GetParam().typed);

    // False means that the typed text is kept and applied, as after Return, and not discarded as
    // after Escape.
    label.hideEditor (false);
    EXPECT_NEAR (plain (GetParam().paramID), GetParam().expected.value_or (before), 1e-3f)
        << GetParam().typed;
    // The read-out must end with the parameter's own text even after nonsense such as "plenty", so
    // what was typed does not stay behind as if it were the value.
    EXPECT_EQ (label.getText(),
               processor.parameters.getParameter (GetParam().paramID)->getCurrentValueAsText());
}

INSTANTIATE_TEST_SUITE_P (Values, TypingIntoAReadOut,
                          ::testing::Values (TypingCase{ParamID::memory, "1200", 1200.0f},
                                             TypingCase{ParamID::shame, "6.5 kHz", 6500.0f},
                                             TypingCase{ParamID::mix, "150",
                                                        100.0f}, // beyond the range: its end
                                             TypingCase{ParamID::mix, "plenty", std::nullopt},
                                             TypingCase{ParamID::outputGain, "-6", -6.0f}));

//==============================================================================
// Keys and clicks

struct KeyCase
{
    int startIndex;
    int keyCode;
    int modifiers;
    bool handled;
    int expectedIndex;
};

class EditorKeys : public EditorFixture, public ::testing::WithParamInterface<KeyCase>
{
};

// Left and right step by one and wrap at both ends. With a modifier held the key is reported as
// not handled, so JUCE can pass it on, and the preset stays. The plain down arrow is missing from
// the cases since it opens a menu; it has a test of its own.
TEST_P (EditorKeys, StepFactoryPresetsOnlyWithoutModifiers)
{
    auto& e = openEditor();
    processor.presetManager.loadFactoryPreset (GetParam().startIndex);

    EXPECT_EQ (
        e.keyPressed (juce::KeyPress (GetParam().keyCode, juce::ModifierKeys (GetParam().modifiers), 0)),
        GetParam().handled);
    EXPECT_EQ (processor.presetManager.currentFactoryIndex, GetParam().expectedIndex);
}

INSTANTIATE_TEST_SUITE_P (
    Arrows, EditorKeys,
    ::testing::Values (KeyCase{lastFactoryPreset, juce::KeyPress::rightKey, 0, true, 0},
                       KeyCase{0, juce::KeyPress::leftKey, 0, true, lastFactoryPreset},
                       KeyCase{3, juce::KeyPress::rightKey, 0, true, 4},
                       KeyCase{3, juce::KeyPress::leftKey, 0, true, 2},
                       KeyCase{3, juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, false, 3},
                       KeyCase{3, juce::KeyPress::rightKey, juce::ModifierKeys::ctrlModifier, false, 3},
                       KeyCase{3, juce::KeyPress::leftKey, juce::ModifierKeys::altModifier, false, 3},
                       KeyCase{3, juce::KeyPress::leftKey, juce::ModifierKeys::commandModifier, false, 3},
                       KeyCase{3, juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier, false, 3},
                       KeyCase{3, juce::KeyPress::upKey, 0, false, 3}, KeyCase{3, 'a', 0, false, 3}));

// dismissAllActiveMenus() returns true only if a menu was open, so this one call both proves the
// menu and closes it.
TEST_F (EditorFixture, DownArrowOpensThePresetMenu)
{
    auto& e = openEditor();

    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

struct SaveAreaCase
{
    int theme;
    int x, y;
    bool saves;
};

class EditorSaveArea : public EditorFixture, public ::testing::WithParamInterface<SaveAreaCase>
{
};

// Checks the area as a half-open rectangle: from x = 272 with a width of 34 the last column inside
// is 305 and 306 is already out; from y = 22 with a height of 39 the last line is 60 and 61 is
// out. Pressing Save accepts the proposed name, after which there is exactly one file and the
// current preset is no longer a factory one.
TEST_P (EditorSaveArea, AsksForANameOnlyInsideTheAreaWithItsRightEdgeOutside)
{
    auto& e = openEditorWith (GetParam().theme, 100.0f);

    tharn::test::clickAt (e, {(float)GetParam().x, (float)GetParam().y});

    auto* dialog = openDialog();
    EXPECT_EQ (dialog != nullptr, GetParam().saves);
    if (dialog != nullptr)
    {
        EXPECT_EQ (dialog->getName(), "Save user preset");
        pressDialogButton (*dialog, "Save");
    }
    EXPECT_EQ (processor.presetManager.getUserPresetFiles().size(), GetParam().saves ? 1 : 0);
    EXPECT_EQ (processor.presetManager.isFactoryPreset, !GetParam().saves);
}

// Dark (290, 24, 36, 42) becomes (272, 22, 34, 39) at 1120 x 445; light (360, 22, 44, 48) becomes
// (262 or 263, 16, 32, 35) at 1120 x 392, its left edge falling on a half.
INSTANTIATE_TEST_SUITE_P (Edges, EditorSaveArea,
                          ::testing::Values (SaveAreaCase{0, 272, 22, true}, SaveAreaCase{0, 305, 60, true},
                                             SaveAreaCase{0, 306, 40, false}, SaveAreaCase{0, 290, 61, false},
                                             SaveAreaCase{0, 271, 40, false}, SaveAreaCase{1, 264, 16, true},
                                             SaveAreaCase{1, 293, 50, true},
                                             SaveAreaCase{1, 296, 30, false}));

// The click may only ask; the file has to survive until Delete is pressed.
TEST_F (EditorFixture, DeleteAreaRemovesTheCurrentUserPresetAfterAskingAndKeepsTheValues)
{
    auto& e = openEditor();
    processor.presetManager.loadFactoryPreset (6);
    tharn::test::saveAsProposed (processor.presetManager);
    const auto saved = processor.presetManager.currentUserPresetFile;
    ASSERT_TRUE (saved.existsAsFile());
    // An edit made after saving. If deleting loaded another preset, or the saved one once more,
    // this value would be lost.
    setPlain (ParamID::memory, 1500.0f);

    // Dark (334, 24, 42, 42) at 1120 x 445 is (313, 22, 39, 39).
    tharn::test::clickAt (e, {330.0f, 40.0f});

    auto* question = openDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Delete user preset");
    EXPECT_TRUE (saved.existsAsFile());
    pressDialogButton (*question, "Delete");

    EXPECT_FALSE (saved.exists());
    EXPECT_FALSE (processor.presetManager.isFactoryPreset);
    EXPECT_NEAR (plain (ParamID::memory), 1500.0f, 0.5f);
    // The index still points to the factory preset that the user preset was made from, so it stays
    // a valid place to step on from.
    EXPECT_EQ (processor.presetManager.currentFactoryIndex, 6);
    EXPECT_EQ (openDialog(), nullptr);
}

// The same click as above, but with a factory preset loaded: a notice appears instead of a
// question, and the preset remains current.
TEST_F (EditorFixture, DeleteAreaExplainsThatFactoryPresetsStay)
{
    auto& e = openEditor();

    tharn::test::clickAt (e, {330.0f, 40.0f});

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "The Tharn Device");
    EXPECT_TRUE (dialog->getDescription().endsWith ("Factory presets cannot be deleted."));
    EXPECT_TRUE (processor.presetManager.isFactoryPreset);
}

// The clickable area is set while painting, so before the first paint it is empty and a click at
// the same spot opens nothing. The point (890, 430) lies inside 768 to 1011 by 420 to 442. The
// snapshot is taken only to make the editor paint.
TEST_F (EditorFixture, FooterCreditIsClickableOnlyAfterTheFirstPaint)
{
    auto& e = openEditor();
    // Dark (820, 449, 260, 24) at 1120 x 445 is (768, 420, 243, 22).
    const juce::Point<float> insideCredit (890.0f, 430.0f);
    EXPECT_TRUE (e.creditArea.isEmpty());

    tharn::test::clickAt (e, insideCredit);
    EXPECT_TRUE (openedLinks.isEmpty());

    e.createComponentSnapshot (e.getLocalBounds());
    EXPECT_EQ (e.creditArea, juce::Rectangle<int> (768, 420, 243, 22));

    tharn::test::clickAt (e, insideCredit);
    EXPECT_EQ (openedLinks, juce::StringArray (THARN_COMPANY_WEBSITE));
}

//==============================================================================
// Buttons

TEST_F (EditorFixture, ABButtonComparesTwoSettingsAndKeepsBypassThemeAndSize)
{
    // Slot A receives three values that differ from the defaults, then the button switches to B
    // and back twice. Values belonging to the sound must follow their slot, while bypass, theme
    // and window size are shared by both.
    auto& e = openEditor();
    const float factoryMemory = plain (ParamID::memory);
    setPlain (ParamID::memory, 1000.0f);
    setPlain (ParamID::mode, 4.0f);
    setPlain (ParamID::inputGain, -6.0f);

    tharn::test::clickButton (e.abButton);
    EXPECT_EQ (processor.activeABSlot, TharnMachineAudioProcessor::ABSlot::B);
    EXPECT_TRUE (e.abButton.getToggleState());
    EXPECT_NEAR (plain (ParamID::memory), factoryMemory, 0.5f) << "B starts as the first factory preset";

    // These are set while B is active. Memory has to stay behind in B; the other three must still
    // be there after the return to A.
    setPlain (ParamID::memory, 200.0f);
    setPlain (ParamID::bypass, 1.0f);
    setPlain (ParamID::theme, 1.0f);
    setPlain (ParamID::uiSize, 125.0f);

    tharn::test::clickButton (e.abButton);
    EXPECT_EQ (processor.activeABSlot, TharnMachineAudioProcessor::ABSlot::A);
    EXPECT_FALSE (e.abButton.getToggleState());
    EXPECT_NEAR (plain (ParamID::memory), 1000.0f, 0.5f);
    EXPECT_EQ (plain (ParamID::mode), 4.0f);
    EXPECT_NEAR (plain (ParamID::inputGain), -6.0f, 1e-4f);
    EXPECT_EQ (plain (ParamID::bypass), 1.0f);
    EXPECT_EQ (plain (ParamID::theme), 1.0f);
    EXPECT_EQ (plain (ParamID::uiSize), 125.0f);

    tharn::test::clickButton (e.abButton);
    EXPECT_NEAR (plain (ParamID::memory), 200.0f, 0.5f) << "B kept what was set while it was active";
}

// An index of -1 means that the button is not a child of the editor at all, so it can be neither
// painted nor reached by the keyboard.
TEST_F (EditorFixture, HiddenCopyButtonIsNeverShown)
{
    auto& e = openEditor();

    EXPECT_EQ (e.getIndexOfChildComponent (&e.copyAbButton), -1);
    EXPECT_FALSE (e.copyAbButton.isVisible());
    EXPECT_FALSE (e.copyAbButton.isEnabled());
}

class OversampleButton : public EditorFixture, public ::testing::WithParamInterface<int>
{
};

// From 1 the presses give 2, 0 and 1 again. The box shows the same choice under an ID one higher,
// since JUCE uses ID 0 for no selection.
TEST_P (OversampleButton, CyclesOffTwoFourAndReturnsAfterThreePresses)
{
    auto& e = openEditor();
    const int start = GetParam();
    setPlain (ParamID::oversample, (float)start);

    for (int press = 1; press <= 3; ++press)
    {
        tharn::test::clickButton (e.oversampleButton);
        EXPECT_EQ (juce::roundToInt (plain (ParamID::oversample)), (start + press) % 3);
        EXPECT_EQ (e.oversampleBox.getSelectedId(), (start + press) % 3 + 1)
            << "the box follows its attachment";
    }
}

INSTANTIATE_TEST_SUITE_P (Starts, OversampleButton, ::testing::Values (0, 1, 2));

struct UiSizeStep
{
    float from;
    float to;
    int width;
};

class UiSizeButton : public EditorFixture, public ::testing::WithParamInterface<UiSizeStep>
{
};

// The window has to change within the click itself, without a tick: a press on the button is a
// single decision, unlike a stream of host values that must first settle. A size between the steps
// counts as the nearest one, so 90 is treated as 100 and goes on to 125.
TEST_P (UiSizeButton, StepsThroughTheFourSizesAndResizes)
{
    auto& e = openEditorWith (0, GetParam().from);

    tharn::test::clickButton (e.uiSizeButton);

    EXPECT_EQ (plain (ParamID::uiSize), GetParam().to);
    EXPECT_EQ (e.getWidth(), GetParam().width);
}

// 90 is what a host may ask for; it is not one of the four sizes.
INSTANTIATE_TEST_SUITE_P (Steps, UiSizeButton,
                          ::testing::Values (UiSizeStep{75, 100, 1120}, UiSizeStep{100, 125, 1400},
                                             UiSizeStep{125, 150, 1680}, UiSizeStep{150, 75, 840},
                                             UiSizeStep{90, 125, 1400}));

// The synchronous notification runs the change handler before the call returns, so parameter and
// window can be checked on the next lines.
TEST_F (EditorFixture, UiSizeBoxChangeSetsTheSize)
{
    auto& e = openEditor();

    e.uiSizeBox.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ (plain (ParamID::uiSize), 150.0f);
    EXPECT_EQ (e.getWidth(), 1680);

    e.uiSizeBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (plain (ParamID::uiSize), 75.0f);
    EXPECT_EQ (e.getWidth(), 840);
}

TEST_F (EditorFixture, BypassButtonTogglesTheParameter)
{
    auto& e = openEditor();

    tharn::test::clickButton (e.bypassButton);
    EXPECT_EQ (plain (ParamID::bypass), 1.0f);
    tharn::test::clickButton (e.bypassButton);
    EXPECT_EQ (plain (ParamID::bypass), 0.0f);
}

TEST_F (EditorFixture, SettingsButtonOpensTheMenu)
{
    auto& e = openEditor();

    tharn::test::clickButton (e.settingsButton);

    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
}

//==============================================================================
// Menus and dialogs in the theme's look

/** The top-level windows that opened since a list of them was taken. */
std::vector<juce::Component*> windowsOpenedSince (const std::vector<juce::Component*>& before)
{
    // Compares by address against the earlier list, which must have been taken before the window
    // opened. Windows that closed in the meantime do not appear in the result.
    std::vector<juce::Component*> opened;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (std::find (before.begin(), before.end(), desktop.getComponent (i)) == before.end())
            opened.push_back (desktop.getComponent (i));
    return opened;
}

// With an empty list to compare against, each window now on the desktop counts as newly opened.
std::vector<juce::Component*> openWindows()
{
    return windowsOpenedSince ({});
}

class ThemedLook : public EditorFixture, public ::testing::WithParamInterface<int>
{
protected:
    /** The look's background for its theme: light in the light theme, dark in the dark one. */
    static void expectThemeColours (juce::Component& component, int backgroundId)
    {
        // Wide margins on the perceived brightness, which runs from 0 to 1: they tell the two
        // themes apart without fixing an exact colour, so shades may be tuned freely.
        const float brightness = component.findColour (backgroundId).getPerceivedBrightness();
        if (GetParam() == 1)
            EXPECT_GT (brightness, 0.85f);
        else
            EXPECT_LT (brightness, 0.15f);
    }
};

// Opens each menu in turn and examines the one window that it added. Having the editor's own look
// object, not merely similar colours, is what makes a menu follow a later change of theme.
TEST_P (ThemedLook, MenusTakeTheThemesColoursAndFace)
{
    auto& e = openEditorWith (GetParam(), 100.0f);

    const std::function<void()> openers[] = {[&] { tharn::test::clickButton (e.settingsButton); },
                                             [&] { e.presetBrowser.showPresetMenu(); }};
    for (const auto& open : openers)
    {
        const auto before = openWindows();
        open();
        const auto opened = windowsOpenedSince (before);
        ASSERT_EQ (opened.size(), 1u);
        EXPECT_EQ (&opened.front()->getLookAndFeel(), e.lookAndFeel.get());
        expectThemeColours (*opened.front(), juce::PopupMenu::backgroundColourId);
        EXPECT_EQ (e.lookAndFeel->getPopupMenuFont().getTypefaceName(),
                   tharn::themeFont (12.0f, false).getTypefaceName());
        juce::PopupMenu::dismissAllActiveMenus();
        // Lets whatever the dismissal has posted run to its end, so that the closing menu is not
        // still around when the next list of windows is taken.
        tharn::test::deliverPendingMessages();
    }
}

// At 150 % the message font must be 1.5 x 15 = 22.5 pixels high. The editor is then destroyed
// under the open dialog, which has to keep the look object alive for itself; repainting and
// pressing a button afterwards would use a dead object if it did not.
TEST_P (ThemedLook, DialogsTakeTheThemesLookAndMayOutliveTheEditor)
{
    auto& e = openEditorWith (GetParam(), 150.0f);

    e.showAboutDialog();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (&dialog->getLookAndFeel(), e.lookAndFeel.get());
    expectThemeColours (*dialog, juce::AlertWindow::backgroundColourId);
    // Text sized with the window: 150 % here.
    EXPECT_FLOAT_EQ (dialog->getLookAndFeel().getAlertWindowMessageFont().getHeight(), 1.5f * 15.0f);

    // The editor goes while the dialog stays open; the dialog keeps its look until it closes.
    editor.reset();
    EXPECT_EQ (openDialog(), dialog);
    dialog->repaint();
    pressDialogButton (*dialog, "Close");
    EXPECT_EQ (openDialog(), nullptr);
}

/** How many pixels of its bounds an opaque component leaves to whatever lies beneath: a window paints
    nothing beneath it, so it is drawn over black and over white, and every pixel must come out the same. */
int pixelsLeftUnpainted (juce::Component& component)
{
    // A pixel that the component leaves open, or covers only in part, lets some of the backdrop
    // through and so differs between the two pictures. A fully painted one comes out the same on
    // both.
    const auto over = [&component] (juce::Colour backdrop)
    {
        juce::Image image (juce::Image::ARGB, std::max (component.getWidth(), 1),
                           std::max (component.getHeight(), 1), true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        component.paintEntireComponent (g, true);
        return image;
    };
    const auto onBlack = over (juce::Colours::black);
    const auto onWhite = over (juce::Colours::white);
    int unpainted = 0;
    for (int y = 0; y < onBlack.getHeight(); ++y)
        for (int x = 0; x < onBlack.getWidth(); ++x)
            unpainted += onBlack.getPixelAt (x, y) != onWhite.getPixelAt (x, y) ? 1 : 0;
    return unpainted;
}

// Walks the tree of components. A hidden one is skipped along with its children; one that does not
// claim to be opaque is not measured itself, but its children are.
void expectOpaquePartsPaintEveryPixel (juce::Component& component)
{
    if (!component.isVisible())
        return;
    if (component.isOpaque())
    {
        EXPECT_EQ (pixelsLeftUnpainted (component), 0)
            << typeid (component).name() << " \"" << component.getName() << "\"";
    }
    for (auto* child : component.getChildren())
        expectOpaquePartsPaintEveryPixel (*child);
}

// A Linux window clears before a repaint only what no opaque component covers.
TEST_P (ThemedLook, OpaqueControlsAndDialogsPaintEveryPixelTheyCover)
{
    auto& e = openEditorWith (GetParam(), 100.0f);
    expectOpaquePartsPaintEveryPixel (e);

    // The two methods that open dialogs are called through member pointers, and each dialog is
    // closed before the next, since openDialog() should find the one just opened.
    for (const auto open : {&Editor::showAboutDialog, &Editor::showQuickTutorial})
    {
        (e.*open)();
        auto* dialog = openDialog();
        ASSERT_NE (dialog, nullptr);
        expectOpaquePartsPaintEveryPixel (*dialog);
        tharn::test::dismissMenusAndDialogs();
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, ThemedLook, ::testing::Values (0, 1));

//==============================================================================
// Settings menu and dialogs

TEST_F (EditorFixture, SettingsMenuHoldsItsEntriesInOrder)
{
    auto& e = openEditor();

    // Headers and separators have no ID and are listed with 0, for which the ID and state checks
    // below are skipped. The text of a separator is not compared.
    struct Entry
    {
        int id;
        juce::String text;
        bool header, separator;
    };
    const std::vector<Entry> expected{{0, "Look", true, false},
                                      {1, "Toggle theme (dark / light)", false, false},
                                      {0, "", false, true},
                                      {0, "Help", true, false},
                                      {10, "Quick tutorial", false, false},
                                      {11, "Open manual (browser)", false, false},
                                      {12, "Contact support", false, false},
                                      {0, "", false, true},
                                      {14, "Disable visual effects", false, false},
                                      {13, "About The Tharn Device", false, false}};

    std::vector<juce::PopupMenu::Item> items;
    const auto menu = e.createSettingsMenu();
    // The items are copied out because the iterator moves on, and the size is checked before the
    // loop below indexes both lists with one counter.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem());

    ASSERT_EQ (items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].isSectionHeader, expected[i].header) << i;
        EXPECT_EQ (items[i].isSeparator, expected[i].separator) << i;
        if (!expected[i].separator)
        {
            EXPECT_EQ (items[i].text, expected[i].text) << i;
        }
        if (expected[i].id != 0)
        {
            EXPECT_EQ (items[i].itemID, expected[i].id);
            EXPECT_TRUE (items[i].isEnabled);
            EXPECT_FALSE (items[i].isTicked) << "nothing is ticked on a fresh plug-in";
        }
    }
}

class ThemeToggle : public EditorFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P (ThemeToggle, FlipsTheThemeParameter)
{
    auto& e = openEditorWith (GetParam(), 100.0f);

    e.handleSettingsMenuResult (Editor::toggleThemeId);

    EXPECT_EQ (juce::roundToInt (plain (ParamID::theme)), 1 - GetParam());
}

INSTANTIATE_TEST_SUITE_P (Themes, ThemeToggle, ::testing::Values (0, 1));

struct LinkCase
{
    int menuId;
    const char* link;
};

class SettingsLinks : public EditorFixture, public ::testing::WithParamInterface<LinkCase>
{
};

// The links are compared in full, with the subject of the mail still percent-encoded, as the
// system's mail program expects it.
TEST_P (SettingsLinks, OpenTheirAddress)
{
    auto& e = openEditor();

    e.handleSettingsMenuResult (GetParam().menuId);

    EXPECT_EQ (openedLinks, juce::StringArray (GetParam().link));
}

INSTANTIATE_TEST_SUITE_P (
    Links, SettingsLinks,
    ::testing::Values (LinkCase{Editor::openManualId, THARN_COMPANY_WEBSITE "/manual/the-tharn-device"},
                       LinkCase{Editor::contactSupportId,
                                "mailto:" THARN_SUPPORT_EMAIL "?subject=The%20Tharn%20Device%20support"}));

class IgnoredSettingsResults : public EditorFixture, public ::testing::WithParamInterface<int>
{
};

// 0 is what a menu answers when it is closed without a choice. The others lie beside the IDs in
// use (2 after 1, 9 before 10, 15 after 14) or far outside them. The four checks together cover
// what a real entry would change: theme, visuals, a link or a dialog.
TEST_P (IgnoredSettingsResults, ChangeNothing)
{
    auto& e = openEditor();

    e.handleSettingsMenuResult (GetParam());

    EXPECT_EQ (plain (ParamID::theme), 0.0f);
    EXPECT_TRUE (e.visualsEnabled());
    EXPECT_TRUE (openedLinks.isEmpty());
    EXPECT_EQ (openDialog(), nullptr);
}

INSTANTIATE_TEST_SUITE_P (Codes, IgnoredSettingsResults, ::testing::Values (0, 2, 9, 15, 99, -1));

// The entry is worded "Disable visual effects", so its tick is the opposite of the stored flag:
// effects off shows a tick. The menu is built anew for each look, because it records the state of
// the moment it was created.
TEST_F (EditorFixture, VisualEffectsSwitchTogglesTheStoredFlagAndTheMenuTick)
{
    auto& e = openEditor();
    const auto visualEffectsItemTicked = [&]
    {
        const auto menu = e.createSettingsMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID == Editor::visualEffectsId)
                return it.getItem().isTicked;
        return false;
    };

    e.handleSettingsMenuResult (Editor::visualEffectsId);
    EXPECT_FALSE (e.visualsEnabled());
    // The default passed here is true, so false can only come from a property that was really
    // written into the state, which is what gets saved with the session.
    EXPECT_FALSE ((bool)processor.parameters.state.getProperty ("visualsEnabled", true));
    EXPECT_TRUE (visualEffectsItemTicked());

    e.handleSettingsMenuResult (Editor::visualEffectsId);
    EXPECT_TRUE (e.visualsEnabled());
    EXPECT_FALSE (visualEffectsItemTicked());
}

// Counts the frames fed to the scope. With the visuals off the counter has to stand still while
// meter and value text, which carry information, go on; once they are on again, a single tick adds
// a single frame and the ring takes the value that arrived in the meantime.
TEST_F (EditorFixture, DisabledVisualsFreezeTheDisplaysWhileMetersAndTextsKeepUpdating)
{
    auto& e = openEditor();
    ASSERT_TRUE (e.lavaRing.isAnimating());
    processor.tharnDisplay = 1.7f;
    e.tick();
    EXPECT_EQ (e.lavaRing.level, 1.0f) << "the ring's level is the macro amount clamped to 1";
    const int fedFrames = e.waveDisplay.frameCounter;

    e.handleSettingsMenuResult (Editor::visualEffectsId);
    EXPECT_FALSE (e.lavaRing.isAnimating());
    processor.tharnDisplay = 0.3f;
    processor.outputLevelDb[0] = -6.0f;
    setPlain (ParamID::mix, 12.0f);
    e.tick();
    EXPECT_EQ (e.waveDisplay.frameCounter, fedFrames);
    EXPECT_EQ (e.outputMeter.levelDb[0], -6.0f);
    EXPECT_EQ (knobFor (ParamID::mix).valueLabel->getText(), "12.0 %");

    e.handleSettingsMenuResult (Editor::visualEffectsId);
    EXPECT_TRUE (e.lavaRing.isAnimating());
    e.tick();
    EXPECT_EQ (e.waveDisplay.frameCounter, fedFrames + 1);
    EXPECT_FLOAT_EQ (e.lavaRing.level, 0.3f);
}

// The switch is stored in the processor's state and not in the editor, so a new editor on the same
// processor finds it and must not start the ring's animation.
TEST_F (EditorFixture, VisualsStayOffWhenTheEditorIsReopened)
{
    openEditor().handleSettingsMenuResult (Editor::visualEffectsId);
    editor.reset();

    auto& reopened = openEditor();

    EXPECT_FALSE (reopened.visualsEnabled());
    EXPECT_FALSE (reopened.lavaRing.isAnimating());
}

TEST (EditorTexts, TutorialIsTwentyTwoLines)
{
    const juce::StringArray expected{
        "THARN (centre knob) is the master macro.",
        "  Push it harder and the engine starts to forget your signal",
        juce::String::fromUTF8 ("  incorrectly \xe2\x80\x94 reverse delay smears, pitch drifts, the"),
        "  texture collapses.",
        "",
        "SHAPE PARAMETERS (around Tharn):",
        "  Memory     - delay time",
        "  Confession - reverse delay amount",
        "  Burden     - low-end weight",
        "  Shame      - high-frequency damping",
        "  Spiral     - modulation / pitch drift",
        "  Erase      - degradation + dropouts",
        "",
        "MODE (left side): six different emotional states the engine",
        "  cycles through: Confession, Buried, Aftermath, Relapse,",
        "  The Weight, Absolution.",
        "",
        juce::String::fromUTF8 ("DECAY \xc2\xb7 COLLAPSE \xc2\xb7 MIX control the tail length, chaos amount"),
        "  and dry/wet blend.",
        "",
        "Try preset \"Aftermath Cathedral\" first. Push Tharn past 60%.",
        "Double-click a knob, or alt-click it, to return it to its default."};

    // A final line break would add an empty line to the dialog and a 23rd token to this list.
    // Splitting this way keeps the blank lines, so their places are compared too.
    const auto text = tharn::getQuickTutorialText();
    EXPECT_FALSE (text.endsWithChar ('\n'));
    EXPECT_EQ (juce::StringArray::fromTokens (text, "\n", ""), expected);
}

// Pins only what has a fixed form: the number of lines, the blank ones, the version, the motto,
// the contact line and the formats. The remaining lines just need some text and may be reworded.
TEST (EditorTexts, AboutTextKeepsItsTwelveLines)
{
    const auto lines = juce::StringArray::fromTokens (tharn::getAboutText(), "\n", "");
    const auto dot = juce::String::fromUTF8 ("\xc2\xb7");

    ASSERT_EQ (lines.size(), 12);
    EXPECT_EQ (lines[1], "Version 1.0.6");
    for (const int empty : {2, 5, 7, 10})
        EXPECT_TRUE (lines[empty].isEmpty()) << empty;
    EXPECT_EQ (lines[6], "\"Tharn is a memory that never decays.\"");
    EXPECT_EQ (lines[8], tharn::Links::websiteHost() + "  " + dot + "  " + THARN_SUPPORT_EMAIL);
    EXPECT_EQ (lines[9], tharn::getBuiltFormats());
    for (const int wording : {0, 3, 4, 11})
        EXPECT_TRUE (lines[wording].isNotEmpty()) << wording;
}

TEST (EditorTexts, TutorialNamesRealPresetsAndKeepsItsColumns)
{
    // The name is whatever stands between the first pair of quotes on the line beginning with "Try
    // preset", so renaming a factory preset without changing the tutorial fails here. The counter
    // makes sure that such a line was found at all.
    const auto lines = juce::StringArray::fromLines (tharn::getQuickTutorialText());

    int quotedNames = 0;
    for (const auto& line : lines)
        if (line.startsWith ("Try preset "))
        {
            const auto name =
                line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
            const auto& presets = tharn::getFactoryPresets();
            EXPECT_TRUE (
                std::any_of (presets.begin(), presets.end(), [&] (const auto& p) { return p.name == name; }))
                << name;
            ++quotedNames;
        }
    EXPECT_EQ (quotedNames, 1);

    // The shape list: every dash in one column.
    for (int line = 6; line <= 11; ++line)
        EXPECT_EQ (lines[line].indexOf (" - "), lines[6].indexOf (" - ")) << lines[line];
}

// The text ends with the pointer width, 8 x 8 = 64 for a 64-bit build, which is checked and then
// removed. The rest is sorted on both sides, because the order shown need not be the order in the
// build settings, and trimmed first because of the blanks around the dots.
TEST (EditorTexts, AboutListsTheFormatsThisBuildContains)
{
    auto listed =
        juce::StringArray::fromTokens (tharn::getBuiltFormats(), juce::String::fromUTF8 ("\xc2\xb7"), "");
    listed.trim();
    ASSERT_FALSE (listed.isEmpty());
    EXPECT_EQ (listed[listed.size() - 1], juce::String (8 * (int)sizeof (void*)) + "-bit");
    listed.remove (listed.size() - 1);

    // The formats the build was configured with, from CMake.
    auto built = juce::StringArray::fromTokens (THARN_BUILT_FORMATS, ",", "");
    listed.sort (false);
    built.sort (false);
    EXPECT_EQ (listed, built);
}

// The value is moved away to 5 before each gesture, so that a return to the default of 54 can only
// come from that gesture.
TEST_F (EditorFixture, KnobsReturnToTheirDefaultByTheGesturesTheTutorialNames)
{
    openEditor();
    auto& knob = *knobFor (ParamID::mix).knob;
    const auto centre = knob.getLocalBounds().getCentre().toFloat();

    setPlain (ParamID::mix, 5.0f);
    knob.mouseDoubleClick (tharn::test::mouseEventAt (knob, centre));
    EXPECT_NEAR (plain (ParamID::mix), 54.0f, 1.0e-3f) << "double-click";

    setPlain (ParamID::mix, 5.0f);
    const auto altClick = tharn::test::mouseEventAt (
        knob, centre,
        juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    // Press and release are sent as a pair, so the slider is not left in the middle of a drag.
    knob.mouseDown (altClick);
    knob.mouseUp (altClick);
    EXPECT_NEAR (plain (ParamID::mix), 54.0f, 1.0e-3f) << "alt-click";
}

// The columns of the text only line up in a fixed-pitch font with left alignment. The last check
// compares the text box with the dialog's own area, so a longer text must make the dialog grow and
// not run over its edge.
TEST_F (EditorFixture, TutorialDialogShowsItsTextLeftAlignedInAFixedPitchFont)
{
    openEditor().showQuickTutorial();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (dialog->getNumCustomComponents(), 1);
    auto* body = dynamic_cast<juce::TextEditor*> (dialog->getCustomComponent (0));
    ASSERT_NE (body, nullptr);

    EXPECT_EQ (body->getText(), tharn::getQuickTutorialText());
    EXPECT_EQ (body->getFont().getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_TRUE (body->getJustificationType().testFlags (juce::Justification::left));
    EXPECT_TRUE (dialog->getLocalBounds().contains (body->getBounds())) << "the text fits in the dialog";
}

// The first run closes the dialog with its default button, which Return also presses, and must
// open nothing. The second takes the other button, which leads to the product page. The
// description is what a screen reader announces, and holds the title and the whole text.
TEST_F (EditorFixture, TutorialClosesWithReturnAndOffersTheProductPage)
{
    auto& e = openEditor();
    e.handleSettingsMenuResult (Editor::quickTutorialId);

    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "The Tharn Device quick tutorial");
    EXPECT_EQ (dialog->getDescription(), dialog->getName() + ". " + tharn::getQuickTutorialText());
    ASSERT_NE (dialogButton (*dialog, "Got it"), nullptr);
    EXPECT_TRUE (dialogButton (*dialog, "Got it")
                     ->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));

    pressDialogButton (*dialog, "Got it");
    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_TRUE (openedLinks.isEmpty());

    e.handleSettingsMenuResult (Editor::quickTutorialId);
    ASSERT_NE (openDialog(), nullptr);
    pressDialogButton (*openDialog(), "Open full manual");
    EXPECT_EQ (openedLinks, juce::StringArray (THARN_COMPANY_WEBSITE "/products/the-tharn-device"));
}

struct AboutButtonCase
{
    const char* button; // nullptr: the "Visit" button, named after the web site
    const char* link;   // nullptr: opens nothing
};

class AboutDialogButtons : public EditorFixture, public ::testing::WithParamInterface<AboutButtonCase>
{
};

TEST_P (AboutDialogButtons, OpenTheirLink)
{
    auto& e = openEditor();
    e.handleSettingsMenuResult (Editor::aboutId);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "The Tharn Device");
    EXPECT_EQ (dialog->getDescription(), dialog->getName() + ". " + tharn::getAboutText());

    // The label of the web site button is put together from the host name at run time, so its case
    // in the table has no text and the name is built here.
    const auto buttonText = GetParam().button != nullptr ? juce::String (GetParam().button)
                                                         : "Visit " + tharn::Links::websiteHost();
    pressDialogButton (*dialog, buttonText);

    EXPECT_EQ (openDialog(), nullptr);
    EXPECT_EQ (openedLinks,
               GetParam().link != nullptr ? juce::StringArray (GetParam().link) : juce::StringArray());
}

INSTANTIATE_TEST_SUITE_P (Buttons, AboutDialogButtons,
                          ::testing::Values (AboutButtonCase{nullptr, THARN_COMPANY_WEBSITE},
                                             AboutButtonCase{"YouTube channel", THARN_VIDEO_URL},
                                             AboutButtonCase{"Close", nullptr}));

TEST_F (EditorFixture, AboutDialogClosesWithEscape)
{
    auto& e = openEditor();
    e.showAboutDialog();
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);

    auto* close = dialogButton (*dialog, "Close");
    ASSERT_NE (close, nullptr);
    EXPECT_TRUE (close->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The command ID of a dialog button is the value the dialog returns when it is pressed. Escape
    // therefore ends with 0, the same as choosing nothing.
    EXPECT_EQ (close->getCommandID(), 0) << "Close answers 0, which opens nothing";
}

//==============================================================================
// Polling

TEST_F (EditorFixture, TickShowsValueTextsMetersAndTheActiveSlot)
{
    // The slot is switched and the levels are written directly in the processor, without going
    // through the editor, so the tick alone must bring them onto the screen. The two channels get
    // different values to show that they are not swapped, and a clip count above 0 on the second
    // channel lights only that lamp.
    auto& e = openEditor();
    processor.switchABSlot();
    setPlain (ParamID::memory, 1234.0f);
    setPlain (ParamID::outputGain, -3.5f);
    processor.inputLevelDb[0] = -12.0f;
    processor.inputLevelDb[1] = -30.0f;
    processor.outputClipHold[1] = 5;

    e.tick();

    EXPECT_EQ (knobFor (ParamID::memory).valueLabel->getText(), "1234 ms");
    EXPECT_EQ (e.outputValueLabel.getText(), "-3.5 dB");
    EXPECT_EQ (e.inputMeter.levelDb[0], -12.0f);
    EXPECT_EQ (e.inputMeter.levelDb[1], -30.0f);
    EXPECT_FALSE (e.outputMeter.clip[0]);
    EXPECT_TRUE (e.outputMeter.clip[1]);
    EXPECT_TRUE (e.abButton.getToggleState());
}

// Slot A holds preset 4 and B the first factory preset, so each switch has to change the name in
// the bar. An edit adds a star to the name.
TEST_F (EditorFixture, PresetBarNamesTheValuesAfterABSwitchesAndStateRestores)
{
    auto& e = openEditor();
    processor.presetManager.loadFactoryPreset (4);
    e.tick();
    EXPECT_EQ (e.presetBrowser.getDescription(), "Preset: Tape Grief");

    tharn::test::clickButton (e.abButton);
    e.tick();
    EXPECT_EQ (e.presetBrowser.getDescription(), "Preset: Ghost Behind Each Note");

    setPlain (ParamID::spiral, 1.0f);
    e.tick();
    EXPECT_EQ (e.presetBrowser.getDescription(), "Preset: Ghost Behind Each Note *") << "an edit is marked";

    // The state is saved while B is active and edited, then another preset is loaded over it.
    // Restoring must bring back both the name and the star, and the last switch must still find
    // the first preset's name in slot A.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.presetManager.loadFactoryPreset (8);
    processor.setStateInformation (state.getData(), (int)state.getSize());
    e.tick();
    EXPECT_EQ (e.presetBrowser.getDescription(), "Preset: Ghost Behind Each Note *");

    tharn::test::clickButton (e.abButton);
    e.tick();
    EXPECT_EQ (e.presetBrowser.getDescription(), "Preset: Tape Grief");
}

TEST_F (EditorFixture, LavaRingAndDisplaysFollowTheMacroWhileNoAudioFlows)
{
    // No block has been processed: the values can only come from the parameters.
    auto& e = openEditor();
    // The two amounts run in opposite directions, so a display that mixed them up would show: 35
    // has to arrive as 0.35 and 0.65.
    for (const float tharn : {0.0f, 35.0f, 100.0f})
    {
        setPlain (ParamID::tharn, tharn);
        setPlain (ParamID::collapse, 100.0f - tharn);
        e.tick();

        EXPECT_FLOAT_EQ (e.lavaRing.level, tharn / 100.0f);
        EXPECT_FLOAT_EQ (e.waveDisplay.tharnAmount, tharn / 100.0f);
        EXPECT_FLOAT_EQ (e.waveDisplay.collapseAmount, 1.0f - tharn / 100.0f);
    }
}

/** The tip a component gives the tooltip window when the mouse rests on it. */
juce::String tipOf (juce::Component& component)
{
    // A component is not necessarily a tooltip client, so the cast decides at run time; one that
    // is not gives an empty tip, just like one with no text set.
    auto* client = dynamic_cast<juce::TooltipClient*> (&component);
    return client != nullptr ? client->getTooltip() : juce::String();
}

class MacroScaleWithVisualsOff : public EditorFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P (MacroScaleWithVisualsOff, ShowsNoArcThatCouldReadAsTheMacroAmount)
{
    // Sets the macro to 0 so that any warm arc found would be a false reading. The circle is then
    // sampled in theme pixels and each point scaled to the window by itself, as the layout does.
    setPlain (ParamID::tharn, 0.0f);
    auto& e = openEditorWith (GetParam(), 100.0f);
    e.handleSettingsMenuResult (Editor::visualEffectsId);
    ASSERT_FALSE (e.visualsEnabled());
    const auto image = e.createComponentSnapshot (e.getLocalBounds());

    // Along the circle just outside the macro's scale ticks, over the knob's whole travel: nothing warm
    // is painted there, whatever the macro's value.
    const auto& theme = GetParam() == 0 ? e.themeManager.dark : e.themeManager.light;
    const auto& macro = theme.knobs.at ("tharn");
    // Half the crop plus a margin that differs by theme: for the dark macro with its crop of 94
    // this is 47 + 21.5 = 68.5 theme pixels from the centre.
    const float radius = 0.5f * (float)macro.crop.getWidth() + (GetParam() == 0 ? 21.5f : 20.5f);
    const float sx = (float)e.getWidth() / (float)theme.bounds.getWidth();
    const float sy = (float)e.getHeight() / (float)theme.bounds.getHeight();
    int warm = 0;
    constexpr int samples = 90;
    for (int i = 0; i < samples; ++i)
    {
        // Runs from -135 to +135 degrees, 270 in all, in 89 steps of about 3 degrees. Zero points
        // straight up, hence the sine for x and the subtracted cosine for y.
        const float angle = -2.3561945f + 4.712389f * (float)i / (float)(samples - 1);
        const auto pixel =
            image.getPixelAt (juce::roundToInt ((macro.center.x + radius * std::sin (angle)) * sx),
                              juce::roundToInt ((macro.center.y - radius * std::cos (angle)) * sy));
        // Warm means clearly more red than blue. The dark accent has 163 against 34 and the light
        // one 139 against 65, so both would count, while greys and creams with nearly equal parts
        // do not. Fewer than 9 of the 90 points may be warm, which leaves room for stray marks but
        // not for an arc.
        warm += pixel.getRed() > 90 && pixel.getRed() - pixel.getBlue() > 60 ? 1 : 0;
    }
    EXPECT_LT (warm, samples / 10);
}

INSTANTIATE_TEST_SUITE_P (Themes, MacroScaleWithVisualsOff, ::testing::Values (0, 1));

// The tip window must be a child of the editor, and only one of them, so that tips are drawn
// inside the plug-in's window and not as a separate window on the desktop.
TEST_F (EditorFixture, HasATooltipWindowForTheControlsTips)
{
    auto& e = openEditor();

    int tooltipWindows = 0;
    for (auto* child : e.getChildren())
        tooltipWindows += dynamic_cast<tharn::TipWindow*> (child) != nullptr ? 1 : 0;
    EXPECT_EQ (tooltipWindows, 1) << "the editor carries its own tooltip window, inside the plug-in window";
    EXPECT_EQ (e.tooltipWindow.getParentComponent(), &e);

    EXPECT_EQ (tipOf (*knobFor (ParamID::memory).knob), "MEMORY - DELAY TIME");
    EXPECT_EQ (tipOf (*knobFor (ParamID::tharn).knob), "THARN - INTENSITY");
    for (auto* control : std::initializer_list<juce::Component*>{
             &e.inputGainSlider, &e.outputGainSlider, &e.bypassButton, &e.abButton, &e.settingsButton,
             &e.oversampleButton, &e.uiSizeButton})
        EXPECT_TRUE (tipOf (*control).isNotEmpty()) << control->getTitle();
}

// A tip resting over the lava ring is repainted with it on every frame; the editor's look keeps the tip's
// text layout between paints. Whether a paint reuses the layout or lays out a new text, in either theme, the
// tip looks exactly like JUCE's own.
TEST (EditorTooltipLook, DrawsTipsExactlyLikeJuceWhileKeepingTheLayout)
{
    tharn::ThemeLookAndFeel look;
    // Paints the same text either with the editor's own drawing or, through the qualified call,
    // with the JUCE version that it overrides.
    const auto paintTip = [&look] (const juce::String& text, bool own)
    {
        juce::Image image (juce::Image::ARGB, 420, 60, true);
        juce::Graphics g (image);
        if (own)
            look.drawTooltip (g, text, image.getWidth(), image.getHeight());
        else
            look.juce::LookAndFeel_V4::drawTooltip (g, text, image.getWidth(), image.getHeight());
        return image;
    };

    const juce::String longTip = "Window size: 75 %, 100 %, 125 % or 150 %, chosen by clicking the read-out "
                                 "beside the size button, or by dragging the window's corner";
    // The order matters, because the look remembers the last layout: a repeat of the same tip, a
    // new text, a longer one that wraps, the same text after a change of theme, and a return to an
    // earlier tip. A kept layout that ignored the text or the theme would differ in one of these
    // steps.
    const std::vector<std::pair<bool, juce::String>> tips{{false, "THARN - INTENSITY"},
                                                          {false, "THARN - INTENSITY"},
                                                          {false, "MIX - DRY / WET"},
                                                          {false, longTip},
                                                          {true, longTip},
                                                          {true, "THARN - INTENSITY"},
                                                          {false, "THARN - INTENSITY"}};
    for (const auto& [lightTheme, text] : tips)
    {
        look.setTheme (lightTheme, 1.0f);
        const auto own = paintTip (text, true);
        EXPECT_EQ (tharn::test::largestDifference (own, paintTip (text, false)), 0)
            << (lightTheme ? "light: " : "dark: ") << text;
        // Compared with an empty tip, so that two equally blank pictures do not pass as equal.
        EXPECT_GT (tharn::test::largestDifference (own, paintTip ({}, false)), 0)
            << "the text shows: " << text;
    }
}

struct TooltipAreaCase
{
    int theme;
    juce::Point<int> position;
    const char* tip;
};

class EditorTooltipAreas : public EditorFixture, public ::testing::WithParamInterface<TooltipAreaCase>
{
};

// The dark save area spans x 272 to 306 and the delete area 313 to 352. The point at 309 lies in
// the gap between them and has to give no tip, just as one in the middle of the editor does.
TEST_P (EditorTooltipAreas, NameTheIconsPaintedOnTheBackground)
{
    auto& e = openEditorWith (GetParam().theme, 100.0f);

    EXPECT_EQ (e.tooltipAt (GetParam().position), GetParam().tip);
}

// The save and delete areas as in the click tests above, at 1120 pixels wide.
INSTANTIATE_TEST_SUITE_P (
    Areas, EditorTooltipAreas,
    ::testing::Values (TooltipAreaCase{0, {290, 40}, "Save the present settings as a user preset"},
                       TooltipAreaCase{0, {333, 40}, "Delete the current user preset"},
                       TooltipAreaCase{1, {278, 33}, "Save the present settings as a user preset"},
                       TooltipAreaCase{0, {600, 300}, ""}, TooltipAreaCase{0, {309, 40}, ""}));

// The title names a control and the description carries its present value, so the description has
// to be renewed whenever the value text is. The values are set before the tick because the tick is
// what writes them; 5200 must be read out as "5.2 kHz", like the visible label.
TEST_F (EditorFixture, EveryControlNamesItsParameterAndShowsItsValueToScreenReaders)
{
    auto& e = openEditor();
    setPlain (ParamID::shame, 5200.0f);
    setPlain (ParamID::oversample, 2.0f);
    e.tick();

    for (auto& control : e.knobControls)
    {
        const auto* parameter = processor.parameters.getParameter (control->paramID);
        EXPECT_EQ (control->knob->getTitle(), parameter->getName (64));
        EXPECT_TRUE (control->knob->getDescription().contains (control->valueLabel->getText()))
            << control->paramID;
        EXPECT_TRUE (control->valueLabel->getText().isNotEmpty());
    }
    EXPECT_TRUE (knobFor (ParamID::shame).knob->getDescription().contains ("5.2 kHz"));
    EXPECT_TRUE (e.oversampleButton.getDescription().contains ("4x"));
    EXPECT_TRUE (e.inputGainSlider.getDescription().contains ("dB"));
    EXPECT_TRUE (e.uiSizeButton.getDescription().contains ("100 %"));
    EXPECT_TRUE (e.bypassButton.getDescription().contains ("Off"));
    EXPECT_TRUE (e.modeSelector.getDescription().contains (
        processor.parameters.getParameter (ParamID::mode)->getCurrentValueAsText()));
    EXPECT_TRUE (e.presetBrowser.getDescription().contains (processor.presetManager.currentPresetName));
    EXPECT_TRUE (e.waveDisplay.getDescription().contains ("wave"));

    for (auto* component : std::initializer_list<juce::Component*>{
             &e.inputGainSlider, &e.outputGainSlider, &e.bypassButton, &e.abButton, &e.settingsButton,
             &e.oversampleButton, &e.uiSizeButton, &e.presetBrowser, &e.modeSelector, &e.waveDisplay})
        EXPECT_TRUE (component->getTitle().isNotEmpty());
}

//==============================================================================
// Painted pixels, over plain backgrounds so that the expected colours are exact

/** Whether a pixel is nearer one colour than another. */
bool nearer (juce::Colour pixel, juce::Colour to, juce::Colour than)
{
    // The sum of the differences in red, green and blue, leaving out alpha. At equal distance the
    // answer is false, so a pixel halfway between two colours does not count.
    const auto distance = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
               std::abs (a.getBlue() - b.getBlue());
    };
    return distance (pixel, to) < distance (pixel, than);
}

struct PaintCase
{
    int theme;
    juce::uint32 background;
    juce::uint32 bypassOn, bypassOff, slotB;
    juce::Point<int> bypassDotCentre, slotBDotCentre;
    juce::Rectangle<int> oversampleBox, uiSizeBox;
    juce::uint32 boxFill, boxText;
};

class EditorPainting : public EditorFixture, public ::testing::WithParamInterface<PaintCase>
{
protected:
    // Drops both background pictures first, so the editor falls back to its plain colour and the
    // expected blends can be worked out exactly. Each call paints the whole editor afresh.
    juce::Image paintEditor()
    {
        editor->themeManager.dark.background = {};
        editor->themeManager.light.background = {};
        return editor->createComponentSnapshot (editor->getLocalBounds());
    }

    // Blends a half-transparent colour over the plain background as the painter does. For example,
    // red 0xa6 (166) at alpha 0x8c (140 of 255) over 9 gives about 95.
    juce::Colour onBackground (juce::uint32 colour) const
    {
        return juce::Colour (GetParam().background).overlaidWith (juce::Colour (colour));
    }
};

TEST_P (EditorPainting, BypassDotShowsTheBypassState)
{
    openEditorWith (GetParam().theme, 100.0f);
    const auto centre = GetParam().bypassDotCentre;

    setPlain (ParamID::bypass, 1.0f);
    const auto on = paintEditor().getPixelAt (centre.x, centre.y);
    setPlain (ParamID::bypass, 0.0f);
    const auto off = paintEditor().getPixelAt (centre.x, centre.y);

    // The "on" dot may lie under the bypass button's own tint of the same colour.
    EXPECT_TRUE (tharn::test::coloursClose (on, onBackground (GetParam().bypassOn), 8))
        << on.toDisplayString (true);
    EXPECT_TRUE (tharn::test::coloursClose (off, onBackground (GetParam().bypassOff), 3))
        << off.toDisplayString (true);
}

// While A is active the spot has to show the bare background. The wider tolerance with B leaves
// room for the tint of the switched-on button beneath the dot.
TEST_P (EditorPainting, SlotBDotOnlyWhileBIsActive)
{
    auto& e = openEditorWith (GetParam().theme, 100.0f);
    const auto centre = GetParam().slotBDotCentre;

    const auto withA = paintEditor().getPixelAt (centre.x, centre.y);
    tharn::test::clickButton (e.abButton);
    const auto withB = paintEditor().getPixelAt (centre.x, centre.y);

    EXPECT_TRUE (tharn::test::coloursClose (withA, juce::Colour (GetParam().background), 3))
        << withA.toDisplayString (true);
    EXPECT_TRUE (tharn::test::coloursClose (withB, onBackground (GetParam().slotB), 8))
        << withB.toDisplayString (true);
}

// The fill is read one pixel inside the corner, away from the text and from an outer edge that
// rounding may have shifted. The text is then found by counting pixels nearer to its colour than
// to the fill, which copes with smoothed letter edges.
TEST_P (EditorPainting, ValueBoxesShowTheirText)
{
    openEditorWith (GetParam().theme, 100.0f);
    const auto image = paintEditor();
    const juce::Colour fill = onBackground (GetParam().boxFill);
    const juce::Colour text (GetParam().boxText);

    for (const auto& box : {GetParam().oversampleBox, GetParam().uiSizeBox})
    {
        EXPECT_TRUE (tharn::test::coloursClose (image.getPixelAt (box.getX() + 1, box.getY() + 1), fill, 3))
            << box.toString();

        int textPixels = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                textPixels += nearer (image.getPixelAt (x, y), text, fill) ? 1 : 0;
        EXPECT_GT (textPixels, 8) << box.toString();
    }
}

// Dots and boxes at 1120 x 445 (dark) and 1120 x 392 (light): dark bypass (1158, 461, 9, 9) becomes
// (1084, 431, 8, 8), slot B (906, 36, 6, 6) becomes (848, 34, 6, 6); light bypass (1495, 520, 11, 11) becomes
// (1090, 379, 8, 8), slot B (1168, 37, 7, 7) becomes (852, 27, 5, 5).
INSTANTIATE_TEST_SUITE_P (Themes, EditorPainting,
                          ::testing::Values (PaintCase{0,
                                                       0xff090807,
                                                       0xf2a33122,
                                                       0x8ca68e6c,
                                                       0xe6a33122,
                                                       {1088, 435},
                                                       {851, 37},
                                                       {109, 426, 34, 14},
                                                       {1008, 29, 45, 17},
                                                       0xf5050403,
                                                       0xffe5d4b8},
                                             PaintCase{1,
                                                       0xffede6d9,
                                                       0xf28b6841,
                                                       0x8c806b54,
                                                       0xe68b6841,
                                                       {1094, 383},
                                                       {854, 29},
                                                       {106, 368, 48, 18},
                                                       {973, 17, 71, 25},
                                                       0xf5eee6da,
                                                       0xff2d241e}));

//==============================================================================
// Repainting: an open editor repaints only what changed, and what it repaints keeps its window right

namespace
{
/** One tick of the editor: its poll and the ring's animation step. */
void tick (Editor& e)
{
    e.tick();
}

/** A rectangle in theme pixels as it lies in the editor at its size. */
juce::Rectangle<int> onEditor (const Editor& e, juce::Rectangle<int> themeRect)
{
    // Rounds with the same function as the editor's own layout, so a dot is expected on exactly
    // the pixels where the editor draws it.
    const auto themeBounds = e.themeManager.currentTheme().bounds;
    return scaleToEditor (themeRect.toFloat(), (float)e.getWidth() / (float)themeBounds.getWidth(),
                          (float)e.getHeight() / (float)themeBounds.getHeight());
}
} // namespace

class EditorRepaints : public EditorFixture
{
protected:
    /** An editor whose window is up to date after a few ticks. Quiet displays show nothing that moves: no
        glow around the macro knob, no dust in the scope, and silence. */
    Editor& openWithWindow (bool quietDisplays, float displayScale = 1.0f)
    {
        // Has to happen before the editor opens, so that its first frames already show the quiet
        // state and no glow is still fading when the test starts to watch.
        if (quietDisplays)
        {
            processor.tharnDisplay = 0.0f;
            processor.eraseDisplay = 0.0f;
        }
        auto& e = openEditorWith (0, 100.0f);
        window = std::make_unique<tharn::test::WindowPicture> (e, displayScale);
        // Opening, theme and size cause repaints of their own. Three rounds of tick and update use
        // them up, so that what is pending afterwards comes from the test.
        for (int settling = 0; settling < 3; ++settling)
        {
            tick (e);
            window->update();
        }
        return e;
    }

    /** The window, repainted where asked, shows what painting everything afresh shows. */
    void expectWindowShowsEverything (float displayScale = 1.0f)
    {
        // Catches the opposite fault to the tests of too much repainting: if the editor changes
        // something without asking for a repaint there, the picture keeps the old pixels and
        // differs from the full paint. A difference of 0 is demanded, so partial painting must
        // give the very same pixels.
        window->update();
        const auto everything = tharn::test::paintToImage (*editor, displayScale);
        EXPECT_EQ (tharn::test::largestDifference (window->picture, everything), 0)
            << "in " << tharn::test::differingArea (window->picture, everything).toString();
    }

    juce::String pendingDescription() const { return window->pendingRepaints().getBounds().toString(); }

    std::unique_ptr<tharn::test::WindowPicture> window;
};

struct IdleCase
{
    const char* name;
    bool visuals;
    bool quietDisplays;
};

class EditorIdle : public EditorRepaints, public ::testing::WithParamInterface<IdleCase>
{
};

// The flag for the visuals is written straight into the state before the editor opens. In the
// second case the displays have something to show, but with the visuals off it must not cause
// repaints. Nothing is updated between the ticks, so a single request in any of them is noticed.
TEST_P (EditorIdle, TicksRepaintNothingWhileNothingMoves)
{
    processor.parameters.state.setProperty ("visualsEnabled", GetParam().visuals, nullptr);
    auto& e = openWithWindow (GetParam().quietDisplays);

    for (int idleTick = 0; idleTick < 5; ++idleTick)
    {
        tick (e);
        EXPECT_TRUE (window->pendingRepaints().isEmpty()) << pendingDescription();
    }
}

INSTANTIATE_TEST_SUITE_P (Displays, EditorIdle,
                          ::testing::Values (IdleCase{"QuietDisplays", true, true},
                                             IdleCase{"VisualsOff", false, false}),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST_F (EditorRepaints, AnimatedDisplaysRepaintOnlyTheRingAndThePlot)
{
    auto& e = openWithWindow (false);
    for (int animatedTick = 0; animatedTick < 5; ++animatedTick)
    {
        tick (e);
        // Works on a copy from which the permitted areas are cut away; whatever is left was
        // repainted without need. The original is still needed below to measure the total area,
        // which must be smaller than both components together.
        auto elsewhere = window->pendingRepaints();
        EXPECT_FALSE (elsewhere.isEmpty());
        elsewhere.subtract (e.lavaRing.getBounds());
        elsewhere.subtract (e.waveDisplay.getBounds());
        EXPECT_TRUE (elsewhere.isEmpty()) << elsewhere.getBounds().toString();
        EXPECT_LT (tharn::test::areaOf (window->pendingRepaints()),
                   e.lavaRing.getWidth() * e.lavaRing.getHeight() +
                       e.waveDisplay.getWidth() * e.waveDisplay.getHeight())
            << "only the ring's circle and the plot under the scope's tabs";
        expectWindowShowsEverything();
    }
}

struct ChangeCase
{
    const char* name;
    std::function<void (TharnMachineAudioProcessor&)> change;
    /** Where the change shows, in the editor. */
    std::function<juce::RectangleList<int> (Editor&)> showsIn;
};

class EditorChange : public EditorRepaints, public ::testing::WithParamInterface<ChangeCase>
{
};

// Changes the processor and lets one tick find out. Two faults are looked for: a repaint that
// misses the place of the change, and one that reaches beyond it. The final comparison then shows
// that the small repaint was also enough.
TEST_P (EditorChange, RepaintsOnlyWhereItShows)
{
    auto& e = openWithWindow (true);
    GetParam().change (processor);
    tick (e);

    auto repainted = window->pendingRepaints();
    auto showsIn = GetParam().showsIn (e);
    // The preset bar marks values that no longer match the preset's.
    showsIn.add (e.presetBrowser.getBounds());
    EXPECT_TRUE (repainted.intersects (showsIn)) << pendingDescription();
    repainted.subtract (showsIn);
    EXPECT_TRUE (repainted.isEmpty()) << "also repainted " << repainted.getBounds().toString();
    expectWindowShowsEverything();
}

// Dark theme at 1120 x 445. The logo is drawn at the opacity of the dot painted before it, so it follows
// the bypass and slot B dots.
INSTANTIATE_TEST_SUITE_P (
    Values, EditorChange,
    ::testing::Values (
        ChangeCase{"Knob",
                   [] (TharnMachineAudioProcessor& p)
                   { tharn::setParameterPlainValue (p.parameters, ParamID::memory, 1234.0f); },
                   [] (Editor& e)
                   {
                       // Relies on the memory knob being the first control in the list, since that
                       // is the parameter changed above. Reordering the knobs breaks this case.
                       auto& control = *e.knobControls.front();
                       juce::RectangleList<int> areas (control.knob->getBounds());
                       areas.add (control.valueLabel->getBounds());
                       return areas;
                   }},
        ChangeCase{"Fader",
                   [] (TharnMachineAudioProcessor& p)
                   { tharn::setParameterPlainValue (p.parameters, ParamID::inputGain, -6.0f); },
                   [] (Editor& e)
                   {
                       juce::RectangleList<int> areas (e.inputGainSlider.getBounds());
                       areas.add (e.inputValueLabel.getBounds());
                       return areas;
                   }},
        ChangeCase{"Mode",
                   [] (TharnMachineAudioProcessor& p)
                   { tharn::setParameterPlainValue (p.parameters, ParamID::mode, 0.0f); },
                   [] (Editor& e) { return juce::RectangleList<int> (e.modeSelector.getBounds()); }},
        ChangeCase{"Oversample",
                   [] (TharnMachineAudioProcessor& p)
                   { tharn::setParameterPlainValue (p.parameters, ParamID::oversample, 0.0f); },
                   [] (Editor& e) { return juce::RectangleList<int> (e.oversampleButton.getBounds()); }},
        ChangeCase{"MeterLevel", [] (TharnMachineAudioProcessor& p) { p.inputLevelDb[0] = -6.0f; },
                   [] (Editor& e) {
                       // Only the first channel's level changes, so only the left half of the
                       // meter may be repainted, with one pixel more for an odd width.
                       return juce::RectangleList<int> (
                           e.inputMeter.getBounds().withWidth (e.inputMeter.getWidth() / 2 + 1));
                   }},
        ChangeCase{"Bypass",
                   [] (TharnMachineAudioProcessor& p)
                   { tharn::setParameterPlainValue (p.parameters, ParamID::bypass, 1.0f); },
                   [] (Editor& e)
                   {
                       juce::RectangleList<int> areas (e.bypassButton.getBounds());
                       // The rectangles are the bypass dot and the credit line, in dark theme
                       // pixels.
                       areas.add (onEditor (e, {1158, 461, 9, 9}));
                       areas.add (onEditor (e, {820, 449, 260, 24}));
                       return areas;
                   }},
        ChangeCase{"SlotB", [] (TharnMachineAudioProcessor& p) { p.switchABSlot(); },
                   [] (Editor& e)
                   {
                       juce::RectangleList<int> areas (e.abButton.getBounds());
                       areas.add (onEditor (e, {906, 36, 6, 6}));
                       areas.add (onEditor (e, {820, 449, 260, 24}));
                       return areas;
                   }}),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

struct WindowStep
{
    const char* name;
    std::function<void()> change;
};

class EditorWindow : public EditorRepaints, public ::testing::WithParamInterface<float>
{
};

TEST_P (EditorWindow, StaysRightThroughAnimationAndChanges)
{
    const float displayScale = GetParam();
    auto& e = openWithWindow (false, displayScale);

    // The steps build on each other, so each one begins with what the earlier ones left behind:
    // the larger size is reached in the light theme, and the visuals are switched off and on while
    // slot B is active. An area kept from an earlier theme or size would show up as a difference
    // in a later step.
    const WindowStep steps[] = {
        {"idle", [] {}},
        {"knob", [&] { setPlain (ParamID::confession, 90.0f); }},
        {"meters",
         [&]
         {
             processor.outputLevelDb[1] = 3.0f;
             processor.outputClipHold[1] = 4;
         }},
        {"macro drops", [&] { processor.tharnDisplay = 0.1f; }},
        {"scope view",
         [&] {
             tharn::test::clickAt (e.waveDisplay, {250.0f, 40.0f});
         }},
        {"light theme", [&] { setPlain (ParamID::theme, 1.0f); }},
        {"larger", [&] { setPlain (ParamID::uiSize, 125.0f); }},
        {"slot B", [&] { processor.switchABSlot(); }},
        {"visuals off", [&] { e.handleSettingsMenuResult (Editor::visualEffectsId); }},
        {"visuals on", [&] { e.handleSettingsMenuResult (Editor::visualEffectsId); }},
        {"dark theme", [&] { setPlain (ParamID::theme, 0.0f); }},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change();
        // Three ticks per step, because a theme or size resizes the window only at the second one;
        // the third shows the picture after that resize with the animation running.
        for (int animatedTick = 0; animatedTick < 3; ++animatedTick)
        {
            tick (e);
            expectWindowShowsEverything (displayScale);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (DisplayScales, EditorWindow, ::testing::Values (1.0f, 2.0f));

struct BackdropCase
{
    int theme;
    float uiSize;
};

class EditorBackdrop : public EditorRepaints, public ::testing::WithParamInterface<BackdropCase>
{
};

TEST_P (EditorBackdrop, FollowsThemeAndSizeChanges)
{
    auto& e = openWithWindow (false);
    setPlain (ParamID::theme, (float)GetParam().theme);
    setPlain (ParamID::uiSize, GetParam().uiSize);
    tick (e);
    window->update();

    // A corner where nothing but the background shows, against the theme's picture drawn directly.
    const auto& background = e.themeManager.currentTheme().background;
    // Draws the theme's picture without the editor's help, stretched separately across and down to
    // the size the editor has at this moment. A backdrop kept from the former theme or scaled for
    // another size would differ in the corner.
    juce::Image direct (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (direct);
        g.drawImageTransformed (
            background, juce::AffineTransform::scale ((float)e.getWidth() / (float)background.getWidth(),
                                                      (float)e.getHeight() / (float)background.getHeight()));
    }
    const juce::Rectangle<int> corner (20, 20);
    EXPECT_EQ (tharn::test::largestDifference (window->picture.getClippedImage (corner),
                                               direct.getClippedImage (corner)),
               0);
}

INSTANTIATE_TEST_SUITE_P (ThemesAndSizes, EditorBackdrop,
                          ::testing::Values (BackdropCase{1, 100.0f}, BackdropCase{0, 150.0f},
                                             BackdropCase{1, 75.0f}));

//==============================================================================
// Lifetime

TEST (EditorLifetime, OpensAndClosesManyTimesWhileTheProcessorRuns)
{
    // The processor is driven from two sides at once, as in a host: one thread processes blocks
    // without pause while this one opens, uses and closes editors. The run also serves well under
    // a thread checker, because each round touches parameters and slots.
    auto processor = tharn::test::makePreparedProcessor (48000.0, 256);
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    // Belongs to the audio thread until join() has returned; only then is it read here, so it
    // needs no lock.
    juce::AudioBuffer<float> buffer (2, 256);

    std::thread audioThread (
        [&]
        {
            juce::MidiBuffer midi;
            juce::Random random (7);
            while (running)
            {
                tharn::test::fill (buffer, [&] (int, int) { return random.nextFloat() - 0.5f; });
                processor->processBlock (buffer, midi);
                ++blocks;
            }
        });

    // The audio thread is running before the first editor opens.
    while (blocks == 0)
        std::this_thread::yield();

    for (int round = 0; round < 40; ++round)
    {
        // The processor remembers its active editor but hands over ownership, so the round has to
        // delete it. The cast fails the test if another kind of editor was made.
        auto* editor = dynamic_cast<Editor*> (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        ASSERT_EQ (processor->getActiveEditor(), editor);

        editor->tick();
        // Alternates between a press that changes the oversampling and one that swaps the whole
        // set of values, both while blocks are being processed. Every eighth round also paints.
        tharn::test::clickButton (round % 2 == 0 ? editor->oversampleButton : editor->abButton);
        if (round % 8 == 0)
            editor->createComponentSnapshot (editor->getLocalBounds());
        editor->tick();

        // This has to come before the delete: the processor forgets the editor here, and JUCE
        // expects that when the editor is destroyed. Without it the next round would be handed the
        // deleted one.
        processor->editorBeingDeleted (editor);
        delete editor;
        EXPECT_EQ (processor->getActiveEditor(), nullptr);
    }

    // Ends the loop after the block in progress. The buffer then holds the last processed block,
    // which must be finite and within full scale after 40 rounds of switching.
    running = false;
    audioThread.join();
    tharn::test::expectFiniteAndBounded (buffer, 1.0f);
}
} // namespace

// The poll runs only while the editor sits in a window: hosts build their window around the editor after
// creating it, and a tick before then would resize a window that is still being built.
TEST_F (EditorFixture, PollsOnlyWhileInAWindow)
{
    // Without a display server no window can be made, so the test is reported as skipped and not
    // as failed.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the window needs an X display";
    auto& e = openEditor();
    EXPECT_FALSE (e.isTicking()) << "created";

    // Stands in for a host's view. Adding the editor to it is not enough, as the view itself is
    // not on the desktop yet; polling must start when the view gets its window, although the
    // editor's direct parent does not change at that point, and stop when the editor is taken out.
    juce::Component hostView;
    hostView.addAndMakeVisible (e);
    EXPECT_FALSE (e.isTicking()) << "inside a view that is in no window yet";
    hostView.addToDesktop (0);
    EXPECT_TRUE (e.isTicking()) << "in a window";
    hostView.removeChildComponent (&e);
    EXPECT_FALSE (e.isTicking()) << "taken out of the window";
}
