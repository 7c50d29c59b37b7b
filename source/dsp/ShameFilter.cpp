#include "ShameFilter.h"

#include "DspPrimitives.h"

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
    toneChain.assign (size, {});
}

float ShameFilter::bodyGainFor (float smoothedWeight) noexcept
{
    return juce::jlimit (0.0f, 0.36f, 0.36f * smoothedWeight);
}

void ShameFilter::process (int channel, float* samples, int numSamples, float cutoffHz,
                           float bodyGain) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= toneChain.size())
        return;

    const float lowpass = lowpassCoefficient (cutoffHz);
    const ToneChain::Settings settings{highpassCoefficient, bodyCoefficient, bodyGain, lowpass};
    ToneChain chain = toneChain[c];
    for (int i = 0; i < numSamples; ++i)
        samples[i] = finiteOrZero (chain.process (finiteOrZero (samples[i]), settings));
    toneChain[c] = chain;
}
} // namespace tharn::dsp
