/*
 * Paints the maker's mark into a fresh transparent image: a round seal plus a two-line wordmark,
 * stacked or side by side depending on the picture's proportions. The entry point picks the layout
 * and hands each part its place; the seal is built from multiples of its radius and the wordmark
 * is scaled to its rectangle, so the mark keeps its proportions at different sizes. Colours and
 * typefaces come from the theme, and both parts mix their accent colour by the same formula so
 * that they match.
 */
#include "LogoPainter.h"

#include "PanelDrawing.h"

#include <cmath>

namespace tharn::artwork
{
namespace
{
void paintSeal (juce::Graphics& g, const Theme& theme, juce::Point<float> centre, float radius)
{
    const auto& palette = theme.palette;
    const auto ink = palette.ink;
    // On the dark theme the accent is moved 35 percent towards the glow colour. paintWordmark
    // repeats this mix, so change both together or the seal's accents and the wordmark's rules
    // drift apart.
    const auto accent =
        theme.isDark() ? palette.accent.interpolatedWith (palette.glow, 0.35f) : palette.accent;

    // The stroke is centred on the circle, so a ring reaches half its thickness to either side of
    // r.
    auto ring = [&] (float r, float thickness, juce::Colour colour)
    {
        juce::Path path;
        path.addEllipse (juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (centre));
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness));
    };
    // The outer ring spans 0.955 ± 0.045, that is 0.91 to 1.0 radius, so its edge ends exactly on
    // the given radius. The inner one spans 0.7875 to 0.8125, which leaves a free band between
    // them for the marks.
    ring (radius * 0.955f, radius * 0.09f, ink);
    ring (radius * 0.8f, radius * 0.025f, accent);

    // Twelve small marks between the rings, like the hours of a dial.
    for (int mark = 0; mark < 12; ++mark)
    {
        // Angle 0 points right and y grows downwards, so the marks run clockwise in steps of 30
        // degrees.
        const auto angle = (float)mark / 12.0f * juce::MathConstants<float>::twoPi;
        const juce::Point<float> direction (std::cos (angle), std::sin (angle));
        g.setColour (ink);
        // A dot 0.05 radius wide centred at 0.877 covers 0.852 to 0.902 radius, clear of both
        // rings.
        g.fillEllipse (juce::Rectangle<float> (radius * 0.05f, radius * 0.05f)
                           .withCentre (centre + direction * radius * 0.877f));
    }

    // The V, cut from two tapering strokes that meet in a point.
    const auto top = centre.y - radius * 0.46f;
    const auto bottom = centre.y + radius * 0.5f;
    const auto spread = radius * 0.46f;
    juce::Path letter;
    // The outline runs clockwise from the left stroke's outer corner. The left stroke is 0.23
    // radius wide at the top and the right one 0.14, giving a thick and a thin stroke; the foot is
    // 0.08 wide.
    letter.startNewSubPath (centre.x - spread - radius * 0.12f, top);
    letter.lineTo (centre.x - spread + radius * 0.11f, top);
    letter.lineTo (centre.x + radius * 0.02f, bottom - radius * 0.26f);
    letter.lineTo (centre.x + spread - radius * 0.07f, top);
    letter.lineTo (centre.x + spread + radius * 0.07f, top);
    letter.lineTo (centre.x + radius * 0.03f, bottom);
    letter.lineTo (centre.x - radius * 0.05f, bottom);
    letter.closeSubPath();
    g.setColour (ink);
    g.fillPath (letter);

    // A small flame-like diamond over the V.
    juce::Path diamond;
    // The diamond's lower tip lies 0.501 radius above the centre, just over the V's top at 0.46,
    // and its upper tip at 0.726 stays inside the inner ring.
    const auto d = radius * 0.09f;
    const auto dy = top - radius * 0.14f;
    diamond.addQuadrilateral (centre.x, dy - d * 1.4f, centre.x + d, dy, centre.x, dy + d * 1.1f,
                              centre.x - d, dy);
    g.setColour (accent);
    g.fillPath (diamond);
}

