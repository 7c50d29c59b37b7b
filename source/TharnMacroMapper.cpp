/*
 * Turns one snapshot of knob values and a mode into a full set of engine targets, keeping no state
 * between calls. Percent knobs become unit amounts, weighted sums of these form the targets, the
 * mode's row scales or shifts some of them, and a clamp bounds each result. The wet drive comes
 * last because it reads two finished targets.
 */
#include "TharnMacroMapper.h"

#include <cmath>

namespace tharn
{
namespace
{
// Each field multiplies its target except cutoffOffsetHz, which is added, so a neutral row holds 1
// everywhere but 0 there. Drift, flutter and scatter take no factor; depth serves both chamber and
// voicing.
struct ModeFactors
{
    float reverse, feedback, cutoffOffsetHz, smear, depth, chaos, weight, degradation;
};

// One row per mode in TharnMode order; any other mode value is neutral.
constexpr ModeFactors modeTable[] = {
    {1.15f, 0.82f, 900.0f, 0.78f, 0.8f, 0.55f, 0.7f, 0.7f},     // Confession
    {0.9f, 0.9f, -2100.0f, 0.68f, 1.05f, 0.72f, 1.35f, 1.1f},   // Buried
    {1.05f, 0.95f, 350.0f, 1.12f, 1.35f, 0.72f, 0.9f, 0.72f},   // Aftermath
    {1.2f, 1.23f, -750.0f, 1.28f, 1.0f, 1.55f, 0.95f, 1.2f},    // Relapse
    {0.82f, 1.05f, -1200.0f, 0.84f, 1.1f, 0.88f, 1.55f, 0.95f}, // The Weight
    {0.95f, 0.78f, 2400.0f, 0.82f, 1.25f, 0.45f, 0.65f, 0.38f}, // Absolution
};
constexpr ModeFactors neutralFactors{1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

float clamp (float x, float lo, float hi) noexcept
{
    return x < lo ? lo : (x > hi ? hi : x);
}
} // namespace

float unitFromPercent (float percent) noexcept
{
    return clamp (percent * 0.01f, 0.0f, 1.0f);
}

MacroTargets TharnMacroMapper::map (const ParameterSnapshot& s) const noexcept
{
    const auto modeIndex = static_cast<int> (s.mode);
    const bool knownMode = modeIndex >= 0 && modeIndex < static_cast<int> (std::size (modeTable));
    const auto& m = knownMode ? modeTable[modeIndex] : neutralFactors;

    const float G = unitFromPercent (s.tharn);
    const float Cf = unitFromPercent (s.confession);
    const float Bu = unitFromPercent (s.burden);
    const float Sp = unitFromPercent (s.spiral);
    const float Er = unitFromPercent (s.erase);
    const float Pu = unitFromPercent (s.punishment);
    const float Co = unitFromPercent (s.collapse);
    // Maps a decay of 0.2 to 20 onto 0 to 1, so 10.1 gives 0.5. It is not limited here; the clamps
    // on the targets that use it bound the outcome.
    const float Dn = (s.decay - 0.2f) / 19.8f;

    // With punishment and tharn full, Relapse reaches 1.23 × 0.895 = 1.10 and is cut to 0.98;
    // either ceiling keeps the feedback below 1.
    const float feedbackCeiling = s.mode == TharnMode::Relapse ? 0.98f : 0.92f;

    MacroTargets t;
    t.reverseMix = clamp (m.reverse * (0.78f * Cf + 0.03f + 0.16f * G), 0.0f, 1.0f);
    t.feedback =
        clamp (m.feedback * (0.68f * Pu + 0.035f + 0.18f * std::pow (G, 1.25f)), 0.0f, feedbackCeiling);
    // Buried with shame 8000 and tharn 50 gives 8000 − 2250 − 2100 = 3650 Hz.
    t.shameCutoffHz = clamp (s.shame - 4500.0f * G + m.cutoffOffsetHz, 800.0f, 12000.0f);
    t.drift = clamp (0.7f * (Sp + 0.2f * G + 0.06f * Co), 0.0f, 1.0f);
    t.flutter = clamp (0.58f * Sp + 0.12f * G + 0.12f * Co, 0.0f, 1.0f);
    t.smear = clamp (m.smear * (0.2f + 0.16f * Cf + 0.36f * G + 0.14f * Dn), 0.0f, 1.0f);
    t.scatter = clamp (0.24f * Sp + 0.58f * Co + 0.2f * G, 0.0f, 1.0f);
    t.degradation = clamp (m.degradation * (0.86f * Er + 0.32f * G + 0.18f * Co), 0.0f, 1.0f);
    t.chamber = clamp (m.depth * (0.38f + 0.24f * G + 0.18f * Dn + 0.08f * Sp), 0.0f, 1.0f);
    t.chaos = clamp (m.chaos * (Co + 0.18f * G + 0.16f * Sp), 0.0f, 1.0f);
    t.weight = clamp (m.weight * Bu, 0.0f, 1.0f);
    t.voicing = clamp (m.depth * (0.28f + 0.44f * G + 0.1f * Cf + 0.14f * Sp + 0.12f * Co), 0.0f, 1.0f);
    t.wetDrive = clamp (1.04f + 0.42f * G + 0.18f * t.reverseMix + 0.28f * t.voicing, 1.0f, 2.1f);
    return t;
}
} // namespace tharn
