#pragma once

#include "dsp/DspPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tharn::test
{
/** Noise in [−amplitude, amplitude] from a seed, the same every run. */
inline std::vector<float> seededNoise (int numSamples, float amplitude, std::uint32_t seed)
{
    std::vector<float> noise (static_cast<size_t> (numSamples));
    for (auto& x : noise)
    {
        seed = dsp::random::next (seed);
        x = amplitude * dsp::random::bipolar (seed);
    }
    return noise;
}

/** Feeds each channel's input through two engines, one sample at a time and in runs whose lengths cycle
    through runLengths, with run(engine, channel, samples, count) processing a run in place. Fails at the
   first output sample whose bits differ, so a run never sounds different from the same samples taken singly.
 */
template <typename Engine, typename Run>
void expectRunsMatchSingleSamples (Engine& single, Engine& runs, const std::vector<std::vector<float>>& input,
                                   std::initializer_list<int> runLengths, Run run)
{
    const auto numSamples = static_cast<int> (input.front().size());
    auto expected = input;
    for (int n = 0; n < numSamples; ++n)
        for (int ch = 0; ch < static_cast<int> (input.size()); ++ch)
            run (single, ch, &expected[static_cast<size_t> (ch)][static_cast<size_t> (n)], 1);

    auto actual = input;
    const std::vector<int> lengths (runLengths);
    size_t next = 0;
    for (int start = 0; start < numSamples;)
    {
        const int count = std::min (lengths[next++ % lengths.size()], numSamples - start);
        for (int ch = 0; ch < static_cast<int> (input.size()); ++ch)
            run (runs, ch, &actual[static_cast<size_t> (ch)][static_cast<size_t> (start)], count);
        start += count;
    }

    for (size_t ch = 0; ch < input.size(); ++ch)
        for (size_t n = 0; n < input[ch].size(); ++n)
        {
            std::uint32_t want, got;
            std::memcpy (&want, &expected[ch][n], sizeof want);
            std::memcpy (&got, &actual[ch][n], sizeof got);
            ASSERT_EQ (got, want) << "channel " << ch << " sample " << n << ": " << actual[ch][n]
                                  << " instead of " << expected[ch][n];
        }
}
} // namespace tharn::test
