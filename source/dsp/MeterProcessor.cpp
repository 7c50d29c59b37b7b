#include "MeterProcessor.h"

namespace tharn::dsp
{
void MeterProcessor::process (const juce::AudioBuffer<float>& buffer,
                              std::array<std::atomic<float>, 2>& levels,
                              std::array<std::atomic<int>, 2>& clipHolds) const noexcept
{
    const int numSamples = buffer.getNumSamples();

    for (int k = 0; k < 2; ++k)
    {
        float peak = 0.0f;
        float level = floorDb;

        if (k < buffer.getNumChannels() && numSamples >= 1)
        {
            const float* samples = buffer.getReadPointer (k);
            for (int n = 0; n < numSamples; ++n)
            {
                // Written so that a NaN sample never wins the comparison.
                const float magnitude = std::abs (samples[n]);
                if (magnitude > peak)
                    peak = magnitude;
            }
            if (peak > 0.0f)
                level = std::max (floorDb, 20.0f * std::log10 (peak));
        }

        const float previous = levels[k].load();
        const float fallen =
            previous + static_cast<float> (numSamples) * -0.08f * 44100.0f / static_cast<float> (sampleRate);
        const float next = level > previous ? level : fallen;
        levels[k].exchange (std::max (floorDb, next));

        const int hold = clipHolds[k].load();
        if (peak >= 0.999f)
            clipHolds[k].exchange (static_cast<int> (sampleRate * 0.75));
        else
            clipHolds[k].exchange (std::max (0, hold - numSamples));
    }
}
} // namespace tharn::dsp
