#pragma once

#include "DspPrimitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace tharn::dsp
{
/** Asymmetric, normalised tanh saturator after the input stage. Drive rises with the master macro and the
    weight target; a small bias tilts the curve so the two half-waves distort differently. Keeps no
    per-channel state, so it processes every channel of the buffer. */
class PreampStage
{
public:
    void prepare (double sampleRate);
    void setTargets (float tharnAmount, float weight, bool oversampling) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    juce::SmoothedValue<float> drive;
    juce::SmoothedValue<float> bias;
    // The curve's normalisation for the drive and bias it was last computed for.
    float curveDrive = std::numeric_limits<float>::quiet_NaN();
    float curveBias = 0.0f;
    float norm = 1.0f;
    float offset = 0.0f;
    // Kept from run to run while the smoothers hold.
    KeptSmootherRun driveRun, biasRun;
    RunValues offsets{}, norms{};
};
} // namespace tharn::dsp
