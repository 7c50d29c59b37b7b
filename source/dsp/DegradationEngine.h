#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tharn::dsp
{
/** Per-sample settings of the degradation engine, derived once per sample from the smoothed amount. */
struct DegradationControls
{
    float amount = 0.0f;
    int holdLength = 1;
    float levels = 1048576.0f;
    float lag = 0.48f;
    float dropoutChance = 0.0f;
    float dropoutGain = 0.85f;
};

/** Wears the signal down like a failing digital recorder: sample-and-hold, coarse quantisation with a lag on
    the steps, rare single-sample dropouts and a little noise, all driven by one amount. Times are counted in
    samples, so the engine keeps no sample rate. */
class DegradationEngine
{
public:
    void prepare (int numChannels);

    /** A run of one channel's samples in place, at steady controls. Channels that were not prepared pass
        through untouched. */
    void process (int channel, float* samples, int numSamples, const DegradationControls& controls) noexcept;

    /** The same run of channels 0 to numChannels − 1 at once, channelSamples[c] holding channel c's. */
    void process (float* const* channelSamples, int numChannels, int numSamples,
                  const DegradationControls& controls) noexcept;

    float processSample (int channel, float input, const DegradationControls& controls) noexcept
    {
        process (channel, &input, 1, controls);
        return input;
    }

    /** The controls for a smoothed degradation amount and a smoothed chaos, each clamped to [0, 1]. */
    static DegradationControls controlsFor (float smoothedDegradation, float smoothedChaos) noexcept;

private:
    template <size_t lanes>
    void processLanes (size_t first, float* const* samples, int numSamples,
                       const DegradationControls& controls) noexcept;

    std::vector<float> heldSample;
    std::vector<float> lagState;
    std::vector<int> holdCounter;
    std::vector<std::uint32_t> rngState;
};
} // namespace tharn::dsp
