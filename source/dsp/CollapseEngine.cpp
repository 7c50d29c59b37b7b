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

float CollapseEngine::processSample (int channel, float input, float chaos, float dropChance,
                                     float dropGain) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= gain.size())
        return input;

    // The state never depends on the input, so a bad sample cannot poison it; the generator always moves two
    // steps, drop or not, to keep the channels' sequences fixed.
    const std::uint32_t dropDraw = random::next (rngState[c]);
    const float startGain = dropChance > random::event (dropDraw) ? dropGain : gain[c];
    gain[c] = startGain + (1.0f - startGain) * 0.0035f;

    rngState[c] = random::next (dropDraw);
    const float step = random::bipolar (rngState[c]) * 0.0008f * chaos;
    wobble[c] = juce::jlimit (-1.0f, 1.0f, wobble[c] * 0.9992f + step);

    return finiteOrZero (input * gain[c] * (1.0f + wobble[c] * chaos * 0.12f));
}
} // namespace tharn::dsp
