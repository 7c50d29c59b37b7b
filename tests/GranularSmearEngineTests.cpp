#include "EngineRunHelpers.h"
#include "dsp/DspPrimitives.h"
#include "dsp/GranularSmearEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using tharn::dsp::GranularSmearControls;
using tharn::dsp::GranularSmearEngine;
namespace random = tharn::dsp::random;

constexpr double testRate = 48000.0;

std::uint32_t stepsFrom (std::uint32_t state, int steps)
{
    for (int i = 0; i < steps; ++i)
        state = random::next (state);
    return state;
}

struct ControlsCase
{
    float smear;
    float scatter;
    float reverseMix;
    GranularSmearControls expected;
};

class GranularSmearControlsTable : public ::testing::TestWithParam<ControlsCase>
{
};

TEST_P (GranularSmearControlsTable, FollowTheSmoothedMacros)
{
    const auto& c = GetParam();
    const auto controls = GranularSmearEngine::controlsFor (c.smear, c.scatter, c.reverseMix);
    EXPECT_NEAR (controls.grainMs, c.expected.grainMs, 1e-4f);
    EXPECT_NEAR (controls.scatter, c.expected.scatter, 1e-6f);
    EXPECT_NEAR (controls.flipThreshold, c.expected.flipThreshold, 1e-6f);
    EXPECT_NEAR (controls.wet, c.expected.wet, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    Macros, GranularSmearControlsTable,
    ::testing::Values (ControlsCase{0.0f, 0.0f, 0.0f, {240.0f, 0.0f, -1.0f, 0.0f}},
                       ControlsCase{
                           1.0f, 1.0f, 1.0f, {28.0f, 1.0f, 1.0f, 0.58f}}, // the largest wet reachable
                       ControlsCase{0.5f, 0.3f, 0.25f, {134.0f, 0.3f, -0.5f, 0.265f}},
                       ControlsCase{2.0f, -1.0f, 3.0f, {28.0f, 0.0f, 1.0f, 0.58f}}, // clamped to [0, 1]
                       ControlsCase{-1.0f, 2.0f, -1.0f, {240.0f, 1.0f, -1.0f, 0.0f}}));

TEST (GranularSmear, NoSmearAndNoReverseLeaveTheInputExactWhileTheGeneratorRuns)
{
    GranularSmearEngine engine;
    engine.prepare (testRate, 2);
    const auto controls = GranularSmearEngine::controlsFor (0.0f, 1.0f, 0.0f);
    ASSERT_EQ (controls.wet, 0.0f);

    std::uint32_t noise = 99u;
    constexpr int numSamples = 20000;
    for (int n = 0; n < numSamples; ++n)
    {
        noise = random::next (noise);
        const float x = 0.9f * random::bipolar (noise);
        ASSERT_EQ (engine.processSample (0, x, controls), x) << "sample " << n;
        ASSERT_EQ (engine.processSample (1, -x, controls), -x) << "sample " << n;
    }
    EXPECT_EQ (engine.getGeneratorState (0), stepsFrom (2356u, 4 * numSamples));
    EXPECT_EQ (engine.getGeneratorState (1), stepsFrom (5927u, 4 * numSamples));
}

TEST (GranularSmear, GeneratorsRestartFromTheirSeedsAtEveryPrepare)
{
    GranularSmearEngine engine;
    engine.prepare (testRate, 3);
    EXPECT_EQ (engine.getGeneratorState (0), 2356u);
    EXPECT_EQ (engine.getGeneratorState (1), 5927u);
    EXPECT_EQ (engine.getGeneratorState (2), 9498u);

    engine.processSample (1, 0.5f, GranularSmearEngine::controlsFor (0.5f, 0.5f, 0.5f));
    EXPECT_EQ (engine.getGeneratorState (0), 2356u);
    EXPECT_EQ (engine.getGeneratorState (1), stepsFrom (5927u, 4));

    engine.prepare (44100.0, 2);
    EXPECT_EQ (engine.getGeneratorState (0), 2356u);
    EXPECT_EQ (engine.getGeneratorState (1), 5927u);
}

TEST (GranularSmear, BufferCoversOnePointOneSeconds)
{
    GranularSmearEngine engine;
    engine.prepare (48000.0, 2);
    EXPECT_EQ (engine.getBufferLength(), 52801);
    engine.prepare (44100.0, 2);
    EXPECT_EQ (engine.getBufferLength(), 48511);
}

class GranularSmearTapPositions : public ::testing::TestWithParam<float>
{
};

// An impulse with scatter 0 and no flips: each tap brings it back once, a third of its height, spread over
// the two cells around the tap's distance. The weighted centre of each echo is the distance itself.
TEST_P (GranularSmearTapPositions, WithoutScatterTapsSitAtFixedMultiplesOfTheBase)
{
    const float grainMs = GetParam();
    const double baseSamples = testRate * grainMs * 0.001;
    const GranularSmearControls controls{grainMs, 0.0f, -1.0f, 1.0f};

    GranularSmearEngine engine;
    engine.prepare (testRate, 2);
    const int length = static_cast<int> (2.43 * baseSamples) + 8;
    std::vector<float> response;
    for (int n = 0; n < length; ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        response.push_back (engine.processSample (0, x, controls));
        // Another seed, the same output: without scatter the draws do not move the taps.
        ASSERT_EQ (engine.processSample (1, x, controls), response.back()) << "sample " << n;
    }

    double total = 0.0;
    for (float y : response)
        total += y;
    EXPECT_NEAR (total, 1.0, 3e-3);

    for (double multiple : {1.0, 1.71, 2.43})
    {
        const double expected = multiple * baseSamples;
        double weight = 0.0;
        double moment = 0.0;
        for (int n = static_cast<int> (expected) - 2; n <= static_cast<int> (expected) + 2; ++n)
        {
            weight += response[static_cast<size_t> (n)];
            moment += n * static_cast<double> (response[static_cast<size_t> (n)]);
        }
        EXPECT_NEAR (weight, 1.0 / 3.0, 1e-3) << "tap at " << multiple;
        EXPECT_NEAR (moment / weight, expected, 0.01) << "tap at " << multiple;
    }
}

INSTANTIATE_TEST_SUITE_P (GrainLengths, GranularSmearTapPositions, ::testing::Values (240.0f, 134.0f, 28.0f));

class GranularSmearFlips : public ::testing::TestWithParam<float>
{
};

// One buffer length of ones, then silence. Inside the watched stretch the recent past is silent, so the taps
// only hear something when the first and third are mirrored into the old ones: the output is then 2/3 × wet,
// otherwise exactly 0. Whether a call mirrors is decided by the fourth of its four draws from the channel's
// generator, so the pattern is known sample by sample from the seed.
TEST_P (GranularSmearFlips, ProbabilityOfMirroredTapsIsTheReverseAmount)
{
    const float reverseMix = GetParam();
    const auto controls = GranularSmearEngine::controlsFor (1.0f, 0.0f, reverseMix);
    const float mirroredOutput = 2.0f / 3.0f * controls.wet;

    GranularSmearEngine engine;
    engine.prepare (testRate, 2);
    const int length = engine.getBufferLength();
    const int longestTap = static_cast<int> (2.43 * testRate * 0.028) + 4;

    std::uint32_t generator = 2356u;
    int watched = 0;
    int mirrored = 0;
    for (int n = 0; n < 2 * length - longestTap; ++n)
    {
        const float out = engine.processSample (0, n < length ? 1.0f : 0.0f, controls);
        generator = stepsFrom (generator, 4);
        if (n < length + longestTap)
            continue;

        ++watched;
        const bool expectMirrored = random::bipolar (generator) < controls.flipThreshold;
        if (expectMirrored)
            ++mirrored;
        ASSERT_NEAR (out, expectMirrored ? mirroredOutput : 0.0f, 1e-6f) << "sample " << n;
    }

    const double fraction = static_cast<double> (mirrored) / watched;
    EXPECT_NEAR (fraction, reverseMix, 0.01);
    if (reverseMix == 0.0f)
    {
        EXPECT_EQ (mirrored, 0);
    }
}

INSTANTIATE_TEST_SUITE_P (ReverseAmounts, GranularSmearFlips,
                          ::testing::Values (0.0f, 0.25f, 0.5f, 0.75f, 1.0f));

TEST (GranularSmear, UnpreparedChannelsPassThrough)
{
    const auto controls = GranularSmearEngine::controlsFor (1.0f, 1.0f, 1.0f);
    GranularSmearEngine unprepared;
    EXPECT_EQ (unprepared.processSample (0, 0.37f, controls), 0.37f);

    GranularSmearEngine engine;
    engine.prepare (testRate, 2);
    EXPECT_EQ (engine.processSample (2, 0.37f, controls), 0.37f);
    EXPECT_EQ (engine.processSample (-1, -0.37f, controls), -0.37f);
}

// A bad sample stored in the buffer would turn every later output whose taps touch it into 0; stored as 0 it
// only leaves a hole, and a steady input keeps the output above (1 − wet) × input.
TEST (GranularSmear, NonFiniteInputNeverReachesTheBuffer)
{
    GranularSmearEngine engine;
    engine.prepare (testRate, 2);
    const auto controls = GranularSmearEngine::controlsFor (1.0f, 1.0f, 0.5f);
    EXPECT_EQ (engine.processSample (0, std::numeric_limits<float>::quiet_NaN(), controls), 0.0f);
    EXPECT_EQ (engine.processSample (0, std::numeric_limits<float>::infinity(), controls), 0.0f);
    for (int n = 0; n < 2 * engine.getBufferLength(); ++n)
        ASSERT_GE (engine.processSample (0, 0.5f, controls), 0.5f * (1.0f - controls.wet)) << "sample " << n;
}
} // namespace

