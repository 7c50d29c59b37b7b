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
    hpX1.assign (size, 0.0f);
    hpY1.assign (size, 0.0f);
    toneState.assign (size, 0.0f);
    lowState.assign (size, 0.0f);
}

FeedbackMatrix::FeedbackControls FeedbackMatrix::controlsFor (float smoothedWeight,
                                                              float smoothedShameCutoffHz,
                                                              float smoothedFeedback) noexcept
{
    return {juce::jlimit (0.0f, 0.26f, 0.26f * smoothedWeight), smoothedShameCutoffHz,
            juce::jlimit (0.0f, 0.98f, smoothedFeedback)};
}

void FeedbackMatrix::processSample (int channel, float input, float lowGain, float cutoffHz,
                                    float feedbackGain) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= returnSample.size())
        return;

    const float x = finiteOrZero (input);
    const float highpassed = finiteOrZero (highpassCoefficient * hpY1[c] + (x - hpX1[c]));
    hpX1[c] = x;
    hpY1[c] = highpassed;

    lowState[c] = (1.0f - lowCoefficient) * highpassed + lowCoefficient * lowState[c];
    const float weighted = highpassed + lowState[c] * lowGain;

    const float tone = toneCoefficient (cutoffHz);
    toneState[c] = (1.0f - tone) * weighted + tone * toneState[c];

    // The loop has its own, lower ceiling than the chain, so a return never exceeds 0.96 × the feedback gain.
    returnSample[c] = finiteOrZero (softLimit (1.12f * toneState[c], 0.96f) * feedbackGain);
}
} // namespace tharn::dsp
