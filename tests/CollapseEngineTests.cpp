#include "EngineRunHelpers.h"
#include "dsp/CollapseEngine.h"
#include "dsp/DspPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using tharn::dsp::CollapseEngine;
namespace rng = tharn::dsp::random;

constexpr std::uint32_t channelSeeds[] = {31989u, 80600u};

/** Replays a channel's generator as the engine must use it: a drop is decided by the first of two standard
    steps per call. */
class DropPredictor
{
public:
    explicit DropPredictor (std::uint32_t seed)
        : state (seed)
    {
    }

    bool nextCallDrops (float dropChance)
    {
        const std::uint32_t first = rng::next (state);
        state = rng::next (first);
        return dropChance > rng::event (first);
    }

private:
    std::uint32_t state;
};

struct CollapseRow
{
    float smoothedChaos;
    float chaos;
    float dropChance;
    float dropGain;
};

class CollapseControlTable : public ::testing::TestWithParam<CollapseRow>
{
};
} // namespace

TEST_P (CollapseControlTable, FollowsTheChaos)
{
    const auto row = GetParam();
    const auto controls = CollapseEngine::controlsFor (row.smoothedChaos);
    EXPECT_EQ (controls.chaos, row.chaos);
    EXPECT_NEAR (controls.dropChance, row.dropChance, 1.0e-10f);
    EXPECT_FLOAT_EQ (controls.dropGain, row.dropGain);
}

INSTANTIATE_TEST_SUITE_P (Amounts, CollapseControlTable,
                          ::testing::Values (CollapseRow{0.0f, 0.0f, 0.0f, 0.92f},
                                             CollapseRow{0.5f, 0.5f, 0.000075f, 0.55f},
                                             CollapseRow{1.0f, 1.0f, 0.0006f, 0.18f},
                                             CollapseRow{-2.0f, 0.0f, 0.0f, 0.92f},
                                             CollapseRow{7.0f, 1.0f, 0.0006f, 0.18f}));

TEST (CollapseEngine, TransparentWithoutChaosFromThePreparedState)
{
    CollapseEngine engine;
    engine.prepare (2);
    const auto controls = CollapseEngine::controlsFor (0.0f);
    std::uint32_t state = 99u;
    for (int n = 0; n < 20000; ++n)
        for (int channel = 0; channel < 2; ++channel)
        {
            state = rng::next (state);
            const float x = rng::bipolar (state);
            ASSERT_EQ (
                engine.processSample (channel, x, controls.chaos, controls.dropChance, controls.dropGain), x)
                << channel << " " << n;
        }
}

TEST (CollapseEngine, DropAtFullChaosFallsToTheDropGainAndRecovers)
{
    CollapseEngine engine;
    engine.prepare (2);
    const auto full = CollapseEngine::controlsFor (1.0f);

    DropPredictor predictor (channelSeeds[0]);
    int firstDrop = 0;
    while (firstDrop < 1000000 && !predictor.nextCallDrops (full.dropChance))
        ++firstDrop;
    ASSERT_GT (firstDrop, 0);
    ASSERT_LT (firstDrop, 1000000);

    float beforeDrop = 0.0f;
    for (int n = 0; n < firstDrop; ++n)
        beforeDrop = engine.processSample (0, 1.0f, full.chaos, full.dropChance, full.dropGain);
    EXPECT_NEAR (beforeDrop, 1.0f, 0.12f);

    // The gain falls from 1 to 0.18, already one recovery step on: 0.18 + 0.82 × 0.0035 = 0.18287. The
    // wobble moves the level by at most 0.12 × 0.0008 between two samples.
    const float atDrop = engine.processSample (0, 1.0f, full.chaos, full.dropChance, full.dropGain);
    EXPECT_NEAR (atDrop / beforeDrop, 0.18287f, 2.0e-4f);

    // Without chaos the output is the bare gain, closing 0.35 % of its gap to 1 per sample: a time constant
    // of about 285 samples.
    const float gapAfterDrop = 1.0f - 0.18287f;
    float previous = 0.18287f;
    for (int k = 1; k <= 2000; ++k)
    {
        const float y = engine.processSample (0, 1.0f, 0.0f, 0.0f, full.dropGain);
        ASSERT_GT (y, previous) << k;
        ASSERT_LE (y, 1.0f) << k;
        ASSERT_NEAR (y, 1.0f - gapAfterDrop * std::pow (0.9965f, static_cast<float> (k)), 5.0e-5f) << k;
        previous = y;
    }
}

TEST (CollapseEngine, DropsFollowEachChannelsSeedWithTwoStepsPerCall)
{
    // Without chaos the output of a unit input is the gain itself, which equals the drop gain's first
    // recovery step exactly on the samples where a drop starts.
    constexpr float dropChance = 0.5f;
    constexpr float dropGain = 0.5f;
    const float gainAtDrop = dropGain + (1.0f - dropGain) * 0.0035f;

    CollapseEngine engine;
    engine.prepare (2);
    DropPredictor predictors[] = {DropPredictor (channelSeeds[0]), DropPredictor (channelSeeds[1])};
    int disagreements = 0;
    for (int n = 0; n < 2000; ++n)
    {
        bool drops[2] = {};
        for (int channel = 0; channel < 2; ++channel)
        {
            drops[channel] = predictors[channel].nextCallDrops (dropChance);
            const float y = engine.processSample (channel, 1.0f, 0.0f, dropChance, dropGain);
            ASSERT_EQ (y == gainAtDrop, drops[channel]) << channel << " " << n;
        }
        disagreements += drops[0] != drops[1] ? 1 : 0;
    }
    EXPECT_GT (disagreements, 500);
}

