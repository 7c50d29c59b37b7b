#pragma once

#include "DspPrimitives.h"

#include <cstddef>
#include <vector>

namespace tharn::dsp
{
/** The wet chain's tone stage: a 42 Hz high-pass clears DC and rumble, the band below 260 Hz is boosted by
   the weight control, and a one-pole low-pass set by the shame macro darkens the rest. First order
   throughout, one state set per channel. */
class ShameFilter
{
public:
    void prepare (double newSampleRate, int numChannels);

    /** A run of one channel's samples in place, at steady controls. Channels that were not prepared pass
        through untouched. */
    void process (int channel, float* samples, int numSamples, float cutoffHz, float bodyGain) noexcept;

    /** The same run of channels 0 to numChannels − 1 at once, channelSamples[c] holding channel c's. */
    void process (float* const* channelSamples, int numChannels, int numSamples, float cutoffHz,
                  float bodyGain) noexcept;

    float processSample (int channel, float input, float cutoffHz, float bodyGain) noexcept
    {
        process (channel, &input, 1, cutoffHz, bodyGain);
        return input;
    }

    /** The body boost for a smoothed weight in [0, 1]: up to +36 % below 260 Hz. */
    static float bodyGainFor (float smoothedWeight) noexcept;

private:
    template <size_t lanes>
    void processLanes (size_t first, float* const* samples, int numSamples, float cutoffHz,
                       float bodyGain) noexcept;

    double sampleRate = 44100.0;
    float highpassCoefficient = 0.0f;
    float bodyCoefficient = 0.0f;
    OnePoleCoefficientCache lowpassCoefficient;
    std::vector<ToneChain> toneChain;
};
} // namespace tharn::dsp
