/*
 * Renders a knob cap pixel by pixel and stacks copies of it into a film strip with the pointer at
 * 101 positions. capColour gives the colour at a point measured in cap radii, paintCapInto
 * averages it over subpixel samples and adds the cast shadow, and paintKnobBody puts the dimple on
 * top. paintKnobStrip renders that body once and lets BitmapKnob draw the pointer on each copy, so
 * light and shadow stay still while the pointer turns.
 */
#include "KnobPainter.h"

#include "ui/BitmapKnob.h"

#include <cmath>

namespace tharn::artwork
{
namespace
{
constexpr int samplesPerAxis = 4; // supersampling for clean edges

struct Shade
{
    juce::Colour colour;
    float coverage = 0.0f; // 0 outside the cap
};

// Eases from 0 to 1 between the edges and is flat at both ends: a quarter of the way gives 0.16,
// halfway 0.5. The edges must differ, since their distance is the divisor.
float smoothStep (float edge0, float edge1, float x)
{
    const auto t = juce::jlimit (0.0f, 1.0f, (x - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// Light falls from the upper left, as on the rest of the panel.
constexpr float lightAngle = -2.2f;

/** Colour of the cap at a point given in units of the cap radius from its centre. */
juce::Colour capColour (const Theme& theme, bool macro, float x, float y)
{
    // The cap is split into zones by radius, tested from the rim inwards, so each later branch can
    // rely on being further in. For a dark macro the face ends at 0.70, the chamfer at 0.76 and
    // the skirt at 1. With y growing downwards, the light angle of -2.2 points up and to the left.
    const auto radius = std::sqrt (x * x + y * y);
    const auto angle = std::atan2 (y, x);
    const auto facing = std::cos (angle - lightAngle); // 1 towards the light

    if (theme.isDark())
    {
        const auto faceEdge = macro ? 0.70f : 0.68f;
        if (radius > faceEdge + 0.06f)
        {
            // Fluted bakelite skirt, black with a warm sheen on the lit side.
            const auto flutes = macro ? 40.0f : 30.0f;
            // The count must be a whole number, or the flutes would not meet evenly where the
            // angle jumps from pi to -pi.
            const auto flute = std::cos (angle * flutes);
            // Runs from 0 at the chamfer to 1 at the rim; for a macro, radius 0.88 gives 0.12 /
            // 0.24 = 0.5.
            const auto across = (radius - faceEdge - 0.06f) / (1.0f - faceEdge - 0.06f);
            auto tone =
                0.20f + 0.16f * facing + 0.09f * flute * (1.0f - across * 0.5f) - 0.14f * across * across;
            // Negative values are cut off first, because an even power would put the same
            // highlight on the side away from the light.
            tone += 0.22f * std::pow (std::max (0.0f, facing), 6.0f) * (0.6f + 0.4f * flute);
            return juce::Colour (0xff050404)
                .interpolatedWith (juce::Colour (0xff6b5f57), juce::jlimit (0.0f, 1.0f, tone));
        }
        if (radius > faceEdge)
        {
            // Chamfer between skirt and face: bright on top, dark below.
            const auto tone = 0.45f + 0.45f * facing;
            const auto metal = juce::Colour (0xff0c0a09).interpolatedWith (juce::Colour (0xffb7aca2), tone);
            if (macro)
                return metal.interpolatedWith (juce::Colour (0xffa33122), 0.55f);
            return metal;
        }

        // Turned iron face: concentric tool marks and the two-lobed sheen of a spun surface.
        const auto sheen = std::pow (std::abs (std::cos (angle - lightAngle)), 3.0f);
        // The radius is in cap units, so the number of rings does not depend on the picture's
        // size: a macro face has about 0.70 * 210 / 6.28 = 23.
        const auto rings = 0.5f + 0.5f * std::sin (radius * (macro ? 210.0f : 150.0f));
        const auto dome = -0.12f * (x * std::cos (lightAngle) + y * std::sin (lightAngle));
        auto tone = 0.22f + 0.34f * sheen + 0.05f * rings + dome;
        tone *= 1.0f - 0.25f * smoothStep (0.5f, faceEdge, radius);
        return juce::Colour (0xff0f0d0c)
            .interpolatedWith (juce::Colour (0xff9a918a), juce::jlimit (0.0f, 1.0f, tone));
    }

    const auto faceEdge = macro ? 0.76f : 0.72f;
    if (radius > faceEdge + 0.05f)
    {
        // Bronze rim, finely knurled.
        const auto knurl = std::cos (angle * (macro ? 56.0f : 40.0f));
        const auto across = (radius - faceEdge - 0.05f) / (1.0f - faceEdge - 0.05f);
        auto tone = 0.42f + 0.26f * facing + 0.07f * knurl - 0.2f * across * across;
        tone += 0.25f * std::pow (std::max (0.0f, facing), 5.0f);
        return juce::Colour (0xff3d2b18)
            .interpolatedWith (juce::Colour (0xffe8c890), juce::jlimit (0.0f, 1.0f, tone));
    }
    if (radius > faceEdge)
    {
        // Stays between 0.05 and 0.95, so it needs no clamping, unlike the sums of several terms
        // in the other zones.
        const auto tone = 0.5f + 0.45f * facing;
        return juce::Colour (0xff6e5231).interpolatedWith (juce::Colour (0xfffff4dc), tone);
    }

    // Ivory dome: soft light from the upper left, a faint turned pattern, warm at the edge.
    const auto lx = std::cos (lightAngle) * 0.45f;
    const auto ly = std::sin (lightAngle) * 0.45f;
    // A round highlight centred 0.45 radii towards the light. It drops to half its strength about
    // 0.34 radii from there.
    const auto highlight = std::exp (-((x - lx) * (x - lx) + (y - ly) * (y - ly)) * 6.0f);
    const auto rings = 0.5f + 0.5f * std::sin (radius * (macro ? 190.0f : 140.0f));
    auto tone = 0.72f - 0.28f * radius * radius / (faceEdge * faceEdge) + 0.26f * highlight + 0.025f * rings;
    // Weighted by radius so that it vanishes at the centre, where the angle changes abruptly from
    // one sample to the next.
    tone += 0.06f * facing * radius;
    return juce::Colour (0xffb8a68a)
        .interpolatedWith (juce::Colour (0xfffffbf2), juce::jlimit (0.0f, 1.0f, tone));
}

// How much of the square the cap fills, matching the cap radius the layout gives for this theme.
float capFraction (const Theme& theme)
{
    // A dark square of 100 gets a cap radius of 41.5 and 8.5 pixels for the shadow; a light one
    // gets 48.25 and 1.75.
    return theme.isDark() ? 0.83f : 0.965f;
}

// Fills the square with cap and shadow. Its width sets the scale for both axes, so it must be as
// high as it is wide, and it must lie within the image, as pixels are set without bounds checks.
void paintCapInto (juce::Image& image, juce::Rectangle<int> square, const Theme& theme, bool macro)
{
    const auto side = (float)square.getWidth();
    const auto half = side * 0.5f;
    const auto capRadius = half * capFraction (theme);
    const auto shadowReach = half - capRadius;
    const auto dark = theme.isDark();

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int py = 0; py < square.getHeight(); ++py)
    {
        for (int px = 0; px < square.getWidth(); ++px)
        {
            float red = 0, green = 0, blue = 0, alpha = 0;
            for (int sy = 0; sy < samplesPerAxis; ++sy)
            {
                for (int sx = 0; sx < samplesPerAxis; ++sx)
                {
                    // The samples sit at 0.125, 0.375, 0.625 and 0.875 of a pixel, symmetric about
                    // its middle, which keeps the cap centred in the square.
                    const auto x = (float)px + ((float)sx + 0.5f) / samplesPerAxis - half;
                    const auto y = (float)py + ((float)sy + 0.5f) / samplesPerAxis - half;
                    const auto distance = std::sqrt (x * x + y * y);

                    juce::Colour colour;
                    float coverage;
                    if (distance <= capRadius)
                    {
                        colour = capColour (theme, macro, x / capRadius, y / capRadius);
                        coverage = 1.0f;
                    }
                    else
                    {
                        // A soft shadow cast a little downwards onto the panel.
                        const auto shadowDistance =
                            std::sqrt (x * x + (y - shadowReach * 0.35f) * (y - shadowReach * 0.35f));
                        // Full until 0.96 of the cap radius and gone at half the side, measured
                        // from a centre moved down by 35% of the margin. Squaring it below makes
                        // it fall off faster.
                        const auto fade = 1.0f - smoothStep (capRadius * 0.96f, half, shadowDistance);
                        colour = juce::Colours::black;
                        coverage = (dark ? 0.7f : 0.28f) * fade * fade;
                    }
                    // Colours are summed weighted by coverage and divided by the total coverage
                    // afterwards. If 8 of 16 samples hit the cap and the rest add nothing, the
                    // pixel keeps the full cap colour at alpha 0.5 instead of turning darker. Zero
                    // coverage is handled apart, to avoid dividing by it.
                    red += colour.getFloatRed() * coverage;
                    green += colour.getFloatGreen() * coverage;
                    blue += colour.getFloatBlue() * coverage;
                    alpha += coverage;
                }
            }
            constexpr auto samples = (float)(samplesPerAxis * samplesPerAxis);
            const auto a = alpha / samples;
            const auto colour =
                a > 0.0f ? juce::Colour::fromFloatRGBA (red / alpha, green / alpha, blue / alpha, a)
                         : juce::Colours::transparentBlack;
            pixels.setPixelColour (square.getX() + px, square.getY() + py, colour);
        }
    }
}

void paintCentreDimple (juce::Graphics& g, const Theme& theme, juce::Rectangle<float> square, bool macro)
{
    // The light theme's cap has no dimple. In the dark one it is a tenth of a macro's cap radius:
    // 4.15 pixels for a side of 100.
    if (!theme.isDark())
        return;
    const auto radius = square.getWidth() * 0.5f * capFraction (theme) * (macro ? 0.1f : 0.09f);
    const auto dimple = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (square.getCentre());
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff050404), dimple.getY(),
                                                       juce::Colour (0xff5a524c), dimple.getBottom()));
    g.fillEllipse (dimple);
}
} // namespace