class CollapseWobble : public ::testing::TestWithParam<float>
{
};

TEST_P (CollapseWobble, FollowsTheSecondDrawOfEachCall)
{
    // Without drops the gain stays 1, so a unit input shows the level wobble alone: a walk that keeps
    // 0.9992 of itself, takes the second draw × 0.0008 × chaos, and stays within [−1, 1].
    const float chaos = GetParam();
    CollapseEngine engine;
    engine.prepare (1);

    std::uint32_t state = channelSeeds[0];
    float wobble = 0.0f;
    bool reachedLimit = false;
    for (int n = 0; n < 20000; ++n)
    {
        state = rng::next (rng::next (state));
        wobble = std::clamp (wobble * 0.9992f + rng::bipolar (state) * 0.0008f * chaos, -1.0f, 1.0f);
        reachedLimit = reachedLimit || std::abs (wobble) == 1.0f;
        ASSERT_FLOAT_EQ (engine.processSample (0, 1.0f, chaos, 0.0f, 0.18f), 1.0f + wobble * chaos * 0.12f)
            << n;
    }
    // Only a chaos far beyond the control range drives the walk into its limits.
    EXPECT_EQ (reachedLimit, chaos > 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Amounts, CollapseWobble, ::testing::Values (0.5f, 1.0f, 100.0f));

TEST (CollapseEngine, NonFiniteInputGivesSilenceWhileTheStateMovesOn)
{
    CollapseEngine clean, hit;
    clean.prepare (2);
    hit.prepare (2);
    const auto full = CollapseEngine::controlsFor (1.0f);
    std::uint32_t state = 5u;
    for (int n = 0; n < 10000; ++n)
    {
        state = rng::next (state);
        const float x = rng::bipolar (state);
        const bool bad = n == 3000 || n == 3001 || n == 7000;
        const float badSample =
            n == 7000 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
        for (int channel = 0; channel < 2; ++channel)
        {
            const float expected =
                clean.processSample (channel, x, full.chaos, full.dropChance, full.dropGain);
            const float y =
                hit.processSample (channel, bad ? badSample : x, full.chaos, full.dropChance, full.dropGain);
            ASSERT_EQ (y, bad ? 0.0f : expected) << channel << " " << n;
        }
    }
}

TEST (CollapseEngine, ChannelsBeyondThePreparedCountPassThrough)
{
    CollapseEngine unprepared;
    EXPECT_EQ (unprepared.processSample (0, 0.25f, 1.0f, 1.0f, 0.18f), 0.25f);

    CollapseEngine engine;
    engine.prepare (2);
    EXPECT_EQ (engine.processSample (2, 0.25f, 1.0f, 1.0f, 0.18f), 0.25f);
    EXPECT_NE (engine.processSample (1, 0.25f, 1.0f, 1.0f, 0.18f), 0.25f);
}

// Runs turn the draws into drops and wobble steps for many samples at once; the result must not depend on
// how the samples are split. Full chaos drops about once in 1700 samples, so the stretch holds many drops.
TEST (CollapseEngine, RunsSoundLikeSingleSamples)
{
    const auto controls = CollapseEngine::controlsFor (1.0f);
    tharn::test::expectRunsMatchSingleSamples<CollapseEngine> (
        [] (CollapseEngine& engine) { engine.prepare (2); }, 30000,
        [&controls] (CollapseEngine& engine, int ch, float* x, int count)
        { engine.process (ch, x, count, controls); });
}

// Two channels' drop and wobble recursions take turns in one loop; neither may change the other's sound.
TEST (CollapseEngine, ChannelsTogetherSoundLikeOneAtATime)
{
    const auto controls = CollapseEngine::controlsFor (1.0f);
    tharn::test::expectChannelsTogetherMatchOneAtATime<CollapseEngine> (
        [] (CollapseEngine& engine) { engine.prepare (3); }, 30000,
        [&controls] (CollapseEngine& engine, float* const* x, int channels, int count)
        { engine.process (x, channels, count, controls); },
        [&controls] (CollapseEngine& engine, int ch, float* x, int count)
        { engine.process (ch, x, count, controls); });
}

// Runs that start far enough inside the wobble's limits leave them out; a walk driven into them by a chaos
// far beyond the control range and then carried on at ordinary chaos must still match single samples, the
// runs near the limits keeping them and the runs further in leaving them out.
TEST (CollapseEngine, RunsNearTheWobbleLimitsSoundLikeSingleSamples)
{
    const std::array<CollapseEngine::CollapseControls, 4> controls{
        {{100.0f, 0.0f, 0.18f}, {100.0f, 0.0f, 0.18f}, {1.0f, 0.0006f, 0.18f}, {0.5f, 0.0f, 0.18f}}};
    tharn::test::expectIndexedRunsMatchSingleSamples<CollapseEngine> (
        [] (CollapseEngine& engine) { engine.prepare (2); }, 30000,
        [&controls] (CollapseEngine& engine, int ch, float* x, int count, size_t runIndex)
        { engine.process (ch, x, count, controls[(runIndex / 40) % controls.size()]); });
}
