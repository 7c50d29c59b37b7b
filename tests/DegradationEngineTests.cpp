#include "EngineRunHelpers.h"
#include "dsp/DegradationEngine.h"
#include "dsp/DspPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
using tharn::dsp::DegradationControls;
using tharn::dsp::DegradationEngine;

constexpr float twentyBitSteps = 1048576.0f;

/** The noise generator's step: two steps of the shared generator folded into one multiply-add. */
std::uint32_t noiseStep (std::uint32_t state)
{
    return 389569705u * state + 1196435762u;
}

/** Full degradation without dropouts, so the hold, quantiser, lag and noise can be checked exactly. */
DegradationControls fullAmountWithoutDropouts()
{
    auto controls = DegradationEngine::controlsFor (1.0f, 0.0f);
    controls.dropoutChance = 0.0f;
    return controls;
}

class DegradationEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { engine.prepare (2); }

    DegradationEngine engine;
};

struct DegradationRow
{
    float degradation;
    float chaos;
    int holdLength;
    float levels;
    float lag;
    float dropoutGain;
    float dropoutChance;
};

class DegradationControlTable : public ::testing::TestWithParam<DegradationRow>
{
};
} // namespace

TEST_P (DegradationControlTable, FollowsTheAmount)
{
    const auto row = GetParam();
    const auto controls = DegradationEngine::controlsFor (row.degradation, row.chaos);
    EXPECT_EQ (controls.holdLength, row.holdLength);
    EXPECT_NEAR (controls.levels, row.levels, row.levels * 1.0e-6f);
    EXPECT_FLOAT_EQ (controls.lag, row.lag);
    EXPECT_FLOAT_EQ (controls.dropoutGain, row.dropoutGain);
    EXPECT_NEAR (controls.dropoutChance, row.dropoutChance, 1.0e-9f);
    EXPECT_FLOAT_EQ (controls.amount, std::clamp (row.degradation, 0.0f, 1.0f));
}

// levels = 2^(20 − 13.5 A): 2^20, 2^13.25 and 2^6.5. Out-of-range inputs are clamped first.
INSTANTIATE_TEST_SUITE_P (
    Amounts, DegradationControlTable,
    ::testing::Values (DegradationRow{0.0f, 1.0f, 1, 1048576.0f, 0.48f, 0.85f, 0.0f},
                       DegradationRow{0.5f, 1.0f, 6, 9741.9847f, 0.28f, 0.45f, 0.0001275f},
                       DegradationRow{1.0f, 1.0f, 23, 90.509668f, 0.08f, 0.05f, 0.00102f},
                       DegradationRow{1.0f, 0.0f, 23, 90.509668f, 0.08f, 0.05f, 0.00012f},
                       DegradationRow{-0.5f, 4.0f, 1, 1048576.0f, 0.48f, 0.85f, 0.0f},
                       DegradationRow{2.0f, -1.0f, 23, 90.509668f, 0.08f, 0.05f, 0.00012f}));

TEST (DegradationEngineControls, NoDropoutsWithoutDegradationWhateverTheChaos)
{
    for (float chaos : {0.0f, 0.25f, 0.5f, 1.0f, 3.0f})
        EXPECT_EQ (DegradationEngine::controlsFor (0.0f, chaos).dropoutChance, 0.0f) << chaos;
}

TEST_F (DegradationEngineTest, ZeroAmountOnlyRoundsToTwentyBits)
{
    struct Case
    {
        float input;
        float expected;
    };
    // Halves go away from zero: 2.5 steps become 3, −2.5 become −3, 0.5 becomes 1.
    const Case cases[] = {
        {2.5f / twentyBitSteps, 3.0f / twentyBitSteps},
        {-2.5f / twentyBitSteps, -3.0f / twentyBitSteps},
        {0.5f / twentyBitSteps, 1.0f / twentyBitSteps},
        {0.25f / twentyBitSteps, 0.0f},
        {0.3f, 314573.0f / twentyBitSteps},   // 0.3f × 2^20 = 314572.81
        {-0.7f, -734003.0f / twentyBitSteps}, // 0.7f × 2^20 = 734003.19
        {1.0f, 1.0f},
        {-1.75f, -1.75f},
    };
    const auto controls = DegradationEngine::controlsFor (0.0f, 1.0f);
    for (int pass = 0; pass < 3; ++pass)
        for (const auto& c : cases)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_EQ (engine.processSample (channel, c.input, controls), c.expected) << c.input;

    std::uint32_t state = 777u;
    for (int n = 0; n < 5000; ++n)
    {
        state = tharn::dsp::random::next (state);
        const float x = tharn::dsp::random::bipolar (state) * 1.5f;
        ASSERT_EQ (engine.processSample (0, x, controls), std::round (x * twentyBitSteps) / twentyBitSteps)
            << n;
    }
}

