/*
 * Paints a vertical fader in place of the stock slider look: a track with a centre line, then a
 * shadowed thumb whose height follows the value. Mouse handling and the value stay with the base
 * slider, and paint reads them afresh each time.
 */
#include "ui/BitmapSlider.h"

namespace tharn
{
BitmapSlider::BitmapSlider()
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (false);
}

BitmapSlider::~BitmapSlider() = default;

void BitmapSlider::paint (juce::Graphics& g)
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();
    const bool dark = usesDarkLook (themeManager);

    // The fader moves linearly with the value, whatever the range's skew.
    const auto span = getMaximum() - getMinimum();
    // An empty range counts as 0, which avoids dividing by zero. In a range from 0 to 10, a value
    // of 2.5 gives 0.25.
    const auto proportion =
        span > 0.0 ? juce::jlimit (0.0f, 1.0f, (float)((getValue() - getMinimum()) / span)) : 0.0f;

    // At a width of 20 the track is 12.8 wide in the dark look and 16.8 in the light one, until
    // the caps of 18 and 32 apply.
    const auto trackWidth = dark ? std::min (18.0f, std::max (0.64f * width, 0.0f))
                                 : std::min (32.0f, std::max (0.84f * width, 0.0f));
    const auto track = juce::Rectangle<float> (trackWidth, std::max (height - 10.0f, 0.0f))
                           .withCentre ({width * 0.5f, height * 0.5f});

    g.setColour (juce::Colour (dark ? 0xf5050403u : 0xf5eee6dau));
    g.fillRoundedRectangle (track, 3.0f);

    const juce::Colour outlineRgb (themeManager == nullptr      ? 0x808080u
                                   : themeManager->current == 0 ? 0xa68e6cu
                                                                : 0x806b54u);
    g.setColour (outlineRgb.withAlpha ((juce::uint8) (dark ? 0x3d : 0x47)));
    g.drawRoundedRectangle (track, 3.0f, 0.7f);
    g.drawLine (track.getCentreX(), track.getY() + 7.0f, track.getCentreX(), track.getBottom() - 7.0f, 0.9f);

    // Since y grows downwards, the proportion is inverted: at a height of 108 the thumb's centre
    // runs from 104 at the minimum to 4 at the maximum.
    const auto thumbCentreY = 4.0f + std::max (height - 8.0f, 0.0f) * (1.0f - proportion);
    // This works out as x = -0.025 and a width of 1.05 times the slider's, so the thumb stays
    // centred.
    const juce::Rectangle<float> thumb (0.25f * width - 0.55f * (0.5f * width), thumbCentreY - 6.0f,
                                        2.1f * (0.5f * width), 12.0f);

    g.setColour ((dark ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8)0x47));
    g.fillRoundedRectangle (thumb.translated (1.0f, 1.0f), 2.0f);

    g.setGradientFill (juce::ColourGradient (
        juce::Colour (dark ? 0xff3a2e25u : 0xfff5eee4u), thumb.getTopLeft(),
        juce::Colour (dark ? 0xff100c09u : 0xffc7b8a5u), thumb.getBottomRight(), false));
    g.fillRoundedRectangle (thumb, 2.0f);

    g.setColour (outlineRgb.withAlpha ((juce::uint8)0xd9));
    g.drawRoundedRectangle (thumb, 2.0f, 0.8f);
}
} // namespace tharn
