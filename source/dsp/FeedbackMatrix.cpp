#include "FeedbackMatrix.h"

#include "DspPrimitives.h"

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
    if (c >= returnSample.size())
        return;

    const float tone = toneCoefficient (controls.cutoffHz);
    const ToneChain::Settings settings{highpassCoefficient, lowCoefficient, controls.lowGain, tone};
    ToneChain chain = toneChain[c];
    for (int i = 0; i < numSamples; ++i)
        returns[i] = 1.12f * chain.process (finiteOrZero (input[i]), settings);
    // The saturation holds no state, so it runs over the whole run after the filters. The loop has its own,
    // lower ceiling than the chain, so a return never exceeds 0.96 × the feedback gain.
    softLimit (returns, numSamples, 0.96f);
    for (int i = 0; i < numSamples; ++i)
        returns[i] = finiteOrZero (returns[i] * controls.feedbackGain);
    toneChain[c] = chain;
    if (numSamples > 0)
        returnSample[c] = returns[numSamples - 1];
}
} // namespace tharn::dsp
