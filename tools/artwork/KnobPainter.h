#pragma once

#include "ArtworkStyle.h"

namespace tharn::artwork
{
/** A knob cap without pointer on a transparent square of the given side: a fluted bakelite skirt under a
    turned-metal face (dark), or an ivory dome in a bronze rim (light). */
juce::Image paintKnobBody (const Theme& theme, int side, bool macro);

/** 101 frames of the cap, side x side each and stacked from the top, with the pointer swept from the
    lower left (frame 0) through straight up (frame 50) to the lower right (frame 100). */
juce::Image paintKnobStrip (const Theme& theme, int side, bool macro);
} // namespace tharn::artwork