TEST_F (DegradationEngineTest, FullAmountHoldsEveryTwentyFourthSampleOnCoarseSteps)
{
    // With an instant lag the output is the held, quantised value plus the noise, which stays within a
    // quarter step (0.0025 × 90.51 = 0.23), so the step index can be read back from every sample.
    auto controls = fullAmountWithoutDropouts();
    controls.lag = 1.0f;
    const float levels = controls.levels;

    float held = 0.0f;
    float largestNoise = 0.0f;
    for (int n = 0; n < 480; ++n)
    {
        const float x = -0.9f + 0.0037f * static_cast<float> (n);
        if (n % 24 == 0)
            held = x;
        const float expectedStep = std::round (held * levels);
        const float y = engine.processSample (0, x, controls);
        const float noise = y - expectedStep / levels;
        ASSERT_LE (std::abs (noise), 0.0025f + 1.0e-6f) << n;
        largestNoise = std::max (largestNoise, std::abs (noise));
    }
    EXPECT_GT (largestNoise, 0.002f);
}

TEST_F (DegradationEngineTest, FullAmountLagsTheStepsWithCoefficientPointZeroEight)
{
    // A constant 0.5 sits on step 45 of 90.51; the lag approaches it as 1 − 0.92^(n + 1).
    const auto controls = fullAmountWithoutDropouts();
    const float step = 45.0f / controls.levels;
    for (int n = 0; n < 100; ++n)
    {
        const float y = engine.processSample (1, 0.5f, controls);
        const float lagged = step * (1.0f - std::pow (0.92f, static_cast<float> (n + 1)));
        ASSERT_NEAR (y, lagged, 0.0025f + 1.0e-5f) << n;
    }
}

class DegradationNoise : public ::testing::TestWithParam<float>
{
};

TEST_P (DegradationNoise, FollowsEachChannelsSeedScaledByTheSquaredAmount)
{
    // Silence leaves only the noise: the bipolar draw of the stepped state × A × A × 0.0025.
    const float amount = GetParam();
    auto controls = DegradationEngine::controlsFor (amount, 0.0f);
    controls.dropoutChance = 0.0f;
    DegradationEngine engine;
    engine.prepare (2);

    std::uint32_t states[] = {10257u, 22546u};
    for (int n = 0; n < 200; ++n)
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& state = states[channel];
            state = noiseStep (state);
            const float bipolar = static_cast<float> (state >> 8) / 8388607.5f - 1.0f;
            ASSERT_EQ (engine.processSample (channel, 0.0f, controls), bipolar * amount * amount * 0.0025f)
                << channel << " " << n;
        }
}

INSTANTIATE_TEST_SUITE_P (Amounts, DegradationNoise, ::testing::Values (1.0f, 0.5f, 0.25f));

TEST_F (DegradationEngineTest, DropoutsFollowTheDrawAheadOfEachChannelsSeed)
{
    // At amount 0 nothing but the dropout acts on an exactly representable input; a dropout takes place
    // when the low 16 bits of the state's next standard step fall below the chance.
    DegradationControls controls;
    controls.dropoutChance = 0.5f;
    controls.dropoutGain = 0.5f;

    std::uint32_t states[] = {10257u, 22546u};
    int dropouts[] = {0, 0};
    for (int n = 0; n < 400; ++n)
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& state = states[channel];
            const std::uint32_t draw = 1664525u * state + 1013904223u;
            const bool dropout = static_cast<float> (draw & 0xFFFFu) / 65535.0f < 0.5f;
            state = noiseStep (state);
            dropouts[channel] += dropout ? 1 : 0;
            ASSERT_EQ (engine.processSample (channel, 0.5f, controls), dropout ? 0.25f : 0.5f)
                << channel << " " << n;
        }
    EXPECT_GT (dropouts[0], 150);
    EXPECT_GT (dropouts[1], 150);
}

