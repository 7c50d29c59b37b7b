/*
 * Paints the fixed window picture of a theme: panel material, bands, header, footer, level
 * columns, mode panel, wave frame and finally the knobs. paintBackground owns the image and one
 * Graphics over it, and calls the painters from the bottom layer up, since later ones draw over
 * earlier ones. Positions come from the theme's geometry and most colours from its palette, with
 * separate constants for dark and light, and the helpers keep no state between calls. The mode
 * names take their rows from ModeSelector, and a knob's well and lettering share wellRadius, which
 * keeps separately painted parts lined up.
 */
#include "BackgroundPainter.h"

#include "PanelDrawing.h"
#include "Surface.h"
#include "ui/ModeSelector.h"

#include <array>
#include <cmath>

namespace tharn::artwork
{
namespace
{
// The knob's sweep, as the editor's pointer draws it: 270 degrees, minimum at the lower left.
juce::Point<float> sweepDirection (float proportion)
{
    // The factor is three quarters of a turn in radians and the offset five eighths. With y
    // growing downwards, proportion 0 gives about (-0.71, 0.71) at the lower left, 0.5 points
    // straight up and 1 gives (0.71, 0.71) at the lower right.
    const auto angle = proportion * 4.712389f - 3.9269908f;
    return {std::cos (angle), std::sin (angle)};
}

// Half the knob's crop plus a margin, so the well shows as a ring around the picture of the knob.
// A plain knob with a crop of 60 gets 30 + 4.5 = 34.5, while one of exactly 64 already takes the
// wider margin and gets 38. Ticks and lettering are measured from this radius too, so a change
// here moves them as well.
float wellRadius (const Theme& theme, const KnobPlacement& knob)
{
    if (knob.macro)
        return knob.crop * 0.5f + (theme.isDark() ? 9.0f : 8.0f);
    return knob.crop * 0.5f + (knob.crop < 64.0f ? 4.5f : 6.0f);
}

// Formats a gain for the fader scale with an explicit sign: 12 becomes "+12", zero stays bare, and
// a negative value gets the typographic minus sign (U+2212) in front of its magnitude. The sign is
// spelled as UTF-8 bytes, so it has to go through fromUTF8 rather than the plain String
// constructor, which expects ASCII.
juce::String minus (int value)
{
    if (value > 0)
        return "+" + juce::String (value);
    if (value < 0)
        return juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (-value);
    return "0";
}

//==============================================================================
void paintKnobScale (juce::Graphics& g, const Theme& theme, const KnobPlacement& knob, float radius)
{
    const auto& palette = theme.palette;
    // Both counts are a multiple of five plus one, so a long tick falls on each end of the sweep
    // and on its middle. The macro's 21 ticks stand 13.5 degrees apart with five long ones, the
    // other knobs' 11 stand 27 degrees apart with three.
    const int ticks = knob.macro ? 21 : 11;
    const auto majorEvery = 5;

    for (int i = 0; i < ticks; ++i)
    {
        const bool major = i % majorEvery == 0;
        // Dividing by ticks - 1 puts the last tick at exactly 1.0, the end of the sweep; dividing
        // by ticks would leave the scale one step short.
        const auto direction = sweepDirection ((float)i / (float)(ticks - 1));
        // All ticks start 3 pixels outside the well, clear of its 1.8 pixel bevel, and differ in
        // how far out they reach. The 8.5 of the long ones is what the lettering above has to
        // clear.
        const auto inner = radius + 3.0f;
        const auto outer = radius + (major ? 8.5f : 6.0f);
        g.setColour (major ? palette.ink.withAlpha (0.9f) : palette.inkDim.withAlpha (0.85f));
        g.drawLine ({knob.centre + direction * inner, knob.centre + direction * outer}, major ? 1.7f : 1.1f);
    }

    // No arc along the scale: a painted arc cannot follow the knob, and a full one would read as the
    // macro at its maximum whatever its value. The lava ring shows the amount while visuals are on.
}

// Layers the dish from the back: halo, scale, bevel ring, floor, shadow. Each fill covers the
// middle of the one before, so the order decides what stays visible; a halo painted after the
// scale would tint the ticks.
void paintKnobWell (juce::Graphics& g, const Theme& theme, const KnobPlacement& knob)
{
    const auto& palette = theme.palette;
    const auto radius = wellRadius (theme, knob);
    const auto well = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (knob.centre);

    if (knob.macro && theme.isDark())
    {
        // A radial gradient that reaches zero alpha at 1.7 radii. The ellipse below, the well
        // grown by 0.7 radius, ends at the same distance, so the glow runs out without a visible
        // rim.
        juce::ColourGradient halo (palette.glow.withAlpha (0.16f), knob.centre.x, knob.centre.y,
                                   palette.glow.withAlpha (0.0f), knob.centre.x + radius * 1.7f,
                                   knob.centre.y, true);
        // This stop lies at 0.55 * 1.7 = 0.935 radii, just inside the well's edge, so the part of
        // the halo that shows around the well fades from the accent colour.
        halo.addColour (0.55, palette.accent.withAlpha (0.12f));
        g.setGradientFill (halo);
        g.fillEllipse (well.expanded (radius * 0.7f));
    }

    paintKnobScale (g, theme, knob, radius);

    // Dark above and light below makes the edge read as sunk into the panel. The floor painted
    // next leaves a ring 1.8 pixels wide of this fill.
    g.setGradientFill (juce::ColourGradient::vertical (palette.bevelDark, well.getY() - 2.0f,
                                                       palette.bevelLight, well.getBottom() + 2.0f));
    g.fillEllipse (well.expanded (1.8f));

    // A flat floor, a shade lighter towards the bottom where the light reaches into the dish.
    g.setGradientFill (juce::ColourGradient::vertical (
        palette.recess, well.getY(), palette.recess.brighter (theme.isDark() ? 0.3f : 0.03f),
        well.getBottom()));
    g.fillEllipse (well);

    // The upper rim's shadow is gone 0.55 radius below the top. A gradient keeps its last colour
    // beyond its end, so filling the whole well darkens the upper part alone.
    const auto shadow = theme.isDark() ? juce::Colours::black.withAlpha (0.75f) : juce::Colour (0x602d1e10);
    g.setGradientFill (juce::ColourGradient::vertical (shadow, well.getY(), shadow.withAlpha (0.0f),
                                                       well.getY() + radius * 0.55f));
    g.fillEllipse (well);
}

// Stacks the title and subtitle upwards from the top of the scale and recesses the area for the
// value label. It works out the well radius again instead of being handed it, which relies on
// paintKnobWell using the same function.
void paintKnobLettering (juce::Graphics& g, const Theme& theme, const KnobPlacement& knob)
{
    const auto& palette = theme.palette;
    const auto& type = *theme.type;
    const auto radius = wellRadius (theme, knob);

    const auto titleFont = makeFont (type.titleSemibold, knob.macro ? theme.macroTitleSize : theme.titleSize,
                                     knob.macro ? 0.2f : 0.12f);
    const auto subtitleFont =
        makeFont (type.captionBold, knob.macro ? theme.subtitleSize * 1.12f : theme.subtitleSize, 0.2f);
    const auto titleCaps = capitalHeight (titleFont);
    const auto subtitleCaps = capitalHeight (subtitleFont);

    // Each y is the middle of a line of capitals, hence the halves. For a macro centred at y 200
    // with a radius of 60, the scale clearance ends at 124; subtitle capitals 8 high are centred
    // at 124 - 5 - 4 = 115, and title capitals 14 high at 115 - 4 - 7 - 7 = 97. The clearance of 9
    // for plain knobs is just more than the 8.5 their long ticks reach.
    const auto scaleTop = knob.centre.y - radius - (knob.macro ? 16.0f : 9.0f);
    const auto subtitleY = scaleTop - 5.0f - subtitleCaps * 0.5f;
    const auto titleY = subtitleY - subtitleCaps * 0.5f - (knob.macro ? 7.0f : 5.0f) - titleCaps * 0.5f;

    drawLettering (g, theme, knob.title, titleFont, {knob.centre.x, titleY}, Align::centre, palette.ink);
    drawLettering (g, theme, knob.subtitle, subtitleFont, {knob.centre.x, subtitleY}, Align::centre,
                   knob.macro
                       ? palette.accent.interpolatedWith (palette.inkDim, theme.isDark() ? 0.35f : 0.0f)
                       : palette.inkDim);

    drawRecess (g, theme, theme.valueLabelArea (knob).reduced (1.0f, 1.5f), 3.0f);
}

//==============================================================================
void paintSaveIcon (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    // A floppy disk: outline with a clipped corner, a shutter and a label.
    const auto stroke = box.getWidth() * 0.085f;
    // A stroke is centred on its path, so pulling the path in by half a stroke keeps the outline
    // within the box. A box 20 wide gives a stroke of 1.7 and an outline 18.3 wide.
    const auto b = box.reduced (stroke * 0.5f);
    const auto cut = b.getWidth() * 0.22f;
    juce::Path outline;
    outline.startNewSubPath (b.getX(), b.getY());
    outline.lineTo (b.getRight() - cut, b.getY());
    outline.lineTo (b.getRight(), b.getY() + cut);
    outline.lineTo (b.getRight(), b.getBottom());
    outline.lineTo (b.getX(), b.getBottom());
    outline.closeSubPath();
    g.setColour (colour);
    g.strokePath (outline, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered));

