#include "TestHelpers.h"
#include "UiTestHelpers.h"

#include "ui/ModeSelector.h"

namespace
{
using tharn::ModeSelector;

struct ModeClickCase
{
    int height;
    int y;
    int expectedMode;
};

class ModeSelectorClicks : public ::testing::TestWithParam<ModeClickCase>
{
};

TEST_P (ModeSelectorClicks, SelectsTheRowUnderThePointer)
{
    TharnMachineAudioProcessor processor;
    ModeSelector selector (processor.parameters);
    selector.setSize (146, GetParam().height);

    // Start away from the expected mode so that a click that does nothing is caught.
    const int other = GetParam().expectedMode == 3 ? 1 : 3;
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::mode, (float)other);

    tharn::test::clickAt (selector, {40.0f, (float)GetParam().y});

    EXPECT_EQ (juce::roundToInt (tharn::getParameterPlainValue (processor.parameters, tharn::ParamID::mode)),
               GetParam().expectedMode);
}

// A 100-pixel selector has six rows of 8 pixels starting at y = 26; clicks outside the rows clamp. Below
// 2-pixel rows the divisor becomes 1, so every pixel past the top margin is a row of its own.
INSTANTIATE_TEST_SUITE_P (RowGeometry, ModeSelectorClicks,
                          ::testing::Values (ModeClickCase{100, 26, 0}, ModeClickCase{100, 33, 0},
                                             ModeClickCase{100, 34, 1}, ModeClickCase{100, 66, 5},
                                             ModeClickCase{100, 90, 5}, ModeClickCase{100, 3, 0},
                                             ModeClickCase{134, 26 + 3 * 13, 3}, ModeClickCase{57, 30, 4},
                                             ModeClickCase{57, 40, 5}));

/** The centre of the light of a row in a selector of the given height. */
juce::Point<int> lightCentre (int row, int height)
{
    const int rowHeight = std::max (height - 52, 0) / ModeSelector::numModes;
    const int rowTop = 26 + row * rowHeight;
    return {18, rowTop + rowHeight / 2 - 4 + 4};
}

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
        const auto image = tharn::test::paintToImage (selector);

        for (int row = 0; row < ModeSelector::numModes; ++row)
        {
            const auto centre = lightCentre (row, selector.getHeight());
            const auto pixel = image.getPixelAt (centre.x, centre.y);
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
