#include "DarkChamberEngine.h"

#include "DspPrimitives.h"

#include <algorithm>

namespace tharn::dsp
{
namespace
{
constexpr std::array<float, 4> combMs{43.7f, 57.1f, 71.9f, 89.3f};
constexpr std::array<float, 2> diffuserMs{6.7f, 11.3f};
constexpr float channelSpreadMs = 0.85f;

/** The milliseconds are summed in float and converted to samples in double, truncating. */
DarkChamberEngine::DelayLine makeLine (float ms, double sampleRate)
{
    const int samples = static_cast<int> (static_cast<double> (ms) * sampleRate * 0.001);
    DarkChamberEngine::DelayLine line;
    line.buffer.assign (static_cast<size_t> (samples < 2 ? 1 : samples), 0.0f);
    return line;
}

/** The sample written one buffer length ago, about to be overwritten. */
float delayedSample (const DarkChamberEngine::DelayLine& line) noexcept
{
    return line.buffer[static_cast<size_t> (line.writeIndex)];
}

void push (DarkChamberEngine::DelayLine& line, float value) noexcept
{
    line.buffer[static_cast<size_t> (line.writeIndex)] = finiteOrZero (value);
    line.writeIndex = nextIndex (line.writeIndex, static_cast<int> (line.buffer.size()));
}

/** Not a textbook all-pass: the output is the delayed sample minus the input, and the stored value is the
    input plus the gain times the delayed sample. */
float diffuse (DarkChamberEngine::DelayLine& line, float input, float gain) noexcept
{
    const float delayed = delayedSample (line);
    push (line, delayed * gain + input);
    return delayed - input;
}
} // namespace

void DarkChamberEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    dampingCoefficient.prepare (sampleRate);
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    combs.resize (size);
    diffusers.resize (size);
    for (size_t c = 0; c < size; ++c)
    {
        // A constant offset rather than a multiple of the channel index: every channel after the first
        // shares the same slightly longer lines.
        const float spread = c == 0 ? 0.0f : channelSpreadMs;
        for (size_t i = 0; i < combMs.size(); ++i)
            combs[c][i] = makeLine (combMs[i] + spread, sampleRate);
        for (size_t i = 0; i < diffuserMs.size(); ++i)
            diffusers[c][i] = makeLine (diffuserMs[i] + 0.25f * spread, sampleRate);
    }
}

DarkChamberControls DarkChamberEngine::controlsFor (float smoothedShameCutoffHz, float smoothedDecaySeconds,
                                                    float smoothedChamber, float blockDrift) noexcept
{
    const float dampingHz =
        smoothedShameCutoffHz < 600.0f ? 600.0f : std::min (smoothedShameCutoffHz, 12000.0f);
    const float decayAmount =
        smoothedDecaySeconds < 0.2f ? 0.0f : (std::min (smoothedDecaySeconds, 20.0f) - 0.2f) / 19.8f;
    return {dampingHz, decayAmount, 0.34f * smoothedChamber + 0.06f * blockDrift};
}

const DarkChamberEngine::DelayLine& DarkChamberEngine::getComb (int channel, int index) const noexcept
{
    return combs[static_cast<size_t> (channel)][static_cast<size_t> (index)];
}

const DarkChamberEngine::DelayLine& DarkChamberEngine::getDiffuser (int channel, int index) const noexcept
{
    return diffusers[static_cast<size_t> (channel)][static_cast<size_t> (index)];
}

void DarkChamberEngine::process (int channel, float* samples, int numSamples,
                                 const DarkChamberControls& controls) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= combs.size())
        return;

    const float damping = dampingCoefficient (controls.dampingHz);

    float loopGain = 0.38f + 0.52f * controls.decayAmount;
    loopGain = loopGain < 0.15f ? 0.15f : std::min (loopGain, 0.94f);

    float diffusion = 0.38f + controls.diffusionAmount;
    diffusion = diffusion < 0.35f ? 0.35f : std::min (diffusion, 0.78f);

    for (int i = 0; i < numSamples; ++i)
    {
        const float excitation = 0.36f * finiteOrZero (samples[i]);

        // Each comb contributes its raw delayed sample; only what goes back into the loop is damped.
        float combSum = 0.0f;
        for (auto& line : combs[c])
        {
            const float delayed = delayedSample (line);
            line.filterState = (1.0f - damping) * delayed + damping * line.filterState;
            push (line, line.filterState * loopGain + excitation);
            combSum += delayed;
        }

        const float first = diffuse (diffusers[c][0], combSum * 0.25f, diffusion);
        samples[i] = finiteOrZero (diffuse (diffusers[c][1], first, diffusion));
    }
}
} // namespace tharn::dsp