    // The right edge is measured back from the clipped corner, not from the box, so the shutter
    // keeps clear of the cut: it runs from 24% to 70% of the outline's width.
    const auto shutter = juce::Rectangle<float>::leftTopRightBottom (
        b.getX() + b.getWidth() * 0.24f, b.getY(), b.getRight() - cut - b.getWidth() * 0.08f,
        b.getY() + b.getHeight() * 0.3f);
    g.fillRect (shutter);
    const auto label = juce::Rectangle<float>::leftTopRightBottom (
        b.getX() + b.getWidth() * 0.18f, b.getY() + b.getHeight() * 0.52f,
        b.getRight() - b.getWidth() * 0.18f, b.getBottom() - stroke * 0.4f);
    g.drawRect (label, stroke * 0.8f);
}

void paintDeleteIcon (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    // A waste bin: lid with handle, a tapered body with three ribs.
    const auto stroke = box.getWidth() * 0.085f;
    g.setColour (colour);
    const auto lidY = box.getY() + box.getHeight() * 0.2f;
    g.drawLine (box.getX(), lidY, box.getRight(), lidY, stroke);
    // The handle's lower edge lies on the lid line, so the two join into one shape.
    const auto handle = juce::Rectangle<float>::leftTopRightBottom (
        box.getCentreX() - box.getWidth() * 0.16f, box.getY() + stroke * 0.5f,
        box.getCentreX() + box.getWidth() * 0.16f, lidY);
    g.drawRect (handle, stroke * 0.8f);

    // The body starts 1.4 strokes below the middle of the lid. Half a stroke of that belongs to
    // the lid itself, which leaves a visible gap of 0.9 stroke.
    const auto top = lidY + stroke * 1.4f;
    const auto bottom = box.getBottom() - stroke * 0.5f;
    const auto inset = box.getWidth() * 0.12f;
    // This path is left open on purpose of shape: closing it would draw a second line right under
    // the lid. The bottom corners use 1.6 times the inset of the top ones, which gives the taper.
    juce::Path body;
    body.startNewSubPath (box.getX() + inset, top);
    body.lineTo (box.getX() + inset * 1.6f, bottom);
    body.lineTo (box.getRight() - inset * 1.6f, bottom);
    body.lineTo (box.getRight() - inset, top);
    g.strokePath (body, juce::PathStrokeType (stroke, juce::PathStrokeType::mitered));
    for (float rib : {0.36f, 0.5f, 0.64f})
    {
        const auto x = box.getX() + box.getWidth() * rib;
        g.drawLine (x, top + stroke * 1.5f, x, bottom - stroke * 1.5f, stroke * 0.8f);
    }
}

void paintGearIcon (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour colour)
{
    constexpr int teeth = 8;
    juce::Path gear;
    const auto rootRadius = radius * 0.74f;
    // Four points make one tooth: 0 and 3 lie on the root circle, 1 and 2 on the outer one. That
    // gives a rising flank, a flat tip, a falling flank and a flat root, each spanning 360 / 32 =
    // 11.25 degrees.
    for (int i = 0; i < teeth * 4; ++i)
    {
        const auto angle = (float)i / (float)(teeth * 4) * juce::MathConstants<float>::twoPi;
        const auto r = (i % 4 == 1 || i % 4 == 2) ? radius : rootRadius;
        const juce::Point<float> point (centre.x + r * std::cos (angle), centre.y + r * std::sin (angle));
        if (i == 0)
            gear.startNewSubPath (point);
        else
            gear.lineTo (point);
    }
    gear.closeSubPath();
    gear.addEllipse (juce::Rectangle<float> (radius * 0.8f, radius * 0.8f).withCentre (centre));
    // With the even-odd rule the ellipse inside the gear becomes a hole. Under the non-zero rule
    // it would be filled whenever both outlines wind the same way.
    gear.setUsingNonZeroWinding (false);
    g.setColour (colour);
    g.fillPath (gear);
}

void paintResizeIcon (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
{
    const auto stroke = box.getWidth() * 0.1f;
    g.setColour (colour);
    g.drawRect (box.reduced (box.getWidth() * 0.3f), stroke * 0.8f);
    const auto head = box.getWidth() * 0.28f;
    // The first entry spells out std::pair so that the list's element type can be deduced; the
    // second can then use bare braces. The inward vector points from its corner to the middle, so
    // one loop body draws both arrows.
    for (const auto& [corner, inward] : {std::pair{box.getTopLeft(), juce::Point<float> (1.0f, 1.0f)},
                                         {box.getBottomRight(), {-1.0f, -1.0f}}})
    {
        g.drawLine ({corner, corner + inward * head * 1.2f}, stroke);
        g.drawLine ({corner, corner + juce::Point<float> (inward.x * head, 0.0f)}, stroke);
        g.drawLine ({corner, corner + juce::Point<float> (0.0f, inward.y * head)}, stroke);
    }
}

// A diamond at the inner end with a line fading away from it. The direction is 1 for a line to the
// right and -1 for one to the left, and it scales the length, so other values would stretch the
// line.
void paintOrnament (juce::Graphics& g, const Theme& theme, juce::Point<float> inner, float length,
                    float direction)
{
    const auto colour = theme.palette.accent.withAlpha (theme.isDark() ? 0.85f : 0.9f);
    const auto end = inner + juce::Point<float> (direction * length, 0.0f);
    g.setGradientFill (
        juce::ColourGradient (colour, inner.x, inner.y, colour.withAlpha (0.0f), end.x, end.y, false));
    // With direction -1 the far end lies left of the inner one, so the two are sorted to keep the
    // rectangle's width positive.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (std::min (inner.x, end.x), inner.y - 0.6f,
                                                            std::max (inner.x, end.x), inner.y + 0.6f));
    juce::Path diamond;
    const auto size = 3.2f;
    diamond.addQuadrilateral (inner.x, inner.y - size, inner.x + size, inner.y, inner.x, inner.y + size,
                              inner.x - size, inner.y);
    g.setColour (colour);
    g.fillPath (diamond);
}

