#pragma once

#include "ArtworkStyle.h"

namespace tharn::artwork
{
/** The maker's mark on a transparent ground: a round seal with a V, and the "VARNEL LABS" wordmark, below
    the seal when the picture is tall, beside it when it is wide. */
juce::Image paintLogo (const Theme& theme, int width, int height);
} // namespace tharn::artwork
