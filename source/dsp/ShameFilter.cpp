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
    lowpassState.assign (size, 0.0f);
    bodyState.assign (size, 0.0f);
    hpX1.assign (size, 0.0f);
    hpY1.assign (size, 0.0f);
}

float ShameFilter::bodyGainFor (float smoothedWeight) noexcept
{
    return juce::jlimit (0.0f, 0.36f, 0.36f * smoothedWeight);
}

void ShameFilter::process (int channel, float* samples, int numSamples, float cutoffHz,
                           float bodyGain) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= lowpassState.size())
        return;

    const float lowpass = lowpassCoefficient (cutoffHz);
    float previousInput = hpX1[c];
    float highpassed = hpY1[c];
    float body = bodyState[c];
    float low = lowpassState[c];
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = finiteOrZero (samples[i]);
        highpassed = finiteOrZero ((x - previousInput) + highpassCoefficient * highpassed);
        previousInput = x;

        body = bodyCoefficient * body + (1.0f - bodyCoefficient) * highpassed;
        const float boosted = highpassed + body * bodyGain;

        low = lowpass * low + (1.0f - lowpass) * boosted;
        samples[i] = finiteOrZero (low);
    }
    hpX1[c] = previousInput;
    hpY1[c] = highpassed;
    bodyState[c] = body;
    lowpassState[c] = low;
}
} // namespace tharn::dsp
