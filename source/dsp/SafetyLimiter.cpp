#include "SafetyLimiter.h"

#include "DspPrimitives.h"

namespace tharn::dsp
{
void SafetyLimiter::prepare (double sampleRate)
{
    prepareSmoother (ceiling, sampleRate, 0.005, ceilingGain);
}

void SafetyLimiter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    for (int n = 0; n < numSamples; ++n)
    {
        const float k = ceiling.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.setSample (ch, n, softLimit (buffer.getSample (ch, n), k));
    }
}
} // namespace tharn::dsp
