#include "FeedbackMatrix.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <array>

namespace tharn::dsp
{
void FeedbackMatrix::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    // 238.76105 is 2π × 38 written out, so the corner does not depend on how 2π × 38 rounds.
    highpassCoefficient = std::exp (-238.76105f / static_cast<float> (sampleRate));
    lowCoefficient = onePoleCoefficient (180.0f, maxOnePoleHz (sampleRate), static_cast<float> (sampleRate));
    toneCoefficient.prepare (sampleRate);
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    returnSample.assign (size, 0.0f);
    toneChain.assign (size, {});
}

FeedbackMatrix::FeedbackControls FeedbackMatrix::controlsFor (float smoothedWeight,
                                                              float smoothedShameCutoffHz,
                                                              float smoothedFeedback) noexcept
{
    return {juce::jlimit (0.0f, 0.26f, 0.26f * smoothedWeight), smoothedShameCutoffHz,
            juce::jlimit (0.0f, 0.98f, smoothedFeedback)};
}

void FeedbackMatrix::wetDrive (float* samples, int numSamples, float drive) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] *= drive;
    softLimit (samples, numSamples, 0.98f);
}

void FeedbackMatrix::process (int channel, const float* input, float* returns, int numSamples,
                              const FeedbackControls& controls) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c < returnSample.size())
        processLanes<1> (c, &input, &returns, numSamples, controls);
}

void FeedbackMatrix::process (const float* const* channelInputs, float* const* channelReturns,
                              int numChannels, int numSamples, const FeedbackControls& controls) noexcept
{
    forChannelPairs (std::min (numChannels, static_cast<int> (returnSample.size())),
                     [&] (int first, auto lanes)
                     {
                         processLanes<lanes()> (static_cast<size_t> (first), channelInputs + first,
                                                channelReturns + first, numSamples, controls);
                     });
}

template <size_t lanes>
void FeedbackMatrix::processLanes (size_t first, const float* const* inputs, float* const* returns,
                                   int numSamples, const FeedbackControls& controls) noexcept
{
    const float tone = toneCoefficient (controls.cutoffHz);
    const ToneChain::Settings settings{highpassCoefficient, lowCoefficient, controls.lowGain, tone};
    std::array<ToneChain, lanes> chains;
    for (size_t k = 0; k < lanes; ++k)
        chains[k] = toneChain[first + k];
    // The channels' filters take turns, each waiting on its own latency while the other works.
    for (int i = 0; i < numSamples; ++i)
        for (size_t k = 0; k < lanes; ++k)
            returns[k][i] = 1.12f * chains[k].process (finiteOrZero (inputs[k][i]), settings);

    for (size_t k = 0; k < lanes; ++k)
    {
        // The saturation holds no state, so it runs over the whole run after the filters. The loop has its
        // own, lower ceiling than the chain, so a return never exceeds 0.96 × the feedback gain.
        float* const run = returns[k];
        softLimit (run, numSamples, 0.96f);
        for (int i = 0; i < numSamples; ++i)
            run[i] = finiteOrZero (run[i] * controls.feedbackGain);
        toneChain[first + k] = chains[k];
        if (numSamples > 0)
            returnSample[first + k] = run[numSamples - 1];
    }
}
} // namespace tharn::dsp
