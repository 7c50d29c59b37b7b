#include "EngineRunHelpers.h"
#include "dsp/DarkChamberEngine.h"
#include "dsp/DspPrimitives.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using tharn::dsp::DarkChamberControls;
using tharn::dsp::DarkChamberEngine;

const DarkChamberControls typicalControls = DarkChamberEngine::controlsFor (5200.0f, 6.2f, 0.5f, 0.2f);

float process (DarkChamberEngine& engine, int channel, float x, const DarkChamberControls& controls)
{
    return engine.processSample (channel, x, controls.dampingHz, controls.decayAmount,
                                 controls.diffusionAmount);
}

/** Full-scale noise on every channel, to leave something in every line. */
void dirty (DarkChamberEngine& engine, int numChannels)
{
    std::uint32_t state = 777u;
    for (int n = 0; n < 20000; ++n)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            state = tharn::dsp::random::next (state);
            process (engine, ch, tharn::dsp::random::bipolar (state), typicalControls);
        }
}

struct ImpulseCase
{
    double sampleRate;
    int channel;
    int firstEcho;
};

class DarkChamberImpulse : public ::testing::TestWithParam<ImpulseCase>
{
};

// Until the shortest comb comes round the output is exactly 0; then 0.36 × 0.25 leaves the first diffuser
// negated and the second negates it back. Preparing again at the tested rate must have cleared every line.
TEST_P (DarkChamberImpulse, SilentUntilTheShortestCombThenPlusPointZeroNine)
{
    const auto& c = GetParam();
    DarkChamberEngine engine;
    engine.prepare (96000.0, 2);
    dirty (engine, 2);
    engine.prepare (c.sampleRate, 2);

    for (int n = 0; n < c.firstEcho; ++n)
        ASSERT_EQ (process (engine, c.channel, n == 0 ? 1.0f : 0.0f, typicalControls), 0.0f)
            << "sample " << n;
    EXPECT_EQ (process (engine, c.channel, 0.0f, typicalControls), 0.36f * 0.25f);
}

INSTANTIATE_TEST_SUITE_P (RatesAndChannels, DarkChamberImpulse,
                          ::testing::Values (ImpulseCase{48000.0, 0, 2097}, ImpulseCase{48000.0, 1, 2138},
                                             ImpulseCase{44100.0, 0, 1927}, ImpulseCase{44100.0, 1, 1964}));

struct LengthCase
{
    double sampleRate;
    int channel;
    std::array<size_t, 6> lengths; // four combs, then two diffusers
};

