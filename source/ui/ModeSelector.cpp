#include "ui/ModeSelector.h"

#include "Parameters.h"

namespace tharn
{
namespace
{
// The rows share the space left by the 26-pixel margins above and below the lights.
constexpr int rowsTop = 26;
constexpr int verticalMargins = 52;

int rowHeightFor (int height)
{
    return std::max (height - verticalMargins, 0) / ModeSelector::numModes;
}
} // namespace

ModeSelector::ModeSelector (juce::AudioProcessorValueTreeState& parametersToControl)
    : parameters (&parametersToControl)
{
}

ModeSelector::~ModeSelector() = default;

int ModeSelector::rowAt (int y, int height)
{
    const int rowHeight = rowHeightFor (height);
    const int divisor = rowHeight >= 2 ? rowHeight : 1;
    return juce::jlimit (0, numModes - 1, (y - rowsTop) / divisor);
}

void ModeSelector::mouseDown (const juce::MouseEvent& event)
{
    setParameterPlainValue (*parameters, ParamID::mode, (float)rowAt (event.y, getHeight()));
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

    const int selected = juce::roundToInt (getParameterPlainValue (*parameters, ParamID::mode));

    const int rowHeight = rowHeightFor (getHeight());
    int remaining = std::max (getHeight() - verticalMargins, 0);
    int y = rowsTop;

    for (int row = 0; row < numModes; ++row)
    {
        const int step = std::min (rowHeight, remaining);
        const auto lightY = (float)(y + step / 2 - 4);

        g.setColour (well);
        g.fillEllipse (13.0f, lightY - 1.0f, 10.0f, 10.0f);

        g.setColour (row == selected ? accent : dim.withAlpha ((juce::uint8)0xa6));
        g.fillEllipse (14.0f, lightY, 8.0f, 8.0f);

        if (row != selected)
        {
            g.setColour (dullCentre);
            g.fillEllipse (16.0f, lightY + 2.0f, 4.0f, 4.0f);
        }

        y += step;
        remaining -= step;
    }
}
} // namespace tharn
