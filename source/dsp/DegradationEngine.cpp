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

void DegradationEngine::process (int channel, float* samples, int numSamples,
                                 const DegradationControls& controls) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= heldSample.size())
        return;

    const float a = controls.amount;
    float held = heldSample[c];
    float lag = lagState[c];
    int holdLeft = holdCounter[c];
    std::uint32_t state = rngState[c];

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = finiteOrZero (samples[i]);

        float sampled = x;
        if (holdLeft > 0)
        {
            --holdLeft;
            sampled = x + (held - x) * a;
        }
        else
        {
            held = x;
            holdLeft = controls.holdLength;
        }

        // Halves go away from zero, as std::round takes them; the quantiser relies on it.
        const float quantised = roundHalfAwayFromZero (sampled * controls.levels) / controls.levels;

        lag = lag + (quantised - lag) * controls.lag;
        float output = quantised + (lag - quantised) * a;

        // The dropout draw peeks one step ahead; the state then moves two steps (389569705 × r + 1196435762
        // in one jump) so the noise never reuses the dropout draw's value.
        const std::uint32_t dropoutDraw = random::next (state);
        if (random::event (dropoutDraw) < controls.dropoutChance)
            output *= controls.dropoutGain;
        state = random::next (dropoutDraw);

        const float noise = random::bipolar (state) * a * a * 0.0025f;
        samples[i] = finiteOrZero (output + noise);
    }
    heldSample[c] = held;
    lagState[c] = lag;
    holdCounter[c] = holdLeft;
    rngState[c] = state;
}
} // namespace tharn::dsp
