/*
 * Runs each channel's samples in place through that channel's own tone chain. prepare comes first:
 * it derives the two fixed coefficients from the sample rate and sizes the per-channel state that
 * both process overloads check against. Both then hand over to processLanes, which filters
 * neighbouring channels together and carries their state from one call to the next.
 */
#include "ShameFilter.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <array>

namespace tharn::dsp
{
void ShameFilter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    // 263.8938 is 2π × 42 written out, so the corner does not depend on how 2π × 42 rounds.
    highpassCoefficient = std::exp (-263.8938f / static_cast<float> (sampleRate));
    bodyCoefficient = onePoleCoefficient (260.0f, maxOnePoleHz (sampleRate), static_cast<float> (sampleRate));
    lowpassCoefficient.prepare (sampleRate);
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    // Replaces every state, so preparing again also clears the filters' history.
    toneChain.assign (size, {});
}

float ShameFilter::bodyGainFor (float smoothedWeight) noexcept
{
    // A weight of 0.5 gives 0.18; weights outside 0 to 1 are held at the ends.
    return juce::jlimit (0.0f, 0.36f, 0.36f * smoothedWeight);
}

void ShameFilter::process (int channel, float* samples, int numSamples, float cutoffHz,
                           float bodyGain) noexcept
{
    const auto c = static_cast<size_t> (channel);
    // A negative channel wraps to a huge index, so this one test rejects it too.
    if (c < toneChain.size())
        processLanes<1> (c, &samples, numSamples, cutoffHz, bodyGain);
}

void ShameFilter::process (float* const* channelSamples, int numChannels, int numSamples, float cutoffHz,
                           float bodyGain) noexcept
{
    forChannelPairs (std::min (numChannels, static_cast<int> (toneChain.size())),
                     [&] (int first, auto lanes)
                     {
                         processLanes<lanes()> (static_cast<size_t> (first), channelSamples + first,
                                                numSamples, cutoffHz, bodyGain);
                     });
}

template <size_t lanes>
void ShameFilter::processLanes (size_t first, float* const* samples, int numSamples, float cutoffHz,
                                float bodyGain) noexcept
{
    const float lowpass = lowpassCoefficient (cutoffHz);
    const ToneChain::Settings settings{highpassCoefficient, bodyCoefficient, bodyGain, lowpass};
    // The run works on local copies; without the write-back after the loop, the next run would
    // start from stale state.
    std::array<ToneChain, lanes> chains;
    for (size_t k = 0; k < lanes; ++k)
        chains[k] = toneChain[first + k];
    // The channels' filters take turns, each waiting on its own latency while the other works.
    for (int i = 0; i < numSamples; ++i)
        for (size_t k = 0; k < lanes; ++k)
            samples[k][i] = finiteOrZero (chains[k].process (finiteOrZero (samples[k][i]), settings));
    for (size_t k = 0; k < lanes; ++k)
        toneChain[first + k] = chains[k];
}
} // namespace tharn::dsp