juce::Image paintKnobBody (const Theme& theme, int side, bool macro)
{
    // Cleared to transparent, with an alpha channel, so the soft shadow can blend with whatever
    // panel is behind it.
    juce::Image image (juce::Image::ARGB, side, side, true);
    paintCapInto (image, image.getBounds(), theme, macro);
    juce::Graphics g (image);
    paintCentreDimple (g, theme, image.getBounds().toFloat(), macro);
    return image;
}

juce::Image paintKnobStrip (const Theme& theme, int side, bool macro)
{
    constexpr int frames = 101;
    // Rendered once, because the cap is the same in all frames and costs 16 colour samples per
    // pixel.
    const auto body = paintKnobBody (theme, side, macro);
    juce::Image strip (juce::Image::ARGB, side, side * frames, true);
    juce::Graphics g (strip);
    for (int frame = 0; frame < frames; ++frame)
    {
        const auto square = juce::Rectangle<int> (0, frame * side, side, side).toFloat();
        g.drawImageAt (body, 0, frame * side);
        // Dividing by frames - 1 makes the first frame exactly 0, frame 50 exactly 0.5 and the
        // last exactly 1. The radius handed over is half the frame's side, not the smaller cap
        // radius.
        BitmapKnob::paintPointer (g, square.getCentre(), (float)side * 0.5f,
                                  (float)frame / (float)(frames - 1), macro, theme.isDark());
    }
    return strip;
}
} // namespace tharn::artwork
