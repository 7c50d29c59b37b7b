#pragma once

#include "DspPrimitives.h"

#include <array>
#include <vector>

namespace tharn::dsp
{
/** The dark chamber's per-sample controls, computed once per sample and shared by every channel. */
struct DarkChamberControls
{
    float dampingHz;       // corner of the low-pass inside each comb loop
    float decayAmount;     // 0..1, sets the comb loop gain
    float diffusionAmount; // raises the diffusers' recirculation
};

/** The reverberant stage: four parallel feedback combs (43.7 to 89.3 ms) with a low-pass in each loop, then
    two series diffusers (6.7 and 11.3 ms). Every channel after the first gets slightly longer lines so a
    stereo signal comes out decorrelated. */
class DarkChamberEngine
{
public:
    /** One circular delay whose length is its buffer size, with the comb's damping state. */
    struct DelayLine
    {
        std::vector<float> buffer;
        int writeIndex = 0;
        float filterState = 0.0f; // unused by the diffusers
    };

    void prepare (double newSampleRate, int numChannels);

    /** A run of one channel's samples in place, at steady controls. Channels that were not prepared pass
        through untouched. */
    void process (int channel, float* samples, int numSamples, const DarkChamberControls& controls) noexcept;

    float processSample (int channel, float input, float dampingHz, float decayAmount,
                         float diffusionAmount) noexcept
    {
        process (channel, &input, 1, {dampingHz, decayAmount, diffusionAmount});
        return input;
    }

    /** The controls for the processor's smoothed shame cutoff, decay time and chamber amount, and the block's
        drift. */
    static DarkChamberControls controlsFor (float smoothedShameCutoffHz, float smoothedDecaySeconds,
                                            float smoothedChamber, float blockDrift) noexcept;

    /** What the chain carries on with: the chamber's input mixed with its output. */
    static float blend (float chamberInput, float chamberOutput, float smoothedChamber) noexcept
    {
        return chamberInput * 0.66f + chamberOutput * (0.48f + 0.34f * smoothedChamber);
    }

    const DelayLine& getComb (int channel, int index) const noexcept;
    const DelayLine& getDiffuser (int channel, int index) const noexcept;

private:
    double sampleRate = 44100.0;
    OnePoleCoefficientCache dampingCoefficient;
    std::vector<std::array<DelayLine, 4>> combs;
    std::vector<std::array<DelayLine, 2>> diffusers;
};
} // namespace tharn::dsp
