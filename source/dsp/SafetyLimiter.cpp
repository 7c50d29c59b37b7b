/*
 * Soft-clips every channel of the buffer in place, run by run, against one smoothed ceiling that
 * all channels share.
 */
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

    forEachRun (numSamples,
                [&] (int start, int runLength)
                {
                    // Read once per run, ahead of the channel loop: reading per channel would
                    // advance a moving ceiling for each one.
                    ceilingRun.read (ceiling, runLength);
                    for (int ch = 0; ch < numChannels; ++ch)
                        softLimit (buffer.getWritePointer (ch, start), runLength, ceilingRun.values().data());
                });
}
} // namespace tharn::dsp
