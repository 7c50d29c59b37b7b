/*
 * Turns the smoothed mix and output level into per-sample gains, then sums dry and wet through
 * them in short runs. prepare sets the ramps' starting points, setTargets aims them, and process
 * moves them on by the samples it handles. The gains are worked out once per run, before the
 * channel loop, so all channels fade in step. blendWetChannels shares no state with the class and
 * rewrites the wet buffer in place.
 */
#include "MixStage.h"

#include "DspPrimitives.h"

namespace tharn::dsp
{
void MixStage::prepare (double sampleRate)
{
    // Parameters are not read here: the first block ramps from these values to the current settings.
    prepareSmoother (mix, sampleRate, 0.02, 0.54f);
    prepareSmoother (outputGain, sampleRate, 0.02, 1.0f);
}

void MixStage::setTargets (float mixPercent, float outputGainDb) noexcept
{
    // 54 becomes 0.54 and 130 is held at 1, which keeps the crossfade angle within a quarter turn.
    mix.setTargetValue (juce::jlimit (0.0f, 1.0f, mixPercent * 0.01f));
    outputGain.setTargetValue (outputGainOf (outputGainDb));
}

void MixStage::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer,
                        const juce::AudioBuffer<float>& wetBuffer) noexcept
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    const int dryChannels = dryBuffer.getNumChannels();
    const int wetChannels = wetBuffer.getNumChannels();
    static constexpr RunValues silence{}; // a channel missing from either side

    forEachRun (
        numSamples,
        [&] (int start, int runLength)
        {
            const auto count = static_cast<size_t> (runLength);
            const bool mixesKept = mixRun.read (mix, runLength);
            gainRun.read (outputGain, runLength);
            const auto& mixes = mixRun.values();
            const auto& gains = gainRun.values();
            // Kept mixes are the law's own position, so the loop below would keep the gains as they are.
            for (size_t n = 0; n < (mixesKept ? 0 : count); ++n)
            {
                // The position starts as NaN, which equals nothing, so the first sample always
                // computes the gains.
                if (mixes[n] != lawPosition)
                {
                    lawPosition = mixes[n];
                    const float angle = mixes[n] * 1.5707964f;
                    dryGain = std::cos (angle);
                    // At a mix of 0.54 the angle is about 0.848: dry gain 0.661, wet gain 0.750 *
                    // 1.264 = 0.948.
                    wetGain = std::sin (angle) * (1.08f + 0.34f * mixes[n]);
                }
                dryGains[n] = dryGain;
                wetGains[n] = wetGain;
            }

            for (int ch = 0; ch < numChannels; ++ch)
            {
                const float* dry = ch < dryChannels ? dryBuffer.getReadPointer (ch, start) : silence.data();
                const float* wet = ch < wetChannels ? wetBuffer.getReadPointer (ch, start) : silence.data();
                float* samples = buffer.getWritePointer (ch, start);
                for (size_t n = 0; n < count; ++n)
                    samples[n] = finiteOrZero ((dry[n] * dryGains[n] + wet[n] * wetGains[n]) * gains[n]);
            }
        });
}

void blendWetChannels (juce::AudioBuffer<float>& wetBuffer, int numSamples) noexcept
{
    // The caller must supply at least two channels holding numSamples each.
    float* left = wetBuffer.getWritePointer (0);
    float* right = wetBuffer.getWritePointer (1);

    for (int n = 0; n < numSamples; ++n)
    {
        // Both inputs are copied first, or the right side would take in the already blended left.
        // An input of 1 and 0 gives 0.88 and 0.12.
        const float l = left[n];
        const float r = right[n];
        left[n] = finiteOrZero (0.88f * l + 0.12f * r);
        right[n] = finiteOrZero (0.88f * r + 0.12f * l);
    }
}
} // namespace tharn::dsp
