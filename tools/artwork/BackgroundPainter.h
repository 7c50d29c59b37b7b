#pragma once

#include "ArtworkStyle.h"

namespace tharn::artwork
{
/** The full-window picture of a theme without knob caps: panel, bands, lettering, knob wells and scales,
    meter and fader slots, button plates and the frames the editor's own components sit in. */
juce::Image paintBackground (const Theme& theme);
} // namespace tharn::artwork
