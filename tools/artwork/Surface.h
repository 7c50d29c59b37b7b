#pragma once

#include "ArtworkStyle.h"

namespace tharn::artwork
{
/** Deterministic noise: the same coordinates and seed give the same value on every run. */
namespace noise
{
/** A hash of a lattice point, spread over [0, 1]. */
float lattice (int x, int y, juce::uint32 seed) noexcept;

/** Smoothly interpolated lattice noise in [0, 1]. */
float value (float x, float y, juce::uint32 seed) noexcept;

/** Several octaves of value noise, each half the size and half the weight of the one before, in [0, 1]. */
float fractal (float x, float y, int octaves, juce::uint32 seed) noexcept;
} // namespace noise

/** Paints the theme's bare panel material over the whole image: worn, grained iron with a vignette for the
    dark theme, aged parchment for the light one. */
void paintPanelMaterial (juce::Image& image, const Theme& theme);

/** Darkens or lightens an area with fine, soft grain, for bands that should read as a different stock. */
void paintBandMaterial (juce::Image& image, juce::Rectangle<int> area, const Theme& theme, juce::uint32 seed);
} // namespace tharn::artwork