//==============================================================================
void paintBands (juce::Image& image, juce::Graphics& g, const Theme& theme)
{
    const auto& geometry = theme.geometry;
    const auto header = geometry.panel ("header");
    const auto footer = geometry.panel ("footer");
    // The material is written into the image itself and the rest goes through g. It has to come
    // first, because the grooves and accent lines lie on top of it.
    paintBandMaterial (image, header.toNearestInt(), theme, 211u);
    paintBandMaterial (image, footer.toNearestInt(), theme, 223u);

    const auto width = (float)geometry.width;
    drawGroove (g, theme, header.getBottom() - 1.0f, 0.0f, width);
    g.setColour (theme.palette.accent.withAlpha (theme.isDark() ? 0.5f : 0.55f));
    // The accent lines mirror each other: this one covers 4 to 3 pixels above the header's lower
    // edge, the footer's covers 3 to 4 pixels below its upper edge.
    g.fillRect (juce::Rectangle<float> (0.0f, header.getBottom() - 4.0f, width, 1.0f));

    drawGroove (g, theme, footer.getY() - 1.0f, 0.0f, width);
    g.setColour (theme.palette.accent.withAlpha (theme.isDark() ? 0.5f : 0.55f));
    g.fillRect (juce::Rectangle<float> (0.0f, footer.getY() + 3.0f, width, 1.0f));

    // The meter columns are set a step below the main face.
    const auto input = geometry.panel ("input_meter");
    const auto output = geometry.panel ("output_meter");
    for (const auto& column : {input, output})
    {
        // A 16% tint, so the panel material stays visible through it. The top pixel row of each
        // column is left out, and the vertical grooves below start one pixel down as well.
        g.setColour ((theme.isDark() ? juce::Colours::black : juce::Colour (0xff6e5231)).withAlpha (0.16f));
        g.fillRect (column.withTrimmedTop (1.0f));
    }
    drawVerticalGroove (g, theme, input.getRight() - 1.0f, input.getY() + 1.0f, input.getBottom());
    drawVerticalGroove (g, theme, output.getX() - 1.0f, output.getY() + 1.0f, output.getBottom());
}

