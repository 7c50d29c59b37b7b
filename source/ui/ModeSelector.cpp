/*
 * Draws a column of round lights, one for each mode, and turns a mouse press into a new value of
 * the mode parameter. Painting and pressing use the same fractions of the component's height, so a
 * press falls on the row whose light is drawn there. The chosen row is not stored here: each paint
 * reads it from the parameter.
 */
#include "ui/ModeSelector.h"

#include "Parameters.h"

namespace tharn
{
namespace
{
// Fractions of the selector's height and width. The title takes the band above the first row; the rows
// fill the middle 58 %; the light sits an eighth of the width in, the names to its right.
constexpr float rowsTopFraction = 0.21f;
constexpr float rowPitchFraction = 0.096f;
constexpr float lightXFraction = 0.125f;
// The well fills most of a row's pitch, the lamp most of the well, so neighbouring lights never touch.
constexpr float wellFractionOfPitch = 0.8f;
constexpr float lampFractionOfWell = 0.8f;
constexpr float dullCentreFractionOfWell = 0.4f;
} // namespace

// Only the address is kept, so the parameters must outlive the selector.
ModeSelector::ModeSelector (juce::AudioProcessorValueTreeState& parametersToControl)
    : parameters (&parametersToControl)
{
}

ModeSelector::~ModeSelector() = default;

juce::Rectangle<float> ModeSelector::rowArea (int row, juce::Rectangle<float> selector)
{
    const float pitch = rowPitchFraction * selector.getHeight();
    // At a height of 200 the pitch is 19.2 and the first row starts at 42, so row 2 starts at
    // 80.4.
    return {selector.getX(), selector.getY() + rowsTopFraction * selector.getHeight() + (float)row * pitch,
            selector.getWidth(), pitch};
}

juce::Point<float> ModeSelector::lightCentre (int row, juce::Rectangle<float> selector)
{
    return {selector.getX() + lightXFraction * selector.getWidth(), rowArea (row, selector).getCentreY()};
}

float ModeSelector::wellDiameter (juce::Rectangle<float> selector)
{
    return wellFractionOfPitch * rowPitchFraction * selector.getHeight();
}

int ModeSelector::rowAt (float y, float height)
{
    // Mirrors rowArea for a selector whose top is at 0. At a height of 200, y = 85 gives 43 / 19.2
    // = 2.24, so row 2. A press above the rows goes to the first row and one below them to the
    // last. A height of zero gives row 0 instead of a division by zero.
    const float pitch = rowPitchFraction * height;
    if (pitch <= 0.0f)
        return 0;
    const auto row = (int)std::floor ((y - rowsTopFraction * height) / pitch);
    return juce::jlimit (0, numModes - 1, row);
}

void ModeSelector::mouseDown (const juce::MouseEvent& event)
{
    // Only the height of the press counts, so a press on a name picks its row as well as one on
    // the light.
    setParameterPlainValue (*parameters, ParamID::mode, (float)rowAt (event.position.y, (float)getHeight()));
    repaint();
}

void ModeSelector::paint (juce::Graphics& g)
{
    const bool dark = usesDarkLook (themeManager);
    const auto accent =
        themeManager == nullptr ? juce::Colour (0xffff4500) : juce::Colour (dark ? 0xffa33122 : 0xff8b6841);
    const auto dim =
        themeManager == nullptr ? juce::Colour (0xff808080) : juce::Colour (dark ? 0xffa68e6c : 0xff806b54);
    const auto well = juce::Colour (dark ? 0xf515100b : 0xf5e5dccf);
    const auto dullCentre =
        (dark ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8)0x59);

    // The parameter is read as a float, so it is rounded before the comparison with row numbers. A
    // value outside the rows would leave all lights dull.
    const int selected = juce::roundToInt (getParameterPlainValue (*parameters, ParamID::mode));

    const auto bounds = getLocalBounds().toFloat();
    const float wellSize = wellDiameter (bounds);
    const float lampSize = lampFractionOfWell * wellSize;
    const float dullSize = dullCentreFractionOfWell * wellSize;

    for (int row = 0; row < numModes; ++row)
    {
        const auto centre = lightCentre (row, bounds);
        const auto circle = [centre] (float diameter)
        { return juce::Rectangle<float> (diameter, diameter).withCentre (centre); };

        g.setColour (well);
        g.fillEllipse (circle (wellSize));

        g.setColour (row == selected ? accent : dim.withAlpha ((juce::uint8)0xa6));
        g.fillEllipse (circle (lampSize));

        // Painted over the lamp, so this disc has to come last.
        if (row != selected)
        {
            g.setColour (dullCentre);
            g.fillEllipse (circle (dullSize));
        }
    }
}
} // namespace tharn
