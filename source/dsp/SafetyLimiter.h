#pragma once

#include "DspPrimitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace tharn::dsp
{
/** Final tanh soft clipper: unit slope for small signals, never beyond −0.5 dBFS, always finite. */
class SafetyLimiter
{
public:
    void prepare (double sampleRate);
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    static constexpr float ceilingGain = 0.94406086f; // −0.5 dBFS

private:
    juce::SmoothedValue<float> ceiling;
    KeptSmootherRun ceilingRun; // kept from run to run while the smoother holds
};
} // namespace tharn::dsp