// Two screws hold the header; the footer is too busy at its ends for more.
void paintScrews (juce::Graphics& g, const Theme& theme)
{
    const auto& geometry = theme.geometry;
    const auto header = geometry.panel ("header");
    const auto inset = theme.isDark() ? 12.0f : 14.0f;
    const auto radius = theme.isDark() ? 4.6f : 5.2f;
    drawScrew (g, theme, {inset, header.getCentreY()}, radius, 0.6f);
    drawScrew (g, theme, {(float)geometry.width - inset, header.getCentreY()}, radius, 2.1f);
}

// Letters the product name and fits out the header's slots and button plates. It centres the name
// on the knob at index 3, so the geometry must hold at least four knobs with the master in that
// place. Plates go down before the icons, captions and recesses that sit on them.
void paintHeader (juce::Graphics& g, const Theme& theme)
{
    const auto& geometry = theme.geometry;
    const auto& palette = theme.palette;
    const auto& type = *theme.type;
    const auto header = geometry.panel ("header");
    const bool dark = theme.isDark();

    // Product name over the master knob, with the tagline between two ornaments.
    const auto centreX = geometry.knobs[3].centre.x;
    const auto nameFont = makeFont (type.titleSemibold, theme.productNameSize, 0.2f);
    const auto nameY = header.getY() + header.getHeight() * (dark ? 0.40f : 0.39f);
    drawLettering (g, theme, "THE THARN DEVICE", nameFont, {centreX, nameY}, Align::centre, palette.ink);

    const auto taglineFont = makeFont (type.titleItalic, theme.taglineSize, 0.06f);
    const auto taglineY = header.getY() + header.getHeight() * 0.74f;
    const juce::String tagline ("a machine for haunted memory");
    drawLettering (g, theme, tagline, taglineFont, {centreX, taglineY}, Align::centre, palette.inkDim);
    // Measured with the font the tagline is drawn in, so the ornaments stay 14 pixels from its
    // ends when the text or its size changes. The diamonds reach 3.2 pixels back towards the text.
    const auto halfTagline = letteringWidth (taglineFont, tagline) * 0.5f;
    const auto ornamentY = taglineY + 0.5f;
    paintOrnament (g, theme, {centreX - halfTagline - 14.0f, ornamentY}, dark ? 70.0f : 90.0f, -1.0f);
    paintOrnament (g, theme, {centreX + halfTagline + 14.0f, ornamentY}, dark ? 70.0f : 90.0f, 1.0f);

    const auto captionFont = makeFont (type.captionBold, theme.captionSize, 0.16f);
    const auto smallFont = makeFont (type.captionBold, theme.smallCaptionSize, 0.16f);

    // Preset bar slot with its caption above.
    const auto presetBar = geometry.component ("preset_bar");
    // The caption sits halfway between the window's top edge and the bar, one pixel lower: a bar
    // at y 30 puts it at 16.
    drawLettering (g, theme, "PRESET", smallFont, {presetBar.getX() + 3.0f, presetBar.getY() * 0.5f + 1.0f},
                   Align::left, palette.inkDim);
    drawRecess (g, theme, presetBar.expanded (2.0f), 4.0f);

    // Save and delete, right of the preset bar.
    for (const auto& [area, caption, isSave] : {std::tuple{geometry.saveArea, juce::String ("SAVE"), true},
                                                {geometry.deleteArea, juce::String ("DELETE"), false}})
    {
        const auto plate = area.reduced (1.0f);
        drawPlate (g, theme, plate, 3.0f);
        // Rounded to whole pixels, so a plate 34 wide gets an icon 19 wide instead of 19.04.
        const auto iconSide = std::round (plate.getWidth() * 0.56f);
        const auto iconBox = juce::Rectangle<float> (iconSide, iconSide).withCentre (plate.getCentre());
        if (isSave)
            paintSaveIcon (g, iconBox, palette.ink.withAlpha (0.9f));
        else
            paintDeleteIcon (g, iconBox, palette.ink.withAlpha (0.9f));
        // Below the plate, in the full caption size, so that it stays readable in the smallest window.
        const auto iconCaptionFont = makeFont (type.captionBold, theme.captionSize, 0.04f);
        // The y is the middle of the caption, so half the font size is added to the 3 pixel gap:
        // at size 12 the text is centred 9 pixels below the plate.
        drawLettering (g, theme, caption, iconCaptionFont,
                       {plate.getCentreX(), plate.getBottom() + 3.0f + 0.5f * theme.captionSize},
                       Align::centre, palette.inkDim);
    }

    // A / B with the socket of its slot-B light.
    const auto ab = geometry.component ("ab");
    const auto slotB = geometry.slotBDot;
    // The plate spans the button and the light together, and the text is centred in what is left
    // of the light: a button starting at 100 with its light at 150 puts it at 125.
    drawPlate (g, theme, ab.getUnion (slotB.expanded (3.0f)).reduced (0.5f), 3.0f);
    drawLettering (g, theme, "A / B", makeFont (type.captionBold, theme.captionSize * 1.1f, 0.12f),
                   {(ab.getX() + slotB.getX()) * 0.5f, ab.getCentreY()}, Align::centre, palette.ink);
    // The socket is 0.8 pixel larger in radius than the light's area, which leaves a rim around
    // the light.
    drawSocket (g, theme, slotB.getCentre(), slotB.getWidth() * 0.5f + 0.8f);

    // UI size: the editor draws the value box; the caption sits beside it, or below it where it leaves no
    // room.
    const auto uiSize = geometry.component ("ui_size");
    drawPlate (g, theme, uiSize.reduced (0.5f), 3.0f);
    const auto valueBox = geometry.uiSizeValue;
    const auto roomBeside = valueBox.getX() - uiSize.getX();
    // The caption needs its own width plus 5 pixels on either side. A caption 44 wide fits into 60
    // pixels, but not into 50; then an icon half as wide as the room takes its place and the text
    // moves below in the small font.
    if (letteringWidth (captionFont, "UI SIZE") + 10.0f < roomBeside)
    {
        drawLettering (g, theme, "UI SIZE", captionFont,
                       {uiSize.getX() + roomBeside * 0.5f, uiSize.getCentreY()}, Align::centre, palette.ink);
    }
    else
    {
        paintResizeIcon (g,
                         juce::Rectangle<float> (roomBeside * 0.5f, roomBeside * 0.5f)
                             .withCentre ({uiSize.getX() + roomBeside * 0.5f, uiSize.getCentreY()}),
                         palette.ink.withAlpha (0.85f));
        drawLettering (g, theme, "UI SIZE", smallFont, {uiSize.getCentreX(), uiSize.getBottom() + 11.0f},
                       Align::centre, palette.inkDim);
    }
    drawRecess (g, theme, valueBox.reduced (0.5f), 2.0f);

    // Settings: a gear on a plate.
    const auto settings = geometry.component ("settings");
    drawPlate (g, theme, settings.reduced (0.5f), 3.0f);
    paintGearIcon (g, settings.getCentre(), std::min (settings.getWidth(), settings.getHeight()) * 0.31f,
                   palette.ink.withAlpha (0.9f));
}

