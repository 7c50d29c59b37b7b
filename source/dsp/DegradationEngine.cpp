#include "DegradationEngine.h"

#include "DspPrimitives.h"

namespace tharn::dsp
{
void DegradationEngine::prepare (int numChannels)
{
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    heldSample.assign (size, 0.0f);
    lagState.assign (size, 0.0f);
    holdCounter.assign (size, 0);
    rngState.resize (size);
    for (size_t c = 0; c < size; ++c)
        rngState[c] = 10257u + 12289u * static_cast<std::uint32_t> (c);
}

DegradationControls DegradationEngine::controlsFor (float smoothedDegradation, float smoothedChaos) noexcept
{
    const float a = juce::jlimit (0.0f, 1.0f, smoothedDegradation);
    const float chaos = juce::jlimit (0.0f, 1.0f, smoothedChaos);

    DegradationControls controls;
    controls.amount = a;
    controls.holdLength = std::max (0, static_cast<int> (a * a * 22.0f)) + 1;
    controls.levels = std::exp2 (20.0f - 13.5f * a);
    controls.lag = 0.48f - 0.4f * a;
    controls.dropoutChance = (0.0009f * chaos + 0.00012f) * a * a * a;
    controls.dropoutGain = 0.85f - 0.8f * a;
    return controls;
}

float DegradationEngine::processSample (int channel, float input,
                                        const DegradationControls& controls) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= heldSample.size())
        return input;

    const float a = controls.amount;
    const float x = finiteOrZero (input);

    float sampled = x;
    if (holdCounter[c] > 0)
    {
        --holdCounter[c];
        sampled = x + (heldSample[c] - x) * a;
    }
    else
    {
        heldSample[c] = x;
        holdCounter[c] = controls.holdLength;
    }

    // Halves go away from zero, as std::round takes them; the quantiser relies on it.
    const float quantised = roundHalfAwayFromZero (sampled * controls.levels) / controls.levels;

    lagState[c] = lagState[c] + (quantised - lagState[c]) * controls.lag;
    float output = quantised + (lagState[c] - quantised) * a;

    // The dropout draw peeks one step ahead; the state then moves two steps (389569705 × r + 1196435762 in
    // one jump) so the noise never reuses the dropout draw's value.
    const std::uint32_t dropoutDraw = random::next (rngState[c]);
    if (random::event (dropoutDraw) < controls.dropoutChance)
        output *= controls.dropoutGain;
    rngState[c] = random::next (dropoutDraw);

    const float noise = random::bipolar (rngState[c]) * a * a * 0.0025f;
    return finiteOrZero (output + noise);
}
} // namespace tharn::dsp
