#pragma once

#include "Parameters.h"

namespace tharn
{
/** The thirteen engine targets derived from the knobs and the mode, recomputed every block. */
struct MacroTargets
{
    float reverseMix = 0.0f;
    float feedback = 0.0f;
    float shameCutoffHz = 0.0f;
    float drift = 0.0f;
    float flutter = 0.0f;
    float smear = 0.0f;
    float scatter = 0.0f;
    float degradation = 0.0f;
    float chamber = 0.0f;
    float chaos = 0.0f;
    float weight = 0.0f;
    float voicing = 0.0f;
    float wetDrive = 1.0f;
};

/** Turns the knob values and the mode into engine targets. The master macro pushes every target at once;
    the mode's factors colour the result. Pure and allocation-free. */
class TharnMacroMapper
{
public:
    MacroTargets map (const ParameterSnapshot& snapshot) const noexcept;
};

/** x × 0.01 limited to [0, 1]: a percent knob as a unit amount. */
float unitFromPercent (float percent) noexcept;
} // namespace tharn