// Paints the oversample and bypass controls. Their captions are placed differently: OVERSAMPLE
// ends 7 pixels left of its plate, while BYPASS sits on the plate, centred between the button's
// left edge and the light.
void paintFooter (juce::Graphics& g, const Theme& theme)
{
    const auto& geometry = theme.geometry;
    const auto& palette = theme.palette;
    const auto captionFont = makeFont (theme.type->captionBold, theme.captionSize, 0.16f);

    const auto oversample = geometry.component ("oversample");
    drawPlate (g, theme, oversample.reduced (0.5f), 3.0f);
    drawRecess (g, theme, geometry.oversampleValue.reduced (0.5f), 2.0f);
    drawLettering (g, theme, "OVERSAMPLE", captionFont,
                   {oversample.getX() - 7.0f, geometry.oversampleValue.getCentreY()}, Align::right,
                   palette.ink);

    const auto bypass = geometry.component ("bypass");
    const auto dot = geometry.bypassDot;
    drawPlate (g, theme, bypass.getUnion (dot.expanded (3.0f)).reduced (0.5f), 3.0f);
    drawLettering (g, theme, "BYPASS", captionFont,
                   {(bypass.getX() + dot.getX()) * 0.5f, bypass.getCentreY()}, Align::centre, palette.ink);
    drawSocket (g, theme, dot.getCentre(), dot.getWidth() * 0.5f + 0.8f);
}

