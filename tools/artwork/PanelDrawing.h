#pragma once

#include "ArtworkStyle.h"

namespace tharn::artwork
{
enum class Align
{
    left,
    centre,
    right
};

/** A face of the family at a height, with extra letter spacing as a fraction of the height. */
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float tracking = 0.0f);

/** Height of the font's capitals, used to centre upper-case lettering on a line. */
float capitalHeight (const juce::Font& font);

/** Width of the lettering's ink, without the spacing after the last letter. */
float letteringWidth (const juce::Font& font, const juce::String& text);

/** Lettering whose capitals are centred vertically on anchor.y and aligned horizontally on anchor.x.
    Dark theme letters get a soft shadow below, light theme letters a pressed-in highlight. */
void drawLettering (juce::Graphics& g, const Theme& theme, const juce::String& text, const juce::Font& font,
                    juce::Point<float> anchor, Align align, juce::Colour colour);

/** A sunken window: shaded upper rim, lit lower lip, shadow inside along the top. */
void drawRecess (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> area, float corner);

/** A raised plate with a drop shadow and a bevelled edge. */
void drawPlate (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> area, float corner);

/** A round sunken socket for an indicator light. */
void drawSocket (juce::Graphics& g, const Theme& theme, juce::Point<float> centre, float radius);

/** A slotted screw head. */
void drawScrew (juce::Graphics& g, const Theme& theme, juce::Point<float> centre, float radius,
                float slotAngle);

/** A horizontal groove across the panel: a shaded line with a lit line below it. */
void drawGroove (juce::Graphics& g, const Theme& theme, float y, float x1, float x2);

/** A vertical groove: a shaded line with a lit line to its right. */
void drawVerticalGroove (juce::Graphics& g, const Theme& theme, float x, float y1, float y2);
} // namespace tharn::artwork
