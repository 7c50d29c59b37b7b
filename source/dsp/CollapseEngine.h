#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tharn::dsp
{
/** Makes the signal give way at random moments: each channel's gain now and then drops suddenly and recovers
    within a few milliseconds, under a slow random wobble of the level. Transparent when chaos is 0. */
class CollapseEngine
{
public:
    /** Per-sample settings derived once per sample from the smoothed chaos. */
    struct CollapseControls
    {
        float chaos;
        float dropChance;
        float dropGain;
    };

    void prepare (int numChannels);

    /** A run of one channel's samples in place, at steady controls. Channels that were not prepared pass
        through untouched. */
    void process (int channel, float* samples, int numSamples, const CollapseControls& controls) noexcept;

    /** The same run of channels 0 to numChannels − 1 at once, channelSamples[c] holding channel c's. */
    void process (float* const* channelSamples, int numChannels, int numSamples,
                  const CollapseControls& controls) noexcept;

    float processSample (int channel, float input, float chaos, float dropChance, float dropGain) noexcept
    {
        process (channel, &input, 1, {chaos, dropChance, dropGain});
        return input;
    }

    /** The controls for a smoothed chaos, clamped to [0, 1]. */
    static CollapseControls controlsFor (float smoothedChaos) noexcept;

private:
    template <size_t lanes>
    void processLanes (size_t first, float* const* samples, int numSamples,
                       const CollapseControls& controls) noexcept;

    std::vector<float> gain;
    std::vector<float> wobble;
    std::vector<std::uint32_t> rngState;
};
} // namespace tharn::dsp
