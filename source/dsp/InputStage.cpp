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
    gain.setTargetValue (decibelsToGain (decibels));
}

void InputStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), static_cast<int> (dcX1.size()));
    const int numSamples = buffer.getNumSamples();

    for (int n = 0; n < numSamples; ++n)
    {
        // Stepped even without channels, so the ramp keeps time with the host.
        const float g = gain.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = static_cast<size_t> (ch);
            const float v = finiteOrZero (buffer.getSample (ch, n)) * g;
            const float blocked = finiteOrZero ((v - dcX1[c]) + 0.995f * dcY1[c]);
            dcX1[c] = v;
            dcY1[c] = blocked;
            buffer.setSample (ch, n, fast::tanh (1.08f * blocked) / 1.08f);
        }
    }
}
} // namespace tharn::dsp
