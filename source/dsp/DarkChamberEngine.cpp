#include "DarkChamberEngine.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <cstdint>

namespace tharn::dsp
{
namespace
{
constexpr std::array<float, 4> combMs{43.7f, 57.1f, 71.9f, 89.3f};
constexpr std::array<float, 2> diffuserMs{6.7f, 11.3f};
constexpr float channelSpreadMs = 0.85f;

/** The four combs side by side, one lane each: the compiler's vector extension, SSE2 or NEON. */
using CombLanes = float __attribute__ ((vector_size (16)));
using CombLaneBits = std::int32_t __attribute__ ((vector_size (16)));

/** finiteOrZero in every lane: only infinities and NaNs have magnitude bits above FLT_MAX's. */
CombLanes finiteOrZeroLanes (CombLanes x) noexcept
{
    const auto bits = reinterpret_cast<CombLaneBits> (x);
    return reinterpret_cast<CombLanes> (bits & ((bits & 0x7fffffff) <= 0x7f7fffff));
}

/** The milliseconds are summed in float and converted to samples in double, truncating. */
DarkChamberEngine::DelayLine makeLine (float ms, double sampleRate)
{
    const int samples = static_cast<int> (static_cast<double> (ms) * sampleRate * 0.001);
    DarkChamberEngine::DelayLine line;
    line.buffer.assign (static_cast<size_t> (samples < 2 ? 1 : samples), 0.0f);
    return line;
}

/** Calls body (cells, from, count) for each stretch of a run of numSamples in which none of the lines wraps,
    cells[k] pointing at line k's write position, then moves every write index past the stretch. A line's
    delay is its length, so a sample reads the cell it is about to overwrite: within a stretch each cell is
    read once before it is written, and what a stretch reads was written before it, as one sample at a time
    would have it. A line shorter than the run only makes more stretches. */
template <size_t numLines, typename Body>
void overRun (std::array<DarkChamberEngine::DelayLine, numLines>& lines, int numSamples, Body&& body) noexcept
{
    for (int from = 0; from < numSamples;)
    {
        int count = numSamples - from;
        std::array<float*, numLines> cells;
        for (size_t k = 0; k < numLines; ++k)
        {
            auto& line = lines[k];
            count = std::min (count, static_cast<int> (line.buffer.size()) - line.writeIndex);
            cells[k] = line.buffer.data() + line.writeIndex;
        }

        body (cells, from, count);

        for (auto& line : lines)
        {
            line.writeIndex += count;
            if (line.writeIndex == static_cast<int> (line.buffer.size()))
                line.writeIndex = 0;
        }
        from += count;
    }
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

    withWidestVectors (
        [&]
        {
            const float damping = dampingCoefficient (controls.dampingHz);

            float loopGain = 0.38f + 0.52f * controls.decayAmount;
            loopGain = loopGain < 0.15f ? 0.15f : std::min (loopGain, 0.94f);

            float diffusion = 0.38f + controls.diffusionAmount;
            diffusion = diffusion < 0.35f ? 0.35f : std::min (diffusion, 0.78f);

            // Each comb contributes its raw delayed sample; only what goes back into its loop is damped. The
            // damping low-passes are the only recursion, so the four combs run side by side as lanes, one
            // sample at a time. Every sample's sum starts from 0 and takes the combs in order: float addition
            // is not associative.
            for (int i = 0; i < numSamples; ++i)
                samples[i] = 0.36f * finiteOrZero (samples[i]);

            auto& combLines = combs[c];
            CombLanes state{combLines[0].filterState, combLines[1].filterState, combLines[2].filterState,
                            combLines[3].filterState};
            overRun (combLines, numSamples,
                     [&] (const std::array<float*, 4>& cells, int from, int count)
                     {
                         float* const x = samples + from;
                         for (int i = 0; i < count; ++i)
                         {
                             const float excitation = x[i];
                             const float d0 = cells[0][i];
                             const float d1 = cells[1][i];
                             const float d2 = cells[2][i];
                             const float d3 = cells[3][i];
                             state = (1.0f - damping) * CombLanes{d0, d1, d2, d3} + damping * state;
                             const CombLanes fed = finiteOrZeroLanes (state * loopGain + excitation);
                             cells[0][i] = fed[0];
                             cells[1][i] = fed[1];
                             cells[2][i] = fed[2];
                             cells[3][i] = fed[3];
                             x[i] = (0.0f + d0 + d1 + d2 + d3) * 0.25f;
                         }
                     });
            for (size_t k = 0; k < combLines.size(); ++k)
                combLines[k].filterState = state[static_cast<int> (k)];

            // Not textbook all-passes: each one's output is its delayed sample minus its input, and it stores
            // the input plus the gain times the delayed sample. Nothing here is recursive within a stretch.
            overRun (diffusers[c], numSamples,
                     [&] (const std::array<float*, 2>& cells, int from, int count)
                     {
                         float* const x = samples + from;
                         for (int i = 0; i < count; ++i)
                         {
                             const float input = x[i];
                             const float delayed0 = cells[0][i];
                             cells[0][i] = finiteOrZero (delayed0 * diffusion + input);
                             const float first = delayed0 - input;
                             const float delayed1 = cells[1][i];
                             cells[1][i] = finiteOrZero (delayed1 * diffusion + first);
                             x[i] = finiteOrZero (delayed1 - first);
                         }
                     });
        });
}
} // namespace tharn::dsp
