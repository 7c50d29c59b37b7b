#include "InputStage.h"

#include "DspPrimitives.h"

namespace tharn::dsp
{
void InputStage::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    dcX1.assign (static_cast<size_t> (numChannels), 0.0f);
    dcY1.assign (static_cast<size_t> (numChannels), 0.0f);
    prepareSmoother (gain, sampleRate, 0.02, 1.0f);
}

void InputStage::setGainDecibels (float decibels) noexcept
{
    gain.setTargetValue (gainOf (decibels));
}

void InputStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), static_cast<int> (dcX1.size()));
    const int numSamples = buffer.getNumSamples();

    forEachRun (numSamples,
                [&] (int start, int runLength)
                {
                    // Stepped even without channels, so the ramp keeps time with the host.
                    gainRun.read (gain, runLength);
                    for (int ch = 0; ch < numChannels; ++ch)
                        processRun (ch, buffer.getWritePointer (ch, start), runLength, gainRun.values());
                });
}

void InputStage::processRun (int channel, float* samples, int numSamples, const RunValues& gains) noexcept
{
    const auto c = static_cast<size_t> (channel);
    const auto count = static_cast<size_t> (numSamples);

    RunValues gained;
    for (size_t n = 0; n < count; ++n)
        gained[n] = finiteOrZero (samples[n]) * gains[n];

    // Only the blocker carries state from sample to sample; the gain before it and the limit after it run
    // over the whole run at once.
    float x1 = dcX1[c];
    float y1 = dcY1[c];
    for (size_t n = 0; n < count; ++n)
    {
        y1 = finiteOrZero ((gained[n] - x1) + 0.995f * y1);
        x1 = gained[n];
        samples[n] = 1.08f * y1;
    }
    dcX1[c] = x1;
    dcY1[c] = y1;

    fast::tanh (samples, numSamples);
    for (size_t n = 0; n < count; ++n)
        samples[n] /= 1.08f;
}
} // namespace tharn::dsp