TEST_F (DegradationEngineTest, NonFiniteInputIsCapturedAsZero)
{
    const auto controls = fullAmountWithoutDropouts();
    const float stepAboveOne = 91.0f / controls.levels; // 1.0 × 90.51 rounds up to step 91

    // The non-finite sample is captured; the 23 held samples after it lean fully towards that 0.
    EXPECT_LE (std::abs (engine.processSample (0, std::numeric_limits<float>::quiet_NaN(), controls)),
               0.0025f);
    EXPECT_LE (std::abs (engine.processSample (1, std::numeric_limits<float>::infinity(), controls)),
               0.0025f);
    for (int n = 1; n < 24; ++n)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_LE (std::abs (engine.processSample (channel, 1.0f, controls)), 0.0025f) << n;

    // The next capture takes 1.0, and the lag settles on its step: nothing was poisoned.
    float y[2] = {};
    for (int n = 24; n < 300; ++n)
        for (int channel = 0; channel < 2; ++channel)
            y[channel] = engine.processSample (channel, 1.0f, controls);
    EXPECT_NEAR (y[0], stepAboveOne, 0.0025f);
    EXPECT_NEAR (y[1], stepAboveOne, 0.0025f);
}

TEST_F (DegradationEngineTest, OverflowingResultIsReturnedAsSilence)
{
    // 1e38 × 2^20 overflows the quantiser.
    const auto controls = DegradationEngine::controlsFor (0.0f, 0.0f);
    EXPECT_EQ (engine.processSample (0, 1.0e38f, controls), 0.0f);
    EXPECT_EQ (engine.processSample (1, -3.0e38f, controls), 0.0f);
}

TEST (DegradationEngine, ChannelsBeyondThePreparedCountPassThrough)
{
    const auto controls = DegradationEngine::controlsFor (1.0f, 1.0f);
    DegradationEngine unprepared;
    EXPECT_EQ (unprepared.processSample (0, 0.123f, controls), 0.123f);

    DegradationEngine engine;
    engine.prepare (2);
    EXPECT_EQ (engine.processSample (2, 0.123f, controls), 0.123f);
    EXPECT_EQ (engine.processSample (5, -0.5f, controls), -0.5f);
}

// Runs quantise, lag and add noise over many samples at once while the hold and the generator step sample by
// sample; the result must not depend on how the samples are split, holds and dropouts straddling runs
// included.
TEST (DegradationEngine, RunsSoundLikeSingleSamples)
{
    for (float amount : {1.0f, 0.6f, 0.0f})
    {
        SCOPED_TRACE (amount);
        const auto controls = DegradationEngine::controlsFor (amount, 1.0f);
        tharn::test::expectRunsMatchSingleSamples<DegradationEngine> (
            [] (DegradationEngine& engine) { engine.prepare (2); }, 30000,
            [&controls] (DegradationEngine& engine, int ch, float* x, int count)
            { engine.process (ch, x, count, controls); });
    }
}

// Two channels' holds and lags take turns in one loop; neither may change the other's sound.
TEST (DegradationEngine, ChannelsTogetherSoundLikeOneAtATime)
{
    for (float amount : {1.0f, 0.6f, 0.0f})
    {
        SCOPED_TRACE (amount);
        const auto controls = DegradationEngine::controlsFor (amount, 1.0f);
        tharn::test::expectChannelsTogetherMatchOneAtATime<DegradationEngine> (
            [] (DegradationEngine& engine) { engine.prepare (3); }, 30000,
            [&controls] (DegradationEngine& engine, float* const* x, int channels, int count)
            { engine.process (x, channels, count, controls); },
            [&controls] (DegradationEngine& engine, int ch, float* x, int count)
            { engine.process (ch, x, count, controls); });
    }
}