struct RunCase
{
    const char* name;
    double sampleRate;
    GranularSmearControls controls;
};

class GranularSmearRuns : public ::testing::TestWithParam<RunCase>
{
};

// Runs work out the taps for many samples before reading any of them; each read must still see the buffer as
// it stood at its own sample. The cases put taps a few samples behind and ahead of the write position (a run
// records over cells that its own later samples read ahead into), past one buffer length, beyond the range
// that is folded by whole lengths, and at a rate where the buffer is shorter than a run.
TEST_P (GranularSmearRuns, SoundLikeSingleSamples)
{
    const auto& c = GetParam();
    GranularSmearEngine probe;
    probe.prepare (c.sampleRate, 1);
    const auto [single, runs] = tharn::test::expectRunsMatchSingleSamples<GranularSmearEngine> (
        [&c] (GranularSmearEngine& engine) { engine.prepare (c.sampleRate, 2); },
        std::max (3 * probe.getBufferLength(), 3000), // the write position laps the buffer
        [&c] (GranularSmearEngine& engine, int ch, float* x, int count)
        { engine.process (ch, x, count, c.controls); });
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (runs.getGeneratorState (ch), single.getGeneratorState (ch));
}

INSTANTIATE_TEST_SUITE_P (
    Taps, GranularSmearRuns,
    ::testing::Values (
        RunCase{"ShortestGrainWithFlips", 44100.0, GranularSmearEngine::controlsFor (1.0f, 1.0f, 0.5f)},
        RunCase{"Midway", 48000.0, GranularSmearEngine::controlsFor (0.5f, 0.5f, 0.5f)},
        RunCase{"TapsWithinAFewSamples", 48000.0, {0.2f, 1.0f, 0.0f, 0.6f}},
        RunCase{"TapsBeyondOneLength", 48000.0, {400.0f, 1.0f, 0.0f, 0.6f}},
        RunCase{"TapsBeyondSixteenLengths", 48000.0, {8000.0f, 0.5f, 0.0f, 0.6f}},
        RunCase{"NonFiniteGrain", 48000.0, {std::numeric_limits<float>::infinity(), 0.5f, 0.0f, 0.6f}},
        RunCase{"BufferShorterThanARun", 40.0, {100.0f, 1.0f, 0.0f, 0.6f}}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
