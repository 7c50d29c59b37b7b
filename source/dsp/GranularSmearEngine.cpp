#include "GranularSmearEngine.h"

#include "DspPrimitives.h"

#include <algorithm>

namespace tharn::dsp
{
void GranularSmearEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    // The longest tap reaches 2.43 × 240 ms + 2.2 × 228 ms ≈ 1.085 s behind the write position.
    bufferLength = static_cast<int> (std::ceil (1.1 * sampleRate));
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    buffers.assign (size, std::vector<float> (static_cast<size_t> (bufferLength), 0.0f));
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
    const int length = static_cast<int> (buffers[c].size());
    int write = writeIndex[c];
    std::uint32_t state = rngState[c];

    const float base = static_cast<float> (sampleRate) * controls.grainMs * 0.001f;
    const float spread = controls.scatter * base * 0.95f;

    for (int i = 0; i < numSamples; ++i)
    {
        const float input = samples[i];
        buffer[write] = finiteOrZero (input);

        // The generator advances four steps on every sample, whether or not the taps are heard.
        const std::uint32_t x1 = random::next (state);
        const std::uint32_t x2 = random::next (x1);
        const std::uint32_t x3 = random::next (x2);
        const std::uint32_t x4 = random::next (x3);
        state = x4;

        // A negative distance reads ahead of the write position, which wraps to the oldest material.
        const float sign = random::bipolar (x4) < controls.flipThreshold ? -1.0f : 1.0f;
        const float distance1 = (base + spread * random::bipolar (x1)) * sign;
        const float distance2 = base * 1.71f + spread * random::bipolar (x2) * 1.7f;
        const float distance3 = (base * 2.43f + spread * random::bipolar (x3) * 2.2f) * sign;

        float sum = 0.0f;
        if (length >= 2)
        {
            const float now = static_cast<float> (write);
            sum = (readFractional (buffer, length, now - distance1) +
                   readFractional (buffer, length, now - distance2)) +
                  readFractional (buffer, length, now - distance3);
        }

        write = nextIndex (write, bufferLength);
        samples[i] = finiteOrZero (input * (1.0f - controls.wet) + (sum / 3.0f) * controls.wet);
    }
    writeIndex[c] = write;
    rngState[c] = state;
}
} // namespace tharn::dsp