class DarkChamberLineLengths : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P (DarkChamberLineLengths, FollowTheTruncatedMillisecondTable)
{
    const auto& c = GetParam();
    DarkChamberEngine engine;
    engine.prepare (c.sampleRate, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (engine.getComb (c.channel, i).buffer.size(), c.lengths[static_cast<size_t> (i)])
            << "comb " << i;
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (engine.getDiffuser (c.channel, i).buffer.size(), c.lengths[static_cast<size_t> (4 + i)])
            << "diffuser " << i;
}

INSTANTIATE_TEST_SUITE_P (
    Rates, DarkChamberLineLengths,
    ::testing::Values (
        LengthCase{44100.0, 0, {1927, 2518, 3170, 3938, 295, 498}},
        LengthCase{44100.0, 1, {1964, 2555, 3208, 3975, 304, 507}},
        LengthCase{48000.0, 0, {2097, 2740, 3451, 4286, 321, 542}},
        LengthCase{48000.0, 1, {2138, 2781, 3492, 4327, 331, 552}},
        // The spread is the same for every channel after the first, not a multiple of its index.
        LengthCase{48000.0, 3, {2138, 2781, 3492, 4327, 331, 552}},
        // Truncation, and lines shorter than two samples collapse to one.
        LengthCase{40.0, 0, {1, 2, 2, 3, 1, 1}}));

// The first comb's first echo (0.36) goes through its damping low-pass and comes back scaled by the loop
// gain: right after it, the comb's state is (1 − a) × 0.36 and the cell it just wrote is that times g.
struct CombState
{
    float damping;
    float loopGain;
};

CombState firstCombAfterItsFirstEcho (double sampleRate, float dampingHz, float decayAmount)
{
    DarkChamberEngine engine;
    engine.prepare (sampleRate, 2);
    const int firstEcho = static_cast<int> (engine.getComb (0, 0).buffer.size());
    for (int n = 0; n <= firstEcho; ++n)
        engine.processSample (0, n == 0 ? 1.0f : 0.0f, dampingHz, decayAmount, 0.0f);
    const auto& comb = engine.getComb (0, 0);
    return {1.0f - comb.filterState / 0.36f, comb.buffer[0] / comb.filterState};
}

struct LoopGainCase
{
    float decayAmount;
    float expectedGain;
};

class DarkChamberLoopGain : public ::testing::TestWithParam<LoopGainCase>
{
};

TEST_P (DarkChamberLoopGain, RunsFromPointThreeEightToPointNineAndStaysClamped)
{
    const auto state = firstCombAfterItsFirstEcho (48000.0, 12000.0f, GetParam().decayAmount);
    EXPECT_NEAR (state.loopGain, GetParam().expectedGain, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (DecayAmounts, DarkChamberLoopGain,
                          ::testing::Values (LoopGainCase{0.0f, 0.38f}, LoopGainCase{0.5f, 0.64f},
                                             LoopGainCase{1.0f, 0.9f}, LoopGainCase{-1.0f, 0.15f},
                                             LoopGainCase{2.0f, 0.94f}));

struct DampingCase
{
    double sampleRate;
    float dampingHz;
    double expectedCornerHz;
};

class DarkChamberDamping : public ::testing::TestWithParam<DampingCase>
{
};

TEST_P (DarkChamberDamping, CornerIsLimitedToTenHertzAndPointFourFiveOfTheRate)
{
    const auto& c = GetParam();
    const auto state = firstCombAfterItsFirstEcho (c.sampleRate, c.dampingHz, 0.5f);
    EXPECT_NEAR (state.damping, std::exp (-2.0 * 3.141592653589793 * c.expectedCornerHz / c.sampleRate),
                 2e-6);
}

INSTANTIATE_TEST_SUITE_P (Corners, DarkChamberDamping,
                          ::testing::Values (DampingCase{22050.0, 12000.0f, 9922.5},
                                             DampingCase{48000.0, 12000.0f, 12000.0},
                                             DampingCase{48000.0, 600.0f, 600.0},
                                             DampingCase{48000.0, 5.0f, 10.0},
                                             DampingCase{44100.0, 30000.0f, 19845.0}));

struct DiffusionCase
{
    float diffusionAmount;
    float expectedGain;
};

class DarkChamberDiffusion : public ::testing::TestWithParam<DiffusionCase>
{
};

// The first echo (0.09 after the comb average) enters the first diffuser at sample 2097; one diffuser length
// later it is read back and stored again, times the diffusion gain, in the same cell.
TEST_P (DarkChamberDiffusion, GainIsPointThreeEightPlusTheAmountWithinLimits)
{
    DarkChamberEngine engine;
    engine.prepare (48000.0, 2);
    const int combLength = static_cast<int> (engine.getComb (0, 0).buffer.size());
    const int diffuserLength = static_cast<int> (engine.getDiffuser (0, 0).buffer.size());
    const int reentry = combLength + diffuserLength;
    for (int n = 0; n <= reentry; ++n)
        engine.processSample (0, n == 0 ? 1.0f : 0.0f, 12000.0f, 0.5f, GetParam().diffusionAmount);

    const float stored = engine.getDiffuser (0, 0).buffer[static_cast<size_t> (reentry % diffuserLength)];
    EXPECT_NEAR (stored / (0.36f * 0.25f), GetParam().expectedGain, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Amounts, DarkChamberDiffusion,
                          ::testing::Values (DiffusionCase{-0.2f, 0.35f}, DiffusionCase{0.0f, 0.38f},
                                             DiffusionCase{0.2f, 0.58f}, DiffusionCase{0.4f, 0.78f},
                                             DiffusionCase{1.0f, 0.78f}));

struct ControlsCase
{
    float shameCutoffHz;
    float decaySeconds;
    float chamber;
    float drift;
    DarkChamberControls expected;
};

class DarkChamberControlsTable : public ::testing::TestWithParam<ControlsCase>
{
};

TEST_P (DarkChamberControlsTable, FollowTheSmoothedControls)
{
    const auto& c = GetParam();
    const auto controls =
        DarkChamberEngine::controlsFor (c.shameCutoffHz, c.decaySeconds, c.chamber, c.drift);
    EXPECT_FLOAT_EQ (controls.dampingHz, c.expected.dampingHz);
    EXPECT_NEAR (controls.decayAmount, c.expected.decayAmount, 1e-6f);
    EXPECT_NEAR (controls.diffusionAmount, c.expected.diffusionAmount, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    Controls, DarkChamberControlsTable,
    ::testing::Values (ControlsCase{300.0f, 0.1f, 0.0f, 0.0f, {600.0f, 0.0f, 0.0f}},
                       ControlsCase{5000.0f, 0.2f, 1.0f, 0.0f, {5000.0f, 0.0f, 0.34f}},
                       ControlsCase{5000.0f, 10.1f, 0.5f, 0.5f, {5000.0f, 0.5f, 0.2f}},
                       ControlsCase{12000.0f, 20.0f, 0.0f, 1.0f, {12000.0f, 1.0f, 0.06f}},
                       ControlsCase{15000.0f, 40.0f, 1.0f, 1.0f, {12000.0f, 1.0f, 0.4f}}));

struct BlendCase
{
    float input;
    float output;
    float chamber;
    float expected;
};

class DarkChamberBlend : public ::testing::TestWithParam<BlendCase>
{
};

TEST_P (DarkChamberBlend, MixesInputAndChamber)
{
    const auto& c = GetParam();
    EXPECT_NEAR (DarkChamberEngine::blend (c.input, c.output, c.chamber), c.expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Weights, DarkChamberBlend,
                          ::testing::Values (BlendCase{1.0f, 0.0f, 0.5f, 0.66f},
                                             BlendCase{0.0f, 1.0f, 0.0f, 0.48f},
                                             BlendCase{0.0f, 1.0f, 1.0f, 0.82f},
                                             BlendCase{0.5f, 0.25f, 0.5f, 0.4925f}));

// A bad sample must act exactly like silence: the same engine fed 0 in its place gives the same output, bit
// for bit, and no line ever holds a non-finite value.
TEST (DarkChamber, NonFiniteInputActsAsSilence)
{
    DarkChamberEngine clean;
    DarkChamberEngine poisoned;
    clean.prepare (48000.0, 2);
    poisoned.prepare (48000.0, 2);
    const std::array<float, 3> bad{std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity()};

    std::uint32_t state = 4242u;
    for (int n = 0; n < 12000; ++n)
    {
        state = tharn::dsp::random::next (state);
        const bool isBad = n % 97 == 0;
        const float x = tharn::dsp::random::bipolar (state);
        const float expected = process (clean, 0, isBad ? 0.0f : x, typicalControls);
        const float actual =
            process (poisoned, 0, isBad ? bad[static_cast<size_t> (n % 3)] : x, typicalControls);
        ASSERT_EQ (actual, expected) << "sample " << n;
    }

    for (int i = 0; i < 4; ++i)
    {
        const auto& comb = poisoned.getComb (0, i);
        EXPECT_TRUE (std::isfinite (comb.filterState));
        for (float v : comb.buffer)
            ASSERT_TRUE (std::isfinite (v));
    }
    for (int i = 0; i < 2; ++i)
        for (float v : poisoned.getDiffuser (0, i).buffer)
            ASSERT_TRUE (std::isfinite (v));
}

// With loop gains at most 0.94 and a unit-DC-gain damping filter, a comb stays within 0.36 / 0.06 = 6 of a
// full-scale input; the diffusers (gain at most 0.78) can add at most a factor of about 31 to that.
TEST (DarkChamber, StaysBoundedAtExtremeSettings)
{
    const std::array<std::array<float, 3>, 5> settings{{{600.0f, 1.0f, 0.4f},
                                                        {12000.0f, 1.0f, 0.4f},
                                                        {12000.0f, 5.0f, 3.0f},
                                                        {1.0e9f, 1.0f, -3.0f},
                                                        {-5.0f, 0.0f, 0.0f}}};
    for (const auto& s : settings)
    {
        DarkChamberEngine engine;
        engine.prepare (44100.0, 2);
        for (int n = 0; n < 88200; ++n)
        {
            const float x = n % 2 == 0 ? 1.0f : (n % 3 == 0 ? -1.0f : 0.5f);
            const float y = engine.processSample (1, x, s[0], s[1], s[2]);
            ASSERT_TRUE (std::isfinite (y));
            ASSERT_LE (std::abs (y), 200.0f)
                << "damping " << s[0] << " decay " << s[1] << " diffusion " << s[2];
        }
    }
}

class DarkChamberRuns : public ::testing::TestWithParam<double>
{
};

// Runs of any length, at controls that change between runs, give the same bits as one sample at a time and
// leave every line in the same state. At 40 Hz every line is shorter than most runs and wraps inside them;
// at 8 kHz the shortest diffuser (53 samples) is shorter than the chain's 64-sample runs.
TEST_P (DarkChamberRuns, MatchOneSampleAtATimeBitForBit)
{
    const double sampleRate = GetParam();
    const std::array<DarkChamberControls, 3> controls{
        typicalControls, DarkChamberEngine::controlsFor (600.0f, 20.0f, 1.0f, 1.0f),
        DarkChamberEngine::controlsFor (12000.0f, 0.1f, 0.0f, 0.0f)};
    const auto [bySample, byRun] = tharn::test::expectIndexedRunsMatchSingleSamples<DarkChamberEngine> (
        [sampleRate] (DarkChamberEngine& engine) { engine.prepare (sampleRate, 2); }, 6000,
        [&controls] (DarkChamberEngine& engine, int ch, float* x, int count, size_t runIndex)
        { engine.process (ch, x, count, controls[runIndex % controls.size()]); });

    const auto sameLine = [] (const DarkChamberEngine::DelayLine& a, const DarkChamberEngine::DelayLine& b)
    { return a.buffer == b.buffer && a.writeIndex == b.writeIndex && a.filterState == b.filterState; };
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE (sameLine (byRun.getComb (ch, i), bySample.getComb (ch, i)))
                << "channel " << ch << ", comb " << i;
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE (sameLine (byRun.getDiffuser (ch, i), bySample.getDiffuser (ch, i)))
                << "channel " << ch << ", diffuser " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, DarkChamberRuns, ::testing::Values (40.0, 8000.0, 48000.0));

TEST (DarkChamber, UnpreparedChannelsPassThrough)
{
    DarkChamberEngine unprepared;
    EXPECT_EQ (process (unprepared, 0, 0.42f, typicalControls), 0.42f);

    DarkChamberEngine engine;
    engine.prepare (48000.0, 2);
    EXPECT_EQ (process (engine, 2, 0.42f, typicalControls), 0.42f);
    EXPECT_EQ (process (engine, -1, -0.42f, typicalControls), -0.42f);
}
} // namespace
