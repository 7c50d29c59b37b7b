#include "GranularSmearEngine.h"

#include "DspPrimitives.h"

#include <algorithm>
#include <array>

namespace tharn::dsp
{
void GranularSmearEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    // The longest tap reaches 2.43 × 240 ms + 2.2 × 228 ms ≈ 1.085 s behind the write position.
    bufferLength = static_cast<int> (std::ceil (1.1 * sampleRate));
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    // One cell more than the length: the last mirrors the first, so a tap's second cell is always the next.
    buffers.assign (size, std::vector<float> (static_cast<size_t> (bufferLength) + 1, 0.0f));
    writeIndex.assign (size, 0);
    rngState.resize (size);
    for (size_t c = 0; c < size; ++c)
        rngState[c] = 2356u + 3571u * static_cast<std::uint32_t> (c);
}

GranularSmearControls GranularSmearEngine::controlsFor (float smoothedSmear, float smoothedScatter,
                                                        float smoothedReverseMix) noexcept
{
    const float smear = std::clamp (smoothedSmear, 0.0f, 1.0f);
    const float scatter = std::clamp (smoothedScatter, 0.0f, 1.0f);
    const float reverse = std::clamp (smoothedReverseMix, 0.0f, 1.0f);
    return {240.0f - 212.0f * smear, scatter, 2.0f * reverse - 1.0f,
            std::clamp (0.48f * smear + 0.1f * reverse, 0.0f, 0.62f)};
}

std::uint32_t GranularSmearEngine::getGeneratorState (int channel) const noexcept
{
    const auto c = static_cast<size_t> (channel);
    return c < rngState.size() ? rngState[c] : 0u;
}

void GranularSmearEngine::process (int channel, float* samples, int numSamples,
                                   const GranularSmearControls& controls) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= buffers.size())
        return;

    float* const buffer = buffers[c].data();
    const int length = bufferLength;
    const auto span = static_cast<float> (length);
    int write = writeIndex[c];
    std::uint32_t state = rngState[c];

    const float base = static_cast<float> (sampleRate) * controls.grainMs * 0.001f;
    const float spread = controls.scatter * base * 0.95f;

    // No tap reaches further than base × 2.43 + spread × 2.2 (the margin covers the rounding of the
    // distances), so with every distance under one length a tap's position lies within one length of the
    // buffer and a single add or subtract wraps it, to the same bits as the general wrap. Controls beyond
    // that take the general wrap.
    const float reach = std::abs (base) * 2.43f + std::abs (spread) * 2.2f;
    const bool withinOneLength = reach * 1.001f + 1.0f < span;

    forEachRunOnWidestVectors (
        numSamples,
        [&] (int start, int n)
        {
            float* const run = samples + start;

            // The generator advances four steps on every sample, whether or not the taps are heard.
            random::RunDraws<4> draws;
            state = random::drawRun (state, draws, n);
            const auto& [draw1, draw2, draw3, draw4] = draws;
            std::array<int, blockRunLength> writeAt;
            write = circularPositions (write, length, writeAt.data(), n);

            // The taps' positions depend only on the draws, so they are worked out for the whole run
            // at once. A negative distance reads ahead of the write position, which wraps to the
            // oldest material.
            std::array<std::array<float, blockRunLength>, 3> position;
            for (int i = 0; i < n; ++i)
            {
                const float sign = random::bipolar (draw4[i]) < controls.flipThreshold ? -1.0f : 1.0f;
                const float distance1 = (base + spread * random::bipolar (draw1[i])) * sign;
                const float distance2 = base * 1.71f + spread * random::bipolar (draw2[i]) * 1.7f;
                const float distance3 = (base * 2.43f + spread * random::bipolar (draw3[i]) * 2.2f) * sign;
                const auto now = static_cast<float> (writeAt[i]);
                position[0][i] = now - distance1;
                position[1][i] = now - distance2;
                position[2][i] = now - distance3;
            }
            // Positions the general wrap has brought into the buffer pass the single wrap below
            // unchanged.
            if (!withinOneLength)
                for (auto& tap : position)
                    std::transform (tap.begin(), tap.begin() + n, tap.begin(),
                                    [length] (float p) { return wrapPosition (p, length); });

            std::array<std::array<int, blockRunLength>, 3> cell;
            std::array<std::array<float, blockRunLength>, 3> fraction;
            for (size_t tap = 0; tap < 3; ++tap)
                for (int i = 0; i < n; ++i)
                {
                    const float wrapped = wrapWithinOneLength (position[tap][i], span);
                    cell[tap][i] = static_cast<int> (wrapped);
                    fraction[tap][i] = wrapped - static_cast<float> (cell[tap][i]);
                }

            // Each sample is recorded before its own taps read, and a cell that a later sample of the
            // run records still holds the older material, exactly as sample by sample.
            std::array<float, blockRunLength> sum;
            for (int i = 0; i < n; ++i)
            {
                const float x = finiteOrZero (run[i]);
                buffer[writeAt[i]] = x;
                if (writeAt[i] == 0)
                    buffer[length] = x;
                const auto tapAt = [&] (size_t tap)
                {
                    const float* const pair = buffer + cell[tap][i];
                    return pair[0] + fraction[tap][i] * (pair[1] - pair[0]);
                };
                sum[i] = length >= 2 ? (tapAt (0) + tapAt (1)) + tapAt (2) : 0.0f;
            }

            for (int i = 0; i < n; ++i)
                run[i] = finiteOrZero (run[i] * (1.0f - controls.wet) + (sum[i] / 3.0f) * controls.wet);
        });
    writeIndex[c] = write;
    rngState[c] = state;
}
} // namespace tharn::dsp
