/*
 * Draws the lettering and the raised or sunken details of a panel with vector fills, taking its
 * colours mostly from the theme. The shapes share one light from above: sunken parts are dark at
 * the top and lit below, raised ones are lit at the top and cast a shadow downwards. Each shape is
 * built from back to front, so the order of the fills matters. Several of them paint a pixel or
 * two beyond the area or radius they are given, which callers must leave room for. Text is
 * measured and drawn from the same glyph layout, so measured widths and drawn positions agree.
 */
#include "PanelDrawing.h"

#include <cmath>

namespace tharn::artwork
{
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float tracking)
{
    return juce::Font (typeface).withHeight (height).withExtraKerningFactor (tracking);
}

float capitalHeight (const juce::Font& font)
{
    // The arguments 0 and -1 take in the whole line, and false leaves white space out of the box.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, false).getHeight();
}

float letteringWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, false).getWidth();
}

void drawLettering (juce::Graphics& g, const Theme& theme, const juce::String& text, const juce::Font& font,
                    juce::Point<float> anchor, Align align, juce::Colour colour)
{
    // Laid out at the origin first, so that the box's edges are plain offsets which the alignment
    // can subtract from the anchor.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    const auto ink = glyphs.getBoundingBox (0, -1, false);

    // A box from 1 to 61 aligned right on an anchor of 100 gives left = 39, which puts its right
    // edge on 100.
    const auto left = align == Align::left    ? anchor.x - ink.getX()
                      : align == Align::right ? anchor.x - ink.getRight()
                                              : anchor.x - ink.getCentreX();
    // Whole-pixel baselines keep the flat tops and feet of capitals sharp.
    const auto baseline = std::round (anchor.y + capitalHeight (font) * 0.5f);

    juce::Path letters;
    glyphs.createPath (letters);
    // Horizontally the text snaps to half pixels, so 39.3 becomes 39.5: finer than the baseline's
    // whole pixels, to keep the placing close to what was asked.
    letters.applyTransform (juce::AffineTransform::translation (std::round (left * 2.0f) * 0.5f, baseline));

    // The shadow or highlight goes down first. The letters then cover all of it but the sliver
    // that sticks out below them.
    if (theme.isDark())
    {
        g.setColour (juce::Colours::black.withAlpha (0.75f));
        g.fillPath (letters, juce::AffineTransform::translation (0.0f, 1.0f));
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.fillPath (letters, juce::AffineTransform::translation (0.0f, 0.8f));
    }
    g.setColour (colour);
    g.fillPath (letters);
}

void drawRecess (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> area, float corner)
{
    const auto& palette = theme.palette;

    // The rim is a slightly larger rounded rectangle, 1.2 pixels wider on each side, that the
    // recess colour then covers except for its edge. Its gradient from dark to light makes the
    // area read as cut in.
    g.setGradientFill (juce::ColourGradient::vertical (palette.bevelDark, area.getY() - 1.0f,
                                                       palette.bevelLight, area.getBottom() + 1.0f));
    g.fillRoundedRectangle (area.expanded (1.2f), corner + 1.2f);

    g.setColour (palette.recess);
    g.fillRoundedRectangle (area, corner);

    juce::Path shape;
    shape.addRoundedRectangle (area, corner);
    // The shadows below are plain rectangles, so they are clipped to the rounded shape to keep
    // them out of the corners. The saved state takes the clip off again on return.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (shape);
    // The shadow is 6 pixels deep but at most 45 percent of the height, so that it doesn't fill a
    // shallow slot: a height of 10 gives 4.5.
    const auto depth = std::min (6.0f, area.getHeight() * 0.45f);
    const auto shadow = theme.isDark() ? juce::Colours::black.withAlpha (0.7f) : juce::Colour (0x552d1e10);
    g.setGradientFill (
        juce::ColourGradient::vertical (shadow, area.getY(), shadow.withAlpha (0.0f), area.getY() + depth));
    g.fillRect (area);
    // A weaker shadow along the left edge, at half the opacity and 60 percent of the depth, sets
    // the light slightly to the left.
    g.setGradientFill (juce::ColourGradient::horizontal (
        shadow.withMultipliedAlpha (0.5f), area.getX(), shadow.withAlpha (0.0f), area.getX() + depth * 0.6f));
    g.fillRect (area);
}

