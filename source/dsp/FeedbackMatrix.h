#pragma once

#include "DspPrimitives.h"

#include <cstddef>
#include <vector>

namespace tharn::dsp
{
/** Closes the wet chain into a loop, one channel into itself: the chain's output loses its DC, gains a little
    low-end weight, is darkened like the shame filter, saturated and scaled, and comes back one sample later
   at the head of the same channel's chain. */
class FeedbackMatrix
{
public:
    /** Per-sample settings derived once per sample from the smoothed macro targets. */
    struct FeedbackControls
    {
        float lowGain;
        float cutoffHz;
        float feedbackGain;
    };

    void prepare (double newSampleRate, int numChannels);

    /** The value to add to the channel's input at the next sample; 0 for a channel that was not prepared. */
    float getReturn (int channel) const noexcept
    {
        const auto c = static_cast<size_t> (channel);
        return c < returnSample.size() ? returnSample[c] : 0.0f;
    }

    /** Takes a run of the channel's chain output at steady controls; `returns` receives the return that
        follows each sample, and the last stays as the channel's next return. Channels that were not prepared
        are ignored. */
    void process (int channel, const float* input, float* returns, int numSamples,
                  const FeedbackControls& controls) noexcept;

    /** The same run of channels 0 to numChannels − 1 at once, channelInputs[c] and channelReturns[c] being
        channel c's. */
    void process (const float* const* channelInputs, float* const* channelReturns, int numChannels,
                  int numSamples, const FeedbackControls& controls) noexcept;

    void processSample (int channel, float input, float lowGain, float cutoffHz, float feedbackGain) noexcept
    {
        float next;
        process (channel, &input, &next, 1, {lowGain, cutoffHz, feedbackGain});
    }

    /** The controls for the smoothed weight, shame cutoff and feedback; the cutoff is limited later, per
     * call. */
    static FeedbackControls controlsFor (float smoothedWeight, float smoothedShameCutoffHz,
                                         float smoothedFeedback) noexcept;

    /** The chain's final saturation: 0.98 × tanh(z × drive / 0.98), 0 when the product is not finite. */
    static float wetDrive (float chainValue, float drive) noexcept
    {
        return softLimit (chainValue * drive, 0.98f);
    }

    /** The same over a run, in place. */
    static void wetDrive (float* samples, int numSamples, float drive) noexcept;

private:
    template <size_t lanes>
    void processLanes (size_t first, const float* const* inputs, float* const* returns, int numSamples,
                       const FeedbackControls& controls) noexcept;

    double sampleRate = 44100.0;
    float highpassCoefficient = 0.0f;
    float lowCoefficient = 0.0f;
    OnePoleCoefficientCache toneCoefficient;
    std::vector<float> returnSample;
    std::vector<ToneChain> toneChain;
};
} // namespace tharn::dsp
