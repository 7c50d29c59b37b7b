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

float ShameFilter::processSample (int channel, float input, float cutoffHz, float bodyGain) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= lowpassState.size())
        return input;

    const float x = finiteOrZero (input);
    const float highpassed = finiteOrZero ((x - hpX1[c]) + highpassCoefficient * hpY1[c]);
    hpX1[c] = x;
    hpY1[c] = highpassed;

    bodyState[c] = bodyCoefficient * bodyState[c] + (1.0f - bodyCoefficient) * highpassed;
    const float boosted = highpassed + bodyState[c] * bodyGain;

    const float lowpass = lowpassCoefficient (cutoffHz);
    lowpassState[c] = lowpass * lowpassState[c] + (1.0f - lowpass) * boosted;
    return finiteOrZero (lowpassState[c]);
}
} // namespace tharn::dsp
