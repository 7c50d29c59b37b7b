#include "CollapseEngine.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <array>

namespace tharn::dsp
{
void CollapseEngine::prepare (int numChannels)
{
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    gain.assign (size, 1.0f);
    wobble.assign (size, 0.0f);
    rngState.resize (size);
    for (size_t c = 0; c < size; ++c)
        rngState[c] = 31989u + 48611u * static_cast<std::uint32_t> (c);
}

CollapseEngine::CollapseControls CollapseEngine::controlsFor (float smoothedChaos) noexcept
{
    const float chaos = juce::jlimit (0.0f, 1.0f, smoothedChaos);
    return {chaos, 0.0006f * chaos * chaos * chaos, 0.92f - 0.74f * chaos};
}

void CollapseEngine::process (int channel, float* samples, int numSamples,
                              const CollapseControls& controls) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= gain.size())
        return;

    const float chaos = controls.chaos;
    float level = gain[c];
    float drift = wobble[c];
    std::uint32_t state = rngState[c];
    forEachRunOnWidestVectors (numSamples,
                               [&] (int start, int n)
                               {
                                   float* const run = samples + start;

                                   // The state never depends on the input, so a bad sample cannot poison it;
                                   // the generator always moves two steps, drop or not, to keep the channels'
                                   // sequences fixed.
                                   random::RunDraws<2> draws;
                                   state = random::drawRun (state, draws, n);
                                   const auto& [dropDraw, stepDraw] = draws;

                                   // The draws turn into drops and steps for the whole run at once; only the
                                   // two levels are recursive.
                                   std::array<bool, blockRunLength> drops;
                                   RunValues steps, levels, drifts;
                                   for (int i = 0; i < n; ++i)
                                   {
                                       drops[i] = controls.dropChance > random::event (dropDraw[i]);
                                       steps[i] = random::bipolar (stepDraw[i]) * 0.0008f * chaos;
                                   }
                                   for (int i = 0; i < n; ++i)
                                   {
                                       const float startGain = drops[i] ? controls.dropGain : level;
                                       level = startGain + (1.0f - startGain) * 0.0035f;
                                       drift = juce::jlimit (-1.0f, 1.0f, drift * 0.9992f + steps[i]);
                                       levels[i] = level;
                                       drifts[i] = drift;
                                   }

                                   for (int i = 0; i < n; ++i)
                                       run[i] = finiteOrZero (run[i] * levels[i] *
                                                              (1.0f + drifts[i] * chaos * 0.12f));
                               });
    gain[c] = level;
    wobble[c] = drift;
    rngState[c] = state;
}
} // namespace tharn::dsp
