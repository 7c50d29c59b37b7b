/*
 * Shows two channel levels as bars of stacked segments. setLevel stores a channel's values and
 * asks for a repaint of that bar alone; paint later draws from what was stored. Both go through
 * litSegmentCount and barBounds, so the decision to repaint agrees with what is drawn and where.
 */
#include "ui/BitmapMeter.h"

namespace tharn
{
namespace
{
constexpr juce::uint8 segmentAlpha = 0xd1;
constexpr float segmentGap = 1.25f;
} // namespace

BitmapMeter::~BitmapMeter() = default;

int BitmapMeter::litSegmentCount (float levelDb) noexcept
{
    // -6 dB gives 54 / 72 of 24 segments, so 18; levels beyond either end are clamped to 0 or 24.
    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, (levelDb + 60.0f) / 72.0f) * (float)numSegments);
}

void BitmapMeter::setLevel (size_t channel, float newLevelDb, bool newClip)
{
    // The comparison needs the old values, so it comes before they are overwritten. The channel
    // indexes two-element arrays and must be 0 or 1.
    const bool looksDifferent =
        litSegmentCount (newLevelDb) != litSegmentCount (levelDb[channel]) || newClip != clip[channel];
    levelDb[channel] = newLevelDb;
    clip[channel] = newClip;
    // A pixel more around the bar for its antialiased edges.
    if (looksDifferent)
        repaint (barBounds (channel).getSmallestIntegerContainer().expanded (1));
}

juce::Rectangle<float> BitmapMeter::barBounds (size_t channel) const noexcept
{
    const auto innerWidth = std::max ((float)getWidth() - 2.0f, 0.0f);
    const auto innerHeight = std::max ((float)getHeight() - 2.0f, 0.0f);
    // A width of 20 gives two bars of 8, at x 1 and 11, with a gap of 2 between them.
    const auto barWidth = (innerWidth - 2.0f) * 0.5f;
    return {channel == 0 ? 1.0f : barWidth + 3.0f, 1.0f, barWidth, innerHeight};
}

void BitmapMeter::paint (juce::Graphics& g)
{
    for (size_t channel = 0; channel < 2; ++channel)
        paintBar (g, barBounds (channel), levelDb[channel], clip[channel]);
}

void BitmapMeter::paintBar (juce::Graphics& g, juce::Rectangle<float> bar, float barLevelDb,
                            bool barClip) const
{
    const bool dark = usesDarkLook (themeManager);
    const juce::Colour accent (themeManager == nullptr ? 0xffff0000u : dark ? 0xffff5a32u : 0xff7d2d22u);
    const juce::Colour towardsTop (dark ? 0xffffff00u : 0xff3b160fu);

    g.setColour (juce::Colour (dark ? 0xf5070403u : 0xf5e7ded0u));
    g.fillRoundedRectangle (bar, 1.4f);

    // The segments and their gaps fill the bar exactly.
    const auto lit = litSegmentCount (barLevelDb);
    // A bar 98 high loses 23 gaps, 28.75 in all, and leaves about 2.9 for each segment. When the
    // gaps use up the whole height, no segments are drawn.
    const auto segmentHeight = (bar.getHeight() - segmentGap * (numSegments - 1)) / (float)numSegments;

    if (segmentHeight > 0.0f)
    {
        for (int position = 0; position < numSegments; ++position)
        {
            const int level = numSegments - 1 - position; // the bar grows from the bottom
            if (level >= lit)
                continue;

            // Clipping reddens the top two segments only if they are lit; the cap below is drawn
            // whatever the level.
            const auto colour = barClip && position < 2
                                    ? juce::Colours::red
                                    : accent.interpolatedWith (towardsTop, (float)level / 23.0f * 0.24f);
            g.setColour (colour.withAlpha (segmentAlpha));
            g.fillRoundedRectangle ({bar.getX(), bar.getY() + (float)position * (segmentHeight + segmentGap),
                                     bar.getWidth(), segmentHeight},
                                    1.2f);
        }
    }

    if (barClip)
    {
        g.setColour (juce::Colours::red.withAlpha ((juce::uint8)0xd9));
        g.fillRoundedRectangle ({bar.getX(), bar.getY(), bar.getWidth(), 4.0f}, 1.5f);
    }
}
} // namespace tharn
