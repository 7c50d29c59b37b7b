#pragma once

#include "dsp/DspPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>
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

/** Fails at the first sample, channel by channel, whose bits differ. */
inline void expectSameBits (const std::vector<std::vector<float>>& expected,
                            const std::vector<std::vector<float>>& actual)
{
    for (size_t ch = 0; ch < expected.size(); ++ch)
        for (size_t n = 0; n < expected[ch].size(); ++n)
        {
            std::uint32_t want, got;
            std::memcpy (&want, &expected[ch][n], sizeof want);
            std::memcpy (&got, &actual[ch][n], sizeof got);
            if (got != want)
            {
                ADD_FAILURE() << "channel " << ch << " sample " << n << ": " << actual[ch][n]
                              << " instead of " << expected[ch][n];
                return;
            }
        }
}

/** Feeds two channels of loud noise, with a NaN and an infinity planted in them, through two engines made
    ready by prepare(engine): one a sample at a time, the other in runs of 64, 1, 37, 150 and 5 samples in
    turn, with run(engine, channel, samples, count, runIndex) processing a run in place. runIndex counts the
    runs from 0; a single sample gets the index of the run it falls in, so run can change the controls between
    runs. Fails at the first output sample whose bits differ, so a run never sounds different from the same
    samples taken singly. Returns the two engines, single first, for checks of their state. */
template <typename Engine, typename Prepare, typename Run>
std::pair<Engine, Engine> expectIndexedRunsMatchSingleSamples (Prepare prepare, int numSamples, Run run)
{
    std::pair<Engine, Engine> engines;
    prepare (engines.first);
    prepare (engines.second);

    std::vector<std::vector<float>> input{seededNoise (numSamples, 0.9f, 11u),
                                          seededNoise (numSamples, 0.9f, 12u)};
    input[0][static_cast<size_t> (numSamples / 7)] = std::numeric_limits<float>::quiet_NaN();
    input[1][static_cast<size_t> (numSamples / 5)] = std::numeric_limits<float>::infinity();

    auto expected = input;
    auto actual = input;
    constexpr int runLengths[] = {64, 1, 37, 150, 5};
    size_t runIndex = 0;
    for (int start = 0; start < numSamples; ++runIndex)
    {
        const int count = std::min (runLengths[runIndex % std::size (runLengths)], numSamples - start);
        for (int n = start; n < start + count; ++n)
            for (size_t ch = 0; ch < input.size(); ++ch)
                run (engines.first, static_cast<int> (ch), &expected[ch][static_cast<size_t> (n)], 1,
                     runIndex);
        for (size_t ch = 0; ch < input.size(); ++ch)
            run (engines.second, static_cast<int> (ch), &actual[ch][static_cast<size_t> (start)], count,
                 runIndex);
        start += count;
    }

    expectSameBits (expected, actual);
    return engines;
}

/** The same at steady controls: run(engine, channel, samples, count) processes a run in place. */
template <typename Engine, typename Prepare, typename Run>
std::pair<Engine, Engine> expectRunsMatchSingleSamples (Prepare prepare, int numSamples, Run run)
{
    return expectIndexedRunsMatchSingleSamples<Engine> (
        prepare, numSamples,
        [&run] (Engine& engine, int channel, float* samples, int count, size_t)
        { run (engine, channel, samples, count); });
}
/** Feeds four channels of loud noise, a NaN and an infinity planted in them, through two engines that
    prepare(engine) makes ready for three: one a channel at a time with runOne(engine, channel, samples,
   count), the other with runAll(engine, channelSamples, 4, count) taking all four at once, in runs of 64, 1,
   37, 150 and 5 samples in turn. Fails at the first sample whose bits differ, so taking channels side by side
   (the first two together, the third alone) never changes what a channel sounds like, and the fourth, which
   was not prepared, must come back untouched. */
template <typename Engine, typename Prepare, typename RunAll, typename RunOne>
void expectChannelsTogetherMatchOneAtATime (Prepare prepare, int numSamples, RunAll runAll, RunOne runOne)
{
    Engine together, alone;
    prepare (together);
    prepare (alone);

    constexpr int prepared = 3;
    std::vector<std::vector<float>> input;
    for (std::uint32_t seed = 21u; seed < 21u + prepared + 1; ++seed)
        input.push_back (seededNoise (numSamples, 0.9f, seed));
    input[0][static_cast<size_t> (numSamples / 7)] = std::numeric_limits<float>::quiet_NaN();
    input[2][static_cast<size_t> (numSamples / 5)] = std::numeric_limits<float>::infinity();

    auto expected = input;
    auto actual = input;
    constexpr int runLengths[] = {64, 1, 37, 150, 5};
    for (int start = 0, runIndex = 0; start < numSamples; ++runIndex)
    {
        const int count = std::min (runLengths[runIndex % std::size (runLengths)], numSamples - start);
        std::vector<float*> runs;
        for (auto& channel : actual)
            runs.push_back (channel.data() + start);
        runAll (together, runs.data(), static_cast<int> (runs.size()), count);
        for (size_t ch = 0; ch < prepared; ++ch)
            runOne (alone, static_cast<int> (ch), expected[ch].data() + start, count);
        start += count;
    }
    expectSameBits (expected, actual);
}
} // namespace tharn::test