void paintWordmark (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> area, Align align)
{
    const auto& palette = theme.palette;
    const auto& type = *theme.type;

    // Laid out at a reference size, then scaled to fit the area: the name on top, LABS below it spread to
    // most of the name's width between two accent rules.
    constexpr float reference = 100.0f;
    const auto referenceWidth = letteringWidth (makeFont (type.titleSemibold, reference, 0.16f), "VARNEL");
    const auto referenceCaps = capitalHeight (makeFont (type.titleSemibold, reference, 0.16f));
    const auto referenceHeight = referenceCaps * (1.0f + 0.38f + 0.42f);
    // The smaller ratio wins, so neither side of the reference layout outgrows the area. A width
    // ratio of 0.5 and a height ratio of 0.8 give a scale of 0.5.
    const auto scale = std::min (area.getWidth() / referenceWidth, area.getHeight() / referenceHeight);

    const auto nameFont = makeFont (type.titleSemibold, reference * scale, 0.16f);
    const auto nameWidth = letteringWidth (nameFont, "VARNEL");
    const auto nameCaps = capitalHeight (nameFont);

    auto labsFont = makeFont (type.captionBold, nameFont.getHeight() * 0.42f, 0.0f);
    // Spreads what LABS lacks to half the name's width over its three gaps. Kerning is a fraction
    // of the font height, hence the second division: name 400, LABS 80 and height 40 give (200 −
    // 80) / (3 × 40) = 1.
    const auto tracking =
        (nameWidth * 0.5f - letteringWidth (labsFont, "LABS")) / (3.0f * labsFont.getHeight());
    labsFont = labsFont.withExtraKerningFactor (tracking);
    const auto labsCaps = capitalHeight (labsFont);
    // Measured again because the tracking has changed the width, and the rules are cut to what
    // remains.
    const auto labsWidth = letteringWidth (labsFont, "LABS");

    const auto gap = nameCaps * 0.38f;
    const auto totalHeight = nameCaps + gap + labsCaps;
    // Each y is the middle of its line, as drawLettering takes a vertical centre. With heights 40
    // and 16 and a gap of 16 around a centre of 100, nameY is 84 and labsY 128.
    const auto nameY = area.getCentreY() - totalHeight * 0.5f + nameCaps * 0.5f;
    const auto labsY = nameY + nameCaps * 0.5f + gap + labsCaps * 0.5f;
    const auto left = align == Align::centre ? area.getCentreX() - nameWidth * 0.5f : area.getX();

    drawLettering (g, theme, "VARNEL", nameFont, {left, nameY}, Align::left, palette.ink);
    drawLettering (g, theme, "LABS", labsFont, {left + nameWidth * 0.5f, labsY}, Align::centre, palette.ink);

    const auto accent =
        theme.isDark() ? palette.accent.interpolatedWith (palette.glow, 0.35f) : palette.accent;
    // Each rule takes half the width left beside LABS, less 0.7 of its height as air: (400 − 200)
    // / 2 − 0.7 × 20 = 86.
    const auto ruleLength = (nameWidth - labsWidth) * 0.5f - labsCaps * 0.7f;
    const auto ruleThickness = labsCaps * 0.14f;
    g.setColour (accent);
    g.fillRect (juce::Rectangle<float> (left, labsY - ruleThickness * 0.5f, ruleLength, ruleThickness));
    g.fillRect (juce::Rectangle<float> (left + nameWidth - ruleLength, labsY - ruleThickness * 0.5f,
                                        ruleLength, ruleThickness));
}
} // namespace

juce::Image paintLogo (const Theme& theme, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    const auto bounds = image.getBounds().toFloat();

    // A 200 by 150 picture is stacked, a 200 by 100 one is laid out side by side.
    if ((float)height > (float)width * 0.7f)
    {
        // Seal in the upper 60 %, wordmark in the band below it.
        const auto radius = bounds.getHeight() * 0.28f;
        paintSeal (g, theme, {bounds.getCentreX(), bounds.getY() + bounds.getHeight() * 0.04f + radius},
                   radius);
        const auto wordmark = juce::Rectangle<float>::leftTopRightBottom (
            bounds.getX() + bounds.getWidth() * 0.14f, bounds.getY() + bounds.getHeight() * 0.67f,
            bounds.getRight() - bounds.getWidth() * 0.14f, bounds.getBottom() - bounds.getHeight() * 0.05f);
        paintWordmark (g, theme, wordmark, Align::centre);
    }
    else
    {
        // The seal keeps a margin of 0.1 radius on the left and ends at 2.1 radii, so starting the
        // wordmark at 2.45 leaves a gap of 0.35 radius.
        const auto radius = bounds.getHeight() * 0.44f;
        paintSeal (g, theme, {bounds.getX() + radius * 1.1f, bounds.getCentreY()}, radius);
        const auto left = bounds.getX() + radius * 2.45f;
        const auto wordmark = juce::Rectangle<float>::leftTopRightBottom (
            left, bounds.getY() + bounds.getHeight() * 0.2f, bounds.getRight() - bounds.getWidth() * 0.03f,
            bounds.getBottom() - bounds.getHeight() * 0.2f);
        paintWordmark (g, theme, wordmark, Align::left);
    }
    return image;
}
} // namespace tharn::artwork
