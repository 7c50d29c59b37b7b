#include "CollapseEngine.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <array>
#include <cmath>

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
    if (c < gain.size())
        processLanes<1> (c, &samples, numSamples, controls);
}

void CollapseEngine::process (float* const* channelSamples, int numChannels, int numSamples,
                              const CollapseControls& controls) noexcept
{
    forChannelPairs (std::min (numChannels, static_cast<int> (gain.size())),
                     [&] (int first, auto lanes) {
                         processLanes<lanes()> (static_cast<size_t> (first), channelSamples + first,
                                                numSamples, controls);
                     });
}

template <size_t lanes>
void CollapseEngine::processLanes (size_t first, float* const* samples, int numSamples,
                                   const CollapseControls& controls) noexcept
{
    const float chaos = controls.chaos;
    std::array<float, lanes> level, drift;
    std::array<std::uint32_t, lanes> state;
    for (size_t k = 0; k < lanes; ++k)
    {
        level[k] = gain[first + k];
        drift[k] = wobble[first + k];
        state[k] = rngState[first + k];
    }

    forEachRunOnWidestVectors (
        numSamples,
        [&] (int start, int n)
        {
            // The state never depends on the input, so a bad sample cannot poison it; the generator always
            // moves two steps, drop or not, to keep the channels' sequences fixed. The draws turn into drops
            // and steps for the whole run at once; only the two levels are recursive.
            std::array<std::array<bool, blockRunLength>, lanes> drops;
            std::array<RunValues, lanes> steps, levels, drifts;
            for (size_t k = 0; k < lanes; ++k)
            {
                random::RunDraws<2> draws;
                state[k] = random::drawRun (state[k], draws, n);
                const auto& [dropDraw, stepDraw] = draws;
                for (int i = 0; i < n; ++i)
                {
                    drops[k][i] = controls.dropChance > random::event (dropDraw[i]);
                    steps[k][i] = random::bipolar (stepDraw[i]) * 0.0008f * chaos;
                }
            }

            // The recursions stay in locals, out of reach of the stores into the run's arrays, and the
            // channels' recursions take turns so that each waits on its own latency while the other works.
            auto runLevel = level;
            auto runDrift = drift;
            // A step moves the wobble by at most 0.0008 × chaos and the decay only pulls it in, so from
            // further inside than twice a run of steps the limits cannot bite: the run then leaves them out
            // of the recursion, which halves its latency.
            const float reach = 2.0f * static_cast<float> (blockRunLength) * 0.0008f * std::abs (chaos);
            bool mayReachLimits = false;
            for (size_t k = 0; k < lanes; ++k)
                mayReachLimits = mayReachLimits || !(std::abs (runDrift[k]) < 1.0f - reach);
            for (int i = 0; i < n; ++i)
                for (size_t k = 0; k < lanes; ++k)
                {
                    const float startGain = drops[k][i] ? controls.dropGain : runLevel[k];
                    runLevel[k] = startGain + (1.0f - startGain) * 0.0035f;
                    runDrift[k] = runDrift[k] * 0.9992f + steps[k][i];
                    if (mayReachLimits)
                        runDrift[k] = juce::jlimit (-1.0f, 1.0f, runDrift[k]);
                    levels[k][i] = runLevel[k];
                    drifts[k][i] = runDrift[k];
                }
            level = runLevel;
            drift = runDrift;

            for (size_t k = 0; k < lanes; ++k)
            {
                float* const run = samples[k] + start;
                for (int i = 0; i < n; ++i)
                    run[i] = finiteOrZero (run[i] * levels[k][i] * (1.0f + drifts[k][i] * chaos * 0.12f));
            }
        });

    for (size_t k = 0; k < lanes; ++k)
    {
        gain[first + k] = level[k];
        wobble[first + k] = drift[k];
        rngState[first + k] = state[k];
    }
}
} // namespace tharn::dsp
