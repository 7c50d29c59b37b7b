#include "CollapseEngine.h"

#include "DspPrimitives.h"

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

    float level = gain[c];
    float drift = wobble[c];
    std::uint32_t state = rngState[c];
    for (int i = 0; i < numSamples; ++i)
    {
        // The state never depends on the input, so a bad sample cannot poison it; the generator always moves
        // two steps, drop or not, to keep the channels' sequences fixed.
        const std::uint32_t dropDraw = random::next (state);
        const float startGain = controls.dropChance > random::event (dropDraw) ? controls.dropGain : level;
        level = startGain + (1.0f - startGain) * 0.0035f;

        state = random::next (dropDraw);
        const float step = random::bipolar (state) * 0.0008f * controls.chaos;
        drift = juce::jlimit (-1.0f, 1.0f, drift * 0.9992f + step);

        samples[i] = finiteOrZero (samples[i] * level * (1.0f + drift * controls.chaos * 0.12f));
    }
    gain[c] = level;
    wobble[c] = drift;
    rngState[c] = state;
}
} // namespace tharn::dsp