void drawPlate (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> area, float corner)
{
    const auto& palette = theme.palette;
    const auto dropShadow =
        theme.isDark() ? juce::Colours::black.withAlpha (0.55f) : juce::Colour (0x302d1e10);

    // Shifted by 1.6 and grown by 0.6, the shadow shows 2.2 pixels below the plate and 0.6 at its
    // sides, while its top edge hides under the plate.
    g.setColour (dropShadow);
    g.fillRoundedRectangle (area.translated (0.0f, 1.6f).expanded (0.6f), corner + 0.6f);

    g.setGradientFill (juce::ColourGradient::vertical (palette.plateTop, area.getY(), palette.plateBottom,
                                                       area.getBottom()));
    g.fillRoundedRectangle (area, corner);

    // The highlight fades to nothing towards the bottom. Inset by 0.6 and one pixel wide, it lies
    // just inside the edge, and the outline drawn next lies just outside it, so the two don't
    // overlap.
    g.setGradientFill (juce::ColourGradient::vertical (
        palette.bevelLight, area.getY(), palette.bevelLight.withAlpha (0.0f), area.getBottom()));
    g.drawRoundedRectangle (area.reduced (0.6f), corner, 1.0f);

    g.setColour (theme.isDark() ? juce::Colours::black.withAlpha (0.8f) : palette.inkDim.withAlpha (0.45f));
    g.drawRoundedRectangle (area.expanded (0.5f), corner + 0.5f, 0.9f);
}

void drawSocket (juce::Graphics& g, const Theme& theme, juce::Point<float> centre, float radius)
{
    const auto& palette = theme.palette;
    // The rim is added outside the radius: for a radius of 5 the outer disc is 12.4 wide, and
    // taking 1.2 off each side leaves a recess of exactly 10.
    const auto outer =
        juce::Rectangle<float> (2.0f * radius + 2.4f, 2.0f * radius + 2.4f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient::vertical (palette.bevelDark, outer.getY(), palette.bevelLight,
                                                       outer.getBottom()));
    g.fillEllipse (outer);
    g.setColour (palette.recess);
    g.fillEllipse (outer.reduced (1.2f));
}

void drawScrew (juce::Graphics& g, const Theme& theme, juce::Point<float> centre, float radius,
                float slotAngle)
{
    const bool dark = theme.isDark();
    const auto head = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);

    g.setColour (dark ? juce::Colours::black.withAlpha (0.6f) : juce::Colour (0x402d1e10));
    g.fillEllipse (head.translated (0.0f, 1.2f).expanded (0.6f));

    // A radial gradient whose bright centre sits up and to the left of the head's middle, which
    // makes the head look domed.
    juce::ColourGradient metal (dark ? juce::Colour (0xff6a6058) : juce::Colour (0xffd2b58a),
                                centre.x - radius * 0.5f, centre.y - radius * 0.6f,
                                dark ? juce::Colour (0xff1b1714) : juce::Colour (0xff6e5231),
                                centre.x + radius, centre.y + radius, true);
    g.setGradientFill (metal);
    g.fillEllipse (head);

    // slotAngle is in radians; 0 is a horizontal slot and larger angles turn it clockwise. At 0.78
    // radius the ends stay short of the head's edge.
    const juce::Point<float> along (std::cos (slotAngle) * radius * 0.78f,
                                    std::sin (slotAngle) * radius * 0.78f);
    g.setColour (dark ? juce::Colour (0xff0a0807) : juce::Colour (0xff3b2c1c));
    g.drawLine ({centre - along, centre + along}, radius * 0.36f);
    g.setColour (dark ? juce::Colour (0x30ffffff) : juce::Colour (0x60ffffff));
    // The slot reaches 0.18 radius to either side of its middle, so a line moved down by 0.22
    // catches the light on its lower lip.
    g.drawLine ({centre - along + juce::Point<float> (0.0f, radius * 0.22f),
                 centre + along + juce::Point<float> (0.0f, radius * 0.22f)},
                0.6f);

    g.setColour (dark ? juce::Colours::black.withAlpha (0.7f) : juce::Colour (0x803b2c1c));
    g.drawEllipse (head, 0.7f);
}

void drawGroove (juce::Graphics& g, const Theme& theme, float y, float x1, float x2)
{
    g.setColour (theme.palette.bevelDark);
    // y is the top of the dark line and the groove is two pixels high. A whole number keeps each
    // line on one pixel row; a fraction would blur both.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x1, y, x2, y + 1.0f));
    g.setColour (theme.palette.bevelLight);
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x1, y + 1.0f, x2, y + 2.0f));
}

void drawVerticalGroove (juce::Graphics& g, const Theme& theme, float x, float y1, float y2)
{
    g.setColour (theme.palette.bevelDark);
    // The same rule holds for x, the left side of the dark line.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x, y1, x + 1.0f, y2));
    g.setColour (theme.palette.bevelLight);
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (x + 1.0f, y1, x + 2.0f, y2));
}
} // namespace tharn::artwork
