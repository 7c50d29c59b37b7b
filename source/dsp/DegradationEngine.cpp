#include "DegradationEngine.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <array>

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

    forEachRun (numSamples,
                [&] (int start, int n)
                {
                    float* const run = samples + start;

                    // The hold is recursive, so it steps sample by sample; everything else works on the whole
                    // run at once.
                    RunValues sampled, quantised, lagged;
                    for (int i = 0; i < n; ++i)
                    {
                        const float x = finiteOrZero (run[i]);
                        if (holdLeft > 0)
                        {
                            --holdLeft;
                            sampled[i] = x + (held - x) * a;
                        }
                        else
                        {
                            held = x;
                            holdLeft = controls.holdLength;
                            sampled[i] = x;
                        }
                    }

                    // The dropout draw peeks one step ahead; the state then moves two steps so the noise
                    // never reuses the dropout draw's value.
                    random::RunDraws<2> draws;
                    state = random::drawRun (state, draws, n);
                    const auto& [dropoutDraw, noiseDraw] = draws;

                    // Halves go away from zero, as std::round takes them; the quantiser relies on it.
                    for (int i = 0; i < n; ++i)
                        quantised[i] = roundHalfAwayFromZero (sampled[i] * controls.levels) / controls.levels;

                    for (int i = 0; i < n; ++i)
                    {
                        lag = lag + (quantised[i] - lag) * controls.lag;
                        lagged[i] = lag;
                    }

                    for (int i = 0; i < n; ++i)
                    {
                        float output = quantised[i] + (lagged[i] - quantised[i]) * a;
                        if (random::event (dropoutDraw[i]) < controls.dropoutChance)
                            output *= controls.dropoutGain;
                        const float noise = random::bipolar (noiseDraw[i]) * a * a * 0.0025f;
                        run[i] = finiteOrZero (output + noise);
                    }
                });
    heldSample[c] = held;
    lagState[c] = lag;
    holdCounter[c] = holdLeft;
    rngState[c] = state;
}
} // namespace tharn::dsp
