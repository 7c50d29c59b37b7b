#include "MeterProcessor.h"

#include <cstring>

namespace tharn::dsp
{
/** The largest magnitude, NaNs never winning. The maximum of a set is the same in any order, so sixteen lanes
    in four vectors keep their own maxima and are combined at the end: the four vectors do not wait on one
    another, which matters in short blocks. */
static float peakMagnitude (const float* samples, int numSamples) noexcept
{
    using Lanes = float __attribute__ ((vector_size (16)));
    constexpr int lanes = 4;
    constexpr int vectors = 4;
    const auto larger = [] (auto magnitude, auto peak) { return magnitude > peak ? magnitude : peak; };
    const auto magnitudeAt = [samples] (int n)
    {
        Lanes block;
        std::memcpy (&block, samples + n, sizeof block);
        return block < 0.0f ? -block : block;
    };

    std::array<Lanes, vectors> vectorMax{};
    int n = 0;
    for (; n + lanes * vectors <= numSamples; n += lanes * vectors)
        for (size_t v = 0; v < vectors; ++v)
            vectorMax[v] = larger (magnitudeAt (n + static_cast<int> (v) * lanes), vectorMax[v]);
    for (; n + lanes <= numSamples; n += lanes)
        vectorMax[0] = larger (magnitudeAt (n), vectorMax[0]);

    const Lanes laneMax = larger (larger (vectorMax[0], vectorMax[1]), larger (vectorMax[2], vectorMax[3]));
    float peak = 0.0f;
    for (int lane = 0; lane < lanes; ++lane)
        peak = larger (laneMax[lane], peak);
    for (; n < numSamples; ++n)
        peak = larger (std::abs (samples[n]), peak);
    return peak;
}

void MeterProcessor::process (const juce::AudioBuffer<float>& buffer,
                              std::array<std::atomic<float>, 2>& levels,
                              std::array<std::atomic<int>, 2>& clipHolds) const noexcept
{
    const int numSamples = buffer.getNumSamples();

    for (int k = 0; k < 2; ++k)
    {
        float peak = 0.0f;
        float level = floorDb;

        if (k < buffer.getNumChannels() && numSamples >= 1)
        {
            peak = peakMagnitude (buffer.getReadPointer (k), numSamples);
            if (peak > 0.0f)
                level = std::max (floorDb, 20.0f * std::log10 (peak));
        }

        // Only this thread writes the meters, and the editor reads each on its own, so plain stores do: a
        // locked exchange would cost more than the peak search of a short block.
        const float previous = levels[k].load (std::memory_order_relaxed);
        const float fallen =
            previous + static_cast<float> (numSamples) * -0.08f * 44100.0f / static_cast<float> (sampleRate);
        const float next = level > previous ? level : fallen;
        levels[k].store (std::max (floorDb, next), std::memory_order_relaxed);

        const int hold = clipHolds[k].load (std::memory_order_relaxed);
        if (peak >= 0.999f)
            clipHolds[k].store (static_cast<int> (sampleRate * 0.75), std::memory_order_relaxed);
        else
            clipHolds[k].store (std::max (0, hold - numSamples), std::memory_order_relaxed);
    }
}
} // namespace tharn::dsp
