#pragma once

#include "DspPrimitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tharn::dsp
{
/** First stage of the wet path: ramped input gain, a DC blocker (pole 0.995) and a gentle tanh limit, so
    everything downstream sees a centred signal of bounded level. Works in place on the host buffer. */
class InputStage
{
public:
    void prepare (double newSampleRate, int numChannels);
    void setGainDecibels (float decibels) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    void processRun (int channel, float* samples, int numSamples, const RunValues& gains) noexcept;

    double sampleRate = 44100.0;
    juce::SmoothedValue<float> gain;
    DecibelGainCache gainOf;
    KeptSmootherRun gainRun; // kept from run to run while the smoother holds
    std::vector<float> dcX1; // previous gained input, per channel
    std::vector<float> dcY1; // previous blocker output, per channel
};
} // namespace tharn::dsp
