/*
 * Computes the panel's materials pixel by pixel from seeded noise instead of loading textures. The
 * noise builds up in steps: a hash per lattice point, smooth interpolation between points, then a
 * weighted sum of octaves. A shared loop hands each pixel's position and present colour to a
 * shading function and stores the result. The panel material ignores what was there, while the
 * band material mixes into it, so bands must be painted after the panel.
 */
#include "Surface.h"

#include <cmath>

namespace tharn::artwork
{
namespace noise
{
float lattice (int x, int y, juce::uint32 seed) noexcept
{
    // Unsigned arithmetic wraps by definition, so negative coordinates and overflowing products
    // are fine here.
    auto h = seed ^ ((juce::uint32)x * 0x8da6b343u) ^ ((juce::uint32)y * 0xd8163841u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    h *= 0x27d4eb2du;
    h ^= h >> 16;
    // The low 24 bits fit a float exactly, and dividing by 2^24 − 1 makes both 0 and 1 reachable.
    return (float)(h & 0xffffffu) / 16777215.0f;
}

float value (float x, float y, juce::uint32 seed) noexcept
{
    // floor, not a cast, keeps cells continuous below zero: -0.25 falls in cell -1 at fraction
    // 0.75, where a cast would give cell 0.
    const auto x0 = std::floor (x);
    const auto y0 = std::floor (y);
    const auto ix = (int)x0;
    const auto iy = (int)y0;
    auto fx = x - x0;
    auto fy = y - y0;
    // Smoothstep flattens the slope at the lattice points, so cell borders don't show as creases;
    // 0.25 becomes 0.156.
    fx = fx * fx * (3.0f - 2.0f * fx);
    fy = fy * fy * (3.0f - 2.0f * fy);

    const auto top = juce::jmap (fx, lattice (ix, iy, seed), lattice (ix + 1, iy, seed));
    const auto bottom = juce::jmap (fx, lattice (ix, iy + 1, seed), lattice (ix + 1, iy + 1, seed));
    return juce::jmap (fy, top, bottom);
}

float fractal (float x, float y, int octaves, juce::uint32 seed) noexcept
{
    float sum = 0.0f, weight = 1.0f, total = 0.0f, scale = 1.0f;
    for (int octave = 0; octave < octaves; ++octave)
    {
        // Each octave gets its own seed. With a shared one, the octaves would all read the same
        // lattice point at the origin and peak there together.
        sum += weight * value (x * scale, y * scale, seed + (juce::uint32)octave * 7919u);
        total += weight;
        weight *= 0.5f;
        scale *= 2.0f;
    }
    // Dividing by the summed weights, 1.75 for three octaves, keeps the result in [0, 1]. At least
    // one octave is needed, or this is 0 / 0.
    return sum / total;
}
} // namespace noise

namespace
{
juce::PixelARGB blend (juce::Colour low, juce::Colour high, float amount)
{
    // The limit matters: parchmentAt's tone can reach about 1.07 before its vignette.
    return low.interpolatedWith (high, juce::jlimit (0.0f, 1.0f, amount)).getPixelARGB();
}

// 0 at the centre, about 1 in the corners, along an ellipse that follows the image's aspect.
float vignetteDistance (int x, int y, int width, int height)
{
    // Pixel centres are mapped to -1 ... 1, so in a width of 100 the outer columns give -0.99 and
    // 0.99. The weights add up to 1 for the corners; the middle of a side edge gets about 0.74.
    const auto dx = ((float)x + 0.5f) / (float)width * 2.0f - 1.0f;
    const auto dy = ((float)y + 0.5f) / (float)height * 2.0f - 1.0f;
    return std::sqrt (dx * dx * 0.55f + dy * dy * 0.45f);
}

template <typename ShadeFunction>
void shadePixels (juce::Image& image, juce::Rectangle<int> area, ShadeFunction&& shade)
{
    // Clipping to the image keeps the writes in bounds; an area wholly outside leaves nothing to
    // do.
    area = area.getIntersection (image.getBounds());
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            pixels.setPixelColour (x, y, shade (x, y, pixels.getPixelColour (x, y)));
}

juce::Colour ironAt (int x, int y, const Theme& theme)
{
    const auto& palette = theme.palette;
    const auto fx = (float)x;
    const auto fy = (float)y;

    // Broad mottling, a faint horizontal draw of the metal, and per-pixel grain.
    const auto mottle = noise::fractal (fx / 140.0f, fy / 140.0f, 5, 11u);
    const auto blotch = noise::fractal (fx / 420.0f, fy / 420.0f, 3, 23u);
    // Features run about 160 pixels wide but 1.6 high, which makes streaks. Each noise field has
    // its own seed so that their patterns don't line up.
    const auto drawn = noise::fractal (fx / 160.0f, fy / 1.6f, 2, 37u);
    const auto grain = noise::lattice (x, y, 53u) - 0.5f;

    auto tone = 0.34f + 0.42f * (mottle - 0.5f) + 0.16f * (drawn - 0.5f) + 0.05f * grain;
    // A corner keeps about 38 percent of its tone. The distance uses the theme's size, not the
    // image's, so the image must have that size for the vignette to sit centred.
    tone *=
        1.0f - 0.62f * std::pow (vignetteDistance (x, y, theme.geometry.width, theme.geometry.height), 2.2f);

    auto colour = juce::Colour (blend (palette.surfaceLow, palette.surfaceHigh, tone));

    // Patches of old oxide warm the iron towards the accent.
    const auto oxide = juce::jlimit (0.0f, 1.0f, (blotch - 0.56f) * 3.2f);
    // Blotch values up to 0.56 leave the iron as it is; 0.66 gives an oxide of 0.32 and a mix of
    // about 11 percent, and the mix stops at 35.
    return colour.interpolatedWith (juce::Colour (0xff3a1712), oxide * 0.35f);
}

juce::Colour parchmentAt (int x, int y, const Theme& theme)
{
    const auto& palette = theme.palette;
    const auto fx = (float)x;
    const auto fy = (float)y;

    const auto mottle = noise::fractal (fx / 120.0f, fy / 120.0f, 5, 71u);
    const auto cloud = noise::fractal (fx / 380.0f, fy / 300.0f, 3, 83u);
    // The small share of y in the first coordinate makes the fibres lean slightly.
    const auto fibre = noise::fractal (fx / 90.0f + fy / 700.0f, fy / 2.2f, 2, 97u);
    const auto grain = noise::lattice (x, y, 101u) - 0.5f;

    // Paper ages from its edges inwards; blotches and fibres stay faint so the ink reads cleanly.
    auto tone =
        0.86f + 0.15f * (mottle - 0.5f) + 0.18f * (cloud - 0.5f) + 0.06f * (fibre - 0.5f) + 0.025f * grain;
    // The cube holds the ageing near the edges: at distance 0.5 it takes off 0.056, in the corners
    // about 0.45.
    tone -= 0.45f * std::pow (vignetteDistance (x, y, theme.geometry.width, theme.geometry.height), 3.0f);

    // Foxing: a few small rust-brown stains where two noise fields peak together.
    const auto stain =
        noise::fractal (fx / 26.0f, fy / 26.0f, 3, 113u) * noise::value (fx / 170.0f, fy / 170.0f, 127u);
    // Both factors lie in [0, 1], so their product passes 0.6 only where each of them does. Full
    // strength comes at 0.725 and still mixes in just 14 percent.
    const auto foxing = juce::jlimit (0.0f, 1.0f, (stain - 0.6f) * 8.0f);
    return juce::Colour (blend (palette.surfaceLow, palette.surfaceHigh, tone))
        .interpolatedWith (juce::Colour (0xffa27c52), foxing * 0.14f);
}
} // namespace

void paintPanelMaterial (juce::Image& image, const Theme& theme)
{
    shadePixels (image, image.getBounds(),
                 [&] (int x, int y, juce::Colour)
                 { return theme.isDark() ? ironAt (x, y, theme) : parchmentAt (x, y, theme); });
}

void paintBandMaterial (juce::Image& image, juce::Rectangle<int> area, const Theme& theme, juce::uint32 seed)
{
    const auto band = theme.palette.band;
    shadePixels (image, area,
                 [&] (int x, int y, juce::Colour under)
                 {
                     const auto streak = noise::fractal ((float)x / 220.0f, (float)y / 3.0f, 2, seed);
                     // The mix stays within 0.57 to 0.67 on the dark theme and 0.50 to 0.60 on the
                     // light one, so the material below shows through. Painting the same band
                     // twice would strengthen it.
                     const auto amount = (theme.isDark() ? 0.62f : 0.55f) + 0.10f * (streak - 0.5f);
                     return under.interpolatedWith (band, amount);
                 });
}
} // namespace tharn::artwork
