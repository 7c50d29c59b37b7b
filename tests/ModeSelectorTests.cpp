/*
 * Checks a six-row mode list through what a user does and sees: clicks that write the mode
 * parameter, and a light painted in the selected row. The parameter links the two, since a click
 * test reads it back and a paint test sets it before drawing. Row and light positions come from
 * the selector's static layout functions, which need only a row and a rectangle, so the tests aim
 * clicks and pick pixels with the same geometry.
 */
#include "TestHelpers.h"
#include "UiTestHelpers.h"

#include "ui/ModeSelector.h"

namespace
{
using tharn::ModeSelector;

struct SelectorSize
{
    int width, height;
};

/** The selector at each window size in each theme: dark 146 x 134 and light 182 x 164 theme pixels, at
    75 %, 100 % and 150 %. */
const auto selectorSizes =
    ::testing::Values (SelectorSize{102, 94}, SelectorSize{137, 125}, SelectorSize{205, 188},
                       SelectorSize{100, 90}, SelectorSize{133, 119}, SelectorSize{199, 179});

class ModeSelectorRows : public ::testing::TestWithParam<SelectorSize>
{
protected:
    // A component's local area starts at the origin, so this rectangle matches the selector after
    // setSize with the same width and height.
    juce::Rectangle<float> bounds() const
    {
        return {0.0f, 0.0f, (float)GetParam().width, (float)GetParam().height};
    }
};

TEST_P (ModeSelectorRows, AClickAnywhereInARowSelectsThatMode)
{
    TharnMachineAudioProcessor processor;
    ModeSelector selector (processor.parameters);
    selector.setSize (GetParam().width, GetParam().height);

    // Each click starts three rows away from the one expected, so that a click that does nothing is caught.
    const auto clickSelects = [&] (juce::Point<float> at, int expected)
    {
        // The remainder keeps the starting mode in range: when row 4 is expected, the mode starts
        // at (4 + 3) % 6 = 1.
        tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::mode,
                                       (float)((expected + 3) % 6));
        tharn::test::clickAt (selector, at);
        // The plain value is a float, so it is rounded before being compared with a row number.
        return juce::roundToInt (tharn::getParameterPlainValue (processor.parameters, tharn::ParamID::mode));
    };

    for (int row = 0; row < ModeSelector::numModes; ++row)
    {
        const auto band = ModeSelector::rowArea (row, bounds());
        // A quarter pixel inside the top and bottom edges shows that neighbouring rows meet at the
        // right place. The left-hand click is 2 pixels from the edge of the component, not of the
        // row, so the margin has to respond as well.
        for (const float y : {band.getY() + 0.25f, band.getCentreY(), band.getBottom() - 0.25f})
            for (const float x : {2.0f, band.getCentreX(), band.getRight() - 2.0f})
                EXPECT_EQ (clickSelects ({x, y}, row), row) << "row " << row << " at " << x << ", " << y;
    }

    // Above the first row and below the last, clicks land on the nearest row.
    EXPECT_EQ (clickSelects ({20.0f, 1.0f}, 0), 0);
    EXPECT_EQ (clickSelects ({20.0f, (float)GetParam().height - 1.0f}, 5), 5);
}

TEST_P (ModeSelectorRows, LightsSitInsideTheirRowsAndNeverTouch)
{
    const float well = ModeSelector::wellDiameter (bounds());
    // A well that shrank to nothing would pass the containment checks below, so a minimum size
    // comes first.
    ASSERT_GT (well, 4.0f);

    for (int row = 0; row < ModeSelector::numModes; ++row)
    {
        const auto band = ModeSelector::rowArea (row, bounds());
        const auto centre = ModeSelector::lightCentre (row, bounds());
        const auto light = juce::Rectangle<float> (well, well).withCentre (centre);
        EXPECT_TRUE (bounds().contains (light)) << "row " << row;
        EXPECT_GE (light.getY(), band.getY()) << "row " << row;
        EXPECT_LE (light.getBottom(), band.getBottom()) << "row " << row;
        if (row > 0)
        {
            // Two circles of equal diameter stacked vertically stay apart when their centres are
            // at least one diameter from each other.
            EXPECT_GE (centre.y - ModeSelector::lightCentre (row - 1, bounds()).y, well) << "row " << row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (WindowSizes, ModeSelectorRows, selectorSizes);

// A theme and the colour its lit lamp should have; without a theme manager the selector falls back
// to a colour of its own.
struct ModeLightCase
{
    int themeIndex; // -1: no theme manager
    juce::uint32 accent;
};

class ModeSelectorLights : public ::testing::TestWithParam<ModeLightCase>
{
};

TEST_P (ModeSelectorLights, OnlyTheSelectedModeIsLitInTheAccentColour)
{
    TharnMachineAudioProcessor processor;
    // Declared before the selector, which keeps a plain pointer to it, so that it is destroyed
    // after the selector.
    tharn::ThemeManager themes;
    ModeSelector selector (processor.parameters);
    selector.setSize (146, 134);
    if (GetParam().themeIndex >= 0)
    {
        themes.current = GetParam().themeIndex;
        selector.themeManager = &themes;
    }

    for (int selected = 0; selected < ModeSelector::numModes; ++selected)
    {
        tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::mode, (float)selected);
        // Painted afresh for each mode, so the image shows the parameter value just written.
        const auto image = tharn::test::paintToImage (selector);

        for (int row = 0; row < ModeSelector::numModes; ++row)
        {
            const auto centre =
                ModeSelector::lightCentre (row, selector.getLocalBounds().toFloat()).roundToInt();
            const auto pixel = image.getPixelAt (centre.x, centre.y);
            // Compares two truth values, so a dark lamp in the selected row and a lit one in
            // another row both fail. The tolerance of 2 allows for rounding in the drawing.
            EXPECT_EQ (tharn::test::coloursClose (pixel, juce::Colour (GetParam().accent), 2),
                       row == selected)
                << "selected " << selected << ", row " << row << ", pixel " << pixel.toDisplayString (true);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Themes, ModeSelectorLights,
                          ::testing::Values (ModeLightCase{0, 0xffa33122}, ModeLightCase{1, 0xff8b6841},
                                             ModeLightCase{-1, 0xffff4500}));
} // namespace