/** Where the mode selector's six lights sit, in theme pixels. The selector places its rows as fractions of
    its own size, so the same rows land on the names at every window size. */
std::array<float, 6> modeLightRows (juce::Rectangle<float> selector)
{
    // Passing the selector's area in theme pixels makes lightCentre answer in theme pixels too.
    // The rows are indexed like modeNames(), which therefore needs at least as many entries as
    // this array.
    std::array<float, 6> rows{};
    for (size_t row = 0; row < rows.size(); ++row)
        rows[row] = ModeSelector::lightCentre ((int)row, selector).y;
    return rows;
}

/** Left edge of the mode names in theme pixels: right of the lights' wells with a gap of half a well. */
float modeNameLeft (juce::Rectangle<float> selector)
{
    // A whole diameter from the light's centre is half a well to its edge and half a well of gap:
    // a light at x 20 in a well 12 wide ends at 26, and the name starts at 32.
    return ModeSelector::lightCentre (0, selector).x + ModeSelector::wellDiameter (selector);
}

void paintModePanel (juce::Graphics& g, const Theme& theme)
{
    const auto& palette = theme.palette;
    const auto area = theme.geometry.component ("mode_panel");
    const bool dark = theme.isDark();
    const auto rows = modeLightRows (area);

    // In the dark theme the frame fills the component; in the light one it ends 30 pixels below
    // the last light, whatever height remains.
    const auto frame = juce::Rectangle<float>::leftTopRightBottom (
        area.getX() + 2.0f, area.getY() + 2.0f, area.getRight() - 2.0f,
        dark ? area.getBottom() - 3.0f : rows.back() + 30.0f);
    drawRecess (g, theme, frame, 5.0f);
    g.setColour (
        palette.recess.interpolatedWith (palette.surfaceHigh, dark ? 0.08f : 0.45f).withAlpha (0.85f));
    // Drawn one pixel inside the frame, so the edge of the recess stays visible around the tint.
    g.fillRoundedRectangle (frame.reduced (1.0f), 4.0f);

    const auto titleFont = makeFont (theme.type->titleSemibold, theme.titleSize * 0.92f, 0.3f);
    const auto titleY = area.getY() + 15.0f;
    drawLettering (g, theme, "MODE", titleFont, {area.getCentreX(), titleY}, Align::centre, palette.ink);
    const auto ruleHalf = letteringWidth (titleFont, "MODE") * 0.5f + 10.0f;
    // Each rule starts 10 pixels from the title and stops 8 short of the frame. With a frame 160
    // wide and a title of 40, ruleHalf is 30 and the length 80 - 30 - 8 = 42.
    const auto ruleLength = frame.getWidth() * 0.5f - ruleHalf - 8.0f;
    paintOrnament (g, theme, {area.getCentreX() - ruleHalf, titleY}, ruleLength, -1.0f);
    paintOrnament (g, theme, {area.getCentreX() + ruleHalf, titleY}, ruleLength, 1.0f);

    const auto nameFont = makeFont (theme.type->captionBold, theme.modeNameSize, 0.12f);
    const auto nameLeft = modeNameLeft (area);
    for (size_t row = 0; row < rows.size(); ++row)
        drawLettering (g, theme, modeNames()[(int)row], nameFont, {nameLeft, rows[row]}, Align::left,
                       palette.ink);
}

