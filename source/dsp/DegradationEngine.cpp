/*
 * Roughens a signal in place by partly holding old samples, rounding to a coarse grid, blending in
 * a lagging copy, and adding random dropouts and noise. One amount drives all of these, and chaos
 * only makes dropouts likelier. Both process overloads lead to the same per-lane loop, which loads
 * each channel's held sample, lag, hold counter and generator state, works run by run and stores
 * them back, so consecutive calls continue one stream. Channels need preparing first, or they pass
 * through untouched.
 */
#include "DegradationEngine.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <array>

namespace tharn::dsp
{
// Clears all history and reseeds, so the same input and controls repeat the same output after each
// call. The seeds differ per channel to give each its own dropouts and noise.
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
    // The fraction is cut off: an amount of 0.5 gives 5.5, then 5, then 6. The result is at least
    // 1 and at most 23.
    controls.holdLength = std::max (0, static_cast<int> (a * a * 22.0f)) + 1;
    // The grid step is 1 / levels: 2^20 levels at amount 0, about 90 at amount 1. Even at amount 0
    // the signal is still rounded, only very finely.
    controls.levels = std::exp2 (20.0f - 13.5f * a);
    controls.lag = 0.48f - 0.4f * a;
    // The cube keeps dropouts rare until the amount is high. The small constant leaves some chance
    // of them at zero chaos, up to 0.00012 per sample.
    controls.dropoutChance = (0.0009f * chaos + 0.00012f) * a * a * a;
    controls.dropoutGain = 0.85f - 0.8f * a;
    return controls;
}

void DegradationEngine::process (int channel, float* samples, int numSamples,
                                 const DegradationControls& controls) noexcept
{
    // A negative channel becomes a huge unsigned value, so this one comparison rejects both ends.
    const auto c = static_cast<size_t> (channel);
    if (c < heldSample.size())
        processLanes<1> (c, &samples, numSamples, controls);
}

void DegradationEngine::process (float* const* channelSamples, int numChannels, int numSamples,
                                 const DegradationControls& controls) noexcept
{
    // The smaller count keeps the lanes within the prepared state. Lane k of a group works on
    // channel first + k, in the samples and the state alike.
    forChannelPairs (std::min (numChannels, static_cast<int> (heldSample.size())),
                     [&] (int first, auto lanes) {
                         processLanes<lanes()> (static_cast<size_t> (first), channelSamples + first,
                                                numSamples, controls);
                     });
}

template <size_t lanes>
void DegradationEngine::processLanes (size_t first, float* const* samples, int numSamples,
                                      const DegradationControls& controls) noexcept
{
    const float a = controls.amount;
    std::array<float, lanes> held, lag;
    std::array<int, lanes> holdLeft;
    std::array<std::uint32_t, lanes> state;
    for (size_t k = 0; k < lanes; ++k)
    {
        held[k] = heldSample[first + k];
        lag[k] = lagState[first + k];
        holdLeft[k] = holdCounter[first + k];
        state[k] = rngState[first + k];
    }

    forEachRun (numSamples,
                [&] (int start, int n)
                {
                    // The hold and the lag are recursive, so they step sample by sample, the channels taking
                    // turns so that each waits on its own latency while the other works, with their states in
                    // locals out of reach of the stores into the run's arrays. Everything else works on the
                    // whole run at once.
                    std::array<RunValues, lanes> sampled, quantised, lagged;
                    auto runHeld = held;
                    auto runHoldLeft = holdLeft;
                    for (int i = 0; i < n; ++i)
                        for (size_t k = 0; k < lanes; ++k)
                        {
                            // Cleaned before it can enter the hold or the lag, because a NaN in
                            // the recursive lag would never decay.
                            const float x = finiteOrZero (samples[k][start + i]);
                            const bool holding = runHoldLeft[k] > 0;
                            // While holding, the output moves from the live sample towards the
                            // held one by the amount: live 0.2, held 0.8 and amount 0.5 give 0.5.
                            sampled[k][i] = holding ? x + (runHeld[k] - x) * a : x;
                            runHeld[k] = holding ? runHeld[k] : x;
                            // A capture starts a count of holdLength held samples, so captures
                            // come every holdLength + 1 samples: one in seven for a length of 6.
                            runHoldLeft[k] = holding ? runHoldLeft[k] - 1 : controls.holdLength;
                        }
                    held = runHeld;
                    holdLeft = runHoldLeft;

                    // Halves go away from zero, as std::round takes them; the quantiser relies on it.
                    for (size_t k = 0; k < lanes; ++k)
                        for (int i = 0; i < n; ++i)
                            quantised[k][i] =
                                roundHalfAwayFromZero (sampled[k][i] * controls.levels) / controls.levels;

                    auto runLag = lag;
                    for (int i = 0; i < n; ++i)
                        for (size_t k = 0; k < lanes; ++k)
                        {
                            runLag[k] = runLag[k] + (quantised[k][i] - runLag[k]) * controls.lag;
                            lagged[k][i] = runLag[k];
                        }
                    lag = runLag;

                    for (size_t k = 0; k < lanes; ++k)
                    {
                        // The dropout draw peeks one step ahead; the state then moves two steps so the noise
                        // never reuses the dropout draw's value.
                        random::RunDraws<2> draws;
                        state[k] = random::drawRun (state[k], draws, n);
                        const auto& [dropoutDraw, noiseDraw] = draws;

                        float* const run = samples[k] + start;
                        for (int i = 0; i < n; ++i)
                        {
                            float output = quantised[k][i] + (lagged[k][i] - quantised[k][i]) * a;
                            // A dropout scales just this one sample, and neither the hold nor the
                            // lag sees it, so the next sample is back at full level.
                            if (random::event (dropoutDraw[i]) < controls.dropoutChance)
                                output *= controls.dropoutGain;
                            // Added after the dropout gain, so the noise carries on through
                            // dropouts and over silent input. The squared amount fades it out
                            // quickly at low settings.
                            const float noise = random::bipolar (noiseDraw[i]) * a * a * 0.0025f;
                            run[i] = finiteOrZero (output + noise);
                        }
                    }
                });

    for (size_t k = 0; k < lanes; ++k)
    {
        heldSample[first + k] = held[k];
        lagState[first + k] = lag[k];
        holdCounter[first + k] = holdLeft[k];
        rngState[first + k] = state[k];
    }
}
} // namespace tharn::dsp
