#pragma once

#include "DspPrimitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace tharn::dsp
{
/** Equal-power dry/wet crossfade with a make-up gain on the wet side (1.08 at the centre rising to 1.42 at
    full wet, so a fully wet setting is not quieter than the dry signal), followed by the output gain. */
class MixStage
{
public:
    void prepare (double sampleRate);
    void setTargets (float mixPercent, float outputGainDb) noexcept;

    /** Writes buffer.getNumSamples() mixed samples into buffer; the dry and wet buffers may be longer. A
        channel missing from either side contributes 0. */
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer,
                  const juce::AudioBuffer<float>& wetBuffer) noexcept;

private:
    juce::SmoothedValue<float> mix;
    juce::SmoothedValue<float> outputGain;
    DecibelGainCache outputGainOf;
    // The crossfade gains for the mix position they were last computed for; they move only with the mix.
    float lawPosition = std::numeric_limits<float>::quiet_NaN();
    float dryGain = 0.0f;
    float wetGain = 0.0f;
    // Kept from run to run while the smoothers hold.
    KeptSmootherRun mixRun, gainRun;
    RunValues dryGains{}, wetGains{};
};

/** Cross-feeds 12 % of each of the first two wet channels into the other, narrowing the wet image a little
    before it meets the dry signal. Channels beyond the second are left alone. */
void blendWetChannels (juce::AudioBuffer<float>& wetBuffer, int numSamples) noexcept;
} // namespace tharn::dsp