void paintWaveFrame (juce::Graphics& g, const Theme& theme)
{
    const auto display = theme.geometry.component ("wave_display");
    // The recess is 3 pixels larger than the display on all sides, so its edge remains around the
    // flat colour filled in next.
    drawRecess (g, theme, display.expanded (3.0f), 4.0f);
    g.setColour (theme.isDark() ? juce::Colour (0xff0a0604) : juce::Colour (0xffe6d8c2));
    g.fillRect (display);
}

// Paints one level column; the prefix selects its geometry. "input" looks up the panel input_meter
// and the components input_meter, input_gain and input_value. The panel and the meter share a name
// but are separate lookups, so renaming one in the layout does not cover the other.
void paintLevelColumn (juce::Graphics& g, const Theme& theme, const juce::String& prefix,
                       const juce::String& caption)
{
    const auto& geometry = theme.geometry;
    const auto& palette = theme.palette;
    const bool dark = theme.isDark();
    const auto column = geometry.panel (prefix + "_meter");
    const auto meter = geometry.component (prefix + "_meter");
    const auto fader = geometry.component (prefix + "_gain");
    const auto value = geometry.component (prefix + "_value");

    const auto captionFont = makeFont (theme.type->titleSemibold, theme.titleSize * 0.86f, 0.16f);
    // Centred between the top of the column and whichever of meter and fader starts higher.
    drawLettering (g, theme, caption, captionFont,
                   {column.getCentreX(), (column.getY() + std::min (meter.getY(), fader.getY())) * 0.5f},
                   Align::centre, palette.ink);

    // Meter well, with ticks at every 12 dB of the meter's -60 to +12 dB span on its outer side.
    const auto meterWell = meter.expanded (1.5f);
    drawRecess (g, theme, meterWell, 2.5f);
    const auto barTop = meter.getY() + 1.0f;
    const auto barHeight = meter.getHeight() - 2.0f;
    for (int level = 12; level >= -60; level -= 12)
    {
        // Maps +12 to the top of the bar and -60 to its bottom. With a bar 144 high, 0 dB has the
        // fraction 60 / 72 and lands 24 pixels below the top; that tick alone takes the accent
        // colour.
        const auto y = barTop + barHeight * (1.0f - (float)(level + 60) / 72.0f);
        g.setColour (level == 0 ? palette.accent.interpolatedWith (palette.glow, dark ? 0.4f : 0.0f)
                                : palette.inkDim);
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (meterWell.getX() - 5.5f, y - 0.6f,
                                                                meterWell.getX() - 1.5f, y + 0.6f));
    }

    // Fader slot around the track the slider draws, and its gain scale.
    const auto trackWidth =
        dark ? std::min (18.0f, 0.64f * fader.getWidth()) : std::min (32.0f, 0.84f * fader.getWidth());
    // The slot is 2.5 pixels wider than the track on both sides, but its left edge is held at
    // least one pixel right of the meter's well, so in a narrow column it gives way there instead
    // of overlapping.
    const auto slot = juce::Rectangle<float>::leftTopRightBottom (
        std::max (fader.getCentreX() - trackWidth * 0.5f - 2.5f, meterWell.getRight() + 1.0f),
        fader.getY() + 2.0f, fader.getCentreX() + trackWidth * 0.5f + 2.5f, fader.getBottom() - 2.0f);
    drawRecess (g, theme, slot, 3.0f);

    const auto scaleFont = makeFont (theme.type->captionBold, theme.smallCaptionSize, 0.04f);
    // Four pixels are kept free at each end of the fader. At a height of 200 the travel is 192, or
    // 4 pixels per dB: +24 lies at 4, 0 at 100 and -24 at 196. The scale is right only as long as
    // the slider's thumb travels the same range.
    const auto thumbTravel = fader.getHeight() - 8.0f;
    for (int gain = 24; gain >= -24; gain -= 6)
    {
        // The remainder is zero for negative multiples too, so +24, +12, 0, -12 and -24 get long
        // ticks and numbers.
        const bool major = gain % 12 == 0;
        const auto y = fader.getY() + 4.0f + thumbTravel * (1.0f - (float)(gain + 24) / 48.0f);
        const auto x = slot.getRight() + 3.0f;
        g.setColour (major ? palette.ink.withAlpha (0.8f) : palette.inkDim.withAlpha (0.8f));
        g.fillRect (juce::Rectangle<float> (x, y - 0.6f, major ? 6.0f : 3.5f, 1.2f));
        if (major)
            drawLettering (g, theme, minus (gain), scaleFont, {x + 9.0f, y}, Align::left,
                           gain == 0 ? palette.ink : palette.inkDim);
    }

    drawRecess (g, theme, value.reduced (0.5f), 3.0f);
}
} // namespace

juce::Image paintBackground (const Theme& theme)
{
    const auto& geometry = theme.geometry;
    // The image has no alpha channel: translucent shadows and tints blend into the panel at once,
    // and the result is opaque.
    juce::Image image (juce::Image::RGB, geometry.width, geometry.height, true);
    paintPanelMaterial (image, theme);

    juce::Graphics g (image);
    paintBands (image, g, theme);
    paintScrews (g, theme);
    paintHeader (g, theme);
    paintFooter (g, theme);
    paintLevelColumn (g, theme, "input", "INPUT");
    paintLevelColumn (g, theme, "output", "OUTPUT");
    paintModePanel (g, theme);
    paintWaveFrame (g, theme);

    // The well comes before the lettering because a macro's halo reaches 0.7 radius past its well
    // and would otherwise tint that knob's own subtitle.
    for (const auto& knob : geometry.knobs)
    {
        paintKnobWell (g, theme, knob);
        paintKnobLettering (g, theme, knob);
    }
    return image;
}
} // namespace tharn::artwork
