/*
 * Checks the end of the signal path: the dry/wet mix with output gain, the cross-feed between wet
 * channels, and the limiter. The mix tests set targets on a stage, run blocks through it and read
 * the gains straight from the host buffer, because the inputs are constant ones and zeros. The
 * stage carries its ramp position from block to block, so tests that want steady gains first run
 * one full ramp. The blend and limiter tests are tables of input and output values. Non-finite
 * input has to come out as silence in all three.
 */
#include "TestHelpers.h"

#include "dsp/MixStage.h"
#include "dsp/SafetyLimiter.h"

#include <limits>
#include <utility>

namespace
{
using tharn::dsp::MixStage;
using tharn::dsp::SafetyLimiter;

constexpr double rate = 48000.0;
constexpr int rampSamples = 960; // 20 ms at 48 kHz

/** Host, dry and wet buffers as the processor hands them over: the scratch buffers are longer than the
    host block. Dry carries 1 on channel 0 only and wet 1 on channel 1 only, so each output channel shows
    one gain. */
struct MixFixture
{
    // For 64 host samples the scratch buffers get 64 + 16 + 7 = 87, and even a block of 3 gets 10,
    // so they are longer at any size. The channel counts can differ to model layouts where one
    // side lacks a channel.
    explicit MixFixture (int numSamples, int dryChannels = 2, int wetChannels = 2, int hostChannels = 2)
        : host (hostChannels, numSamples)
        , dry (dryChannels, numSamples + numSamples / 4 + 7)
        , wet (wetChannels, numSamples + numSamples / 4 + 7)
    {
        // AudioBuffer does not clear its memory, so without this a sample the stage failed to
        // write would hold an arbitrary value.
        host.clear();
        tharn::test::fill (dry, [] (int ch, int) { return ch == 0 ? 1.0f : 0.0f; });
        tharn::test::fill (wet, [] (int ch, int) { return ch == 1 ? 1.0f : 0.0f; });
    }

    void run (MixStage& stage) { stage.process (host, dry, wet); }

    juce::AudioBuffer<float> host;
    juce::AudioBuffer<float> dry;
    juce::AudioBuffer<float> wet;
};

/** A mix stage whose ramps have run to the given settings. */
MixStage settledMixStage (float mixPercent, float outputGainDb)
{
    MixStage stage;
    stage.prepare (rate);
    stage.setTargets (mixPercent, outputGainDb);
    // One block of exactly 960 samples finishes a 20 ms ramp. A shorter one would leave the stage
    // between its starting values and the targets.
    MixFixture settle (rampSamples);
    settle.run (stage);
    return stage;
}

// A mix setting and the gains it should give at 0 dB output. At 50 % the dry gain is cos(π/4) =
// 0.7071 and the wet gain 0.7071 × (1.08 + 0.17) = 0.8839. The settings -20 and 250 must act as 0
// and 100.
struct GainPointCase
{
    float mixPercent;
    float dryGain;
    float wetGain;
};

class MixGainPoints : public ::testing::TestWithParam<GainPointCase>
{
};

TEST_P (MixGainPoints, EqualPowerCrossfadeWithWetMakeUp)
{
    auto stage = settledMixStage (GetParam().mixPercent, 0.0f);
    MixFixture block (64);
    block.run (stage);
    for (int n = 0; n < 64; ++n)
    {
        ASSERT_NEAR (block.host.getSample (0, n), GetParam().dryGain, 1e-6f) << n;
        ASSERT_NEAR (block.host.getSample (1, n), GetParam().wetGain, 1e-6f) << n;
    }
}

// cos(m π/2) on the dry side; sin(m π/2) × (1.08 + 0.34 m) on the wet side.
INSTANTIATE_TEST_SUITE_P (Mix, MixGainPoints,
                          ::testing::Values (GainPointCase{0.0f, 1.0f, 0.0f},
                                             GainPointCase{50.0f, 0.70710678f, 0.88388348f},
                                             GainPointCase{100.0f, 0.0f, 1.42f},
                                             GainPointCase{-20.0f, 1.0f, 0.0f},
                                             GainPointCase{250.0f, 0.0f, 1.42f}));

// Output gains at or below -100 dB, which must mean true zero: taken literally, -100 dB would
// still leave a factor of 0.00001.
class MixSilentOutputGain : public ::testing::TestWithParam<float>
{
};

TEST_P (MixSilentOutputGain, FadesToSilenceOverTwentyMilliseconds)
{
    // At 0 % mix the dry gain is 1 and the wet gain 0, so channel 0 shows the output gain alone.
    auto stage = settledMixStage (0.0f, 0.0f);
    stage.setTargets (0.0f, GetParam());
    MixFixture block (2 * rampSamples);
    block.run (stage);

    // The fade is linear in gain, not in decibels: index 479 is step 480 of 960, so half is left.
    EXPECT_NEAR (block.host.getSample (0, rampSamples / 2 - 1), 0.5f, 1e-4f);
    // Index 958 is one step short of the end and still audible; index 959 is the last step and has
    // to be exactly zero.
    EXPECT_GT (block.host.getSample (0, rampSamples - 2), 0.0f);
    for (int n = rampSamples - 1; n < 2 * rampSamples; ++n)
        ASSERT_EQ (block.host.getSample (0, n), 0.0f) << n;
}

INSTANTIATE_TEST_SUITE_P (AtOrBelowFloor, MixSilentOutputGain,
                          ::testing::Values (-100.0f, -120.0f, -1000.0f));

TEST (MixStage, FirstBlockAfterPrepareRampsFromCentreMixAndUnityGain)
{
    MixStage stage;
    stage.prepare (rate);
    // The targets are set without a settling block, so this block shows the ramp from the values
    // that prepare leaves behind.
    stage.setTargets (0.0f, -12.0f);
    MixFixture block (2 * rampSamples);
    block.run (stage);

    const float targetGain = std::pow (10.0f, -12.0f / 20.0f);
    // Works out both gains from a mix fraction and a linear output gain, with 1.5707964 as π/2.
    auto gainsAt = [] (float m, float g)
    {
        const float angle = m * 1.5707964f;
        return std::pair<float, float>{std::cos (angle) * g, std::sin (angle) * (1.08f + 0.34f * m) * g};
    };
    // Sample k of the ramp is k + 1 of 960 steps from (0.54, 1) towards (0, target).
    const std::pair<int, float> progressAt[] = {{0, 1.0f / rampSamples}, {rampSamples / 2 - 1, 0.5f}};
    for (const auto& [index, progress] : progressAt)
    {
        // Mix and output gain ramp side by side, and the curve is applied to the ramped mix rather
        // than to ramped dry and wet gains. Halfway the mix is 0.27 and the output gain (1 +
        // 0.2512) / 2 = 0.6256.
        const auto [dryGain, wetGain] =
            gainsAt (0.54f * (1.0f - progress), 1.0f + (targetGain - 1.0f) * progress);
        EXPECT_NEAR (block.host.getSample (0, index), dryGain, 1e-4f) << index;
        EXPECT_NEAR (block.host.getSample (1, index), wetGain, 1e-4f) << index;
    }
    // At a mix of 0.54 the wet gain is about 0.95, so a stage that jumped straight to the 0 %
    // target would fail here.
    EXPECT_GT (block.host.getSample (1, 0), 0.8f) << "wet signal still heard at the start";
    for (int n = rampSamples - 1; n < 2 * rampSamples; ++n)
    {
        ASSERT_NEAR (block.host.getSample (0, n), targetGain, 1e-6f) << n;
        // Exact equality holds only if the mix ramp lands on 0 itself and not on a small
        // remainder.
        ASSERT_EQ (block.host.getSample (1, n), 0.0f) << n;
    }
}

// Channel counts of the two scratch buffers, set against a host with three channels.
struct MissingChannelCase
{
    int dryChannels;
    int wetChannels;
};

class MixMissingChannels : public ::testing::TestWithParam<MissingChannelCase>
{
};

// Every channel of both scratch buffers carries 1 here; a host channel without a dry or wet counterpart
// gets only the other side's share.
TEST_P (MixMissingChannels, ExtraHostChannelsTakeZeroFromTheMissingSide)
{
    const auto& c = GetParam();
    auto stage = settledMixStage (50.0f, 0.0f);
    MixFixture block (16, c.dryChannels, c.wetChannels, 3);
    // Replaces the fixture's one-channel-per-side pattern, so that a share missing from the sum
    // can only come from a missing channel.
    tharn::test::fill (block.dry, [] (int, int) { return 1.0f; });
    tharn::test::fill (block.wet, [] (int, int) { return 1.0f; });
    block.run (stage);

    constexpr float dryGain = 0.70710678f;
    constexpr float wetGain = 0.88388348f;
    for (int ch = 0; ch < 3; ++ch)
    {
        // With 2 dry and 3 wet channels, host channels 0 and 1 get 0.7071 + 0.8839 = 1.5910 and
        // channel 2 gets 0.8839. With no dry channels, three times 0.8839 is expected.
        const float expected = (ch < c.dryChannels ? dryGain : 0.0f) + (ch < c.wetChannels ? wetGain : 0.0f);
        for (int n = 0; n < 16; ++n)
            ASSERT_NEAR (block.host.getSample (ch, n), expected, 1e-6f) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Layouts, MixMissingChannels,
                          ::testing::Values (MissingChannelCase{2, 3}, MissingChannelCase{3, 1},
                                             MissingChannelCase{1, 2}, MissingChannelCase{0, 3}));

TEST (MixStage, OnlyTheHostBlockLengthAdvancesTheRamps)
{
    // Two blocks of 480 on long scratch buffers must match one block of 960.
    MixStage split;
    split.prepare (rate);
    // Both targets lie away from the starting mix and gain, so both ramps are moving across the
    // split.
    split.setTargets (100.0f, 6.0f);
    MixStage whole;
    whole.prepare (rate);
    whole.setTargets (100.0f, 6.0f);

    // The scratch buffers for 480 host samples are 607 long. If that length drove the ramps, the
    // second half would start 127 steps too far on.
    MixFixture firstHalf (rampSamples / 2);
    MixFixture secondHalf (rampSamples / 2);
    MixFixture full (rampSamples);
    firstHalf.run (split);
    secondHalf.run (split);
    full.run (whole);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < rampSamples / 2; ++n)
        {
            // The comparison is exact, so the ramp has to resume from the same state and not from
            // a value worked out anew with different rounding.
            ASSERT_EQ (firstHalf.host.getSample (ch, n), full.host.getSample (ch, n)) << n;
            ASSERT_EQ (secondHalf.host.getSample (ch, n), full.host.getSample (ch, n + rampSamples / 2)) << n;
        }
}

TEST (MixStage, NonFiniteMixResultsBecomeSilence)
{
    // At 50 % neither side's gain is zero, so both bad samples really enter the sum.
    auto stage = settledMixStage (50.0f, 0.0f);
    MixFixture block (3);
    block.dry.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
    block.wet.setSample (1, 1, std::numeric_limits<float>::infinity());
    block.run (stage);
    EXPECT_EQ (block.host.getSample (0, 0), 0.0f);
    EXPECT_EQ (block.host.getSample (1, 1), 0.0f);
    // The sample after the bad ones has its normal gain again, so nothing non-finite may stay in
    // the stage's state.
    EXPECT_NEAR (block.host.getSample (0, 2), 0.70710678f, 1e-6f);
    EXPECT_NEAR (block.host.getSample (1, 2), 0.88388348f, 1e-6f);
}

// Each output takes 0.88 of its own side and 0.12 of the other. For 0.5 and -0.25 that is 0.44 -
// 0.03 = 0.41 on the left and 0.06 - 0.22 = -0.16 on the right. One NaN or infinity silences both
// sides, because each output contains both inputs.
struct BlendCase
{
    float left;
    float right;
    float blendedLeft;
    float blendedRight;
};

class WetBlendTable : public ::testing::TestWithParam<BlendCase>
{
};

TEST_P (WetBlendTable, CrossFeedsTwelvePercentBetweenTheFirstTwoChannels)
{
    const auto& c = GetParam();
    // One channel and one sample more than the blend may touch, both holding a marker value that
    // shows a write out of bounds.
    juce::AudioBuffer<float> wet (3, 4);
    constexpr float untouched = 0.7f;
    tharn::test::fill (wet, [&c] (int ch, int n)
                       { return n == 3 || ch == 2 ? untouched : (ch == 0 ? c.left : c.right); });
    tharn::dsp::blendWetChannels (wet, 3);

    for (int n = 0; n < 3; ++n)
    {
        EXPECT_NEAR (wet.getSample (0, n), c.blendedLeft, 1e-6f);
        EXPECT_NEAR (wet.getSample (1, n), c.blendedRight, 1e-6f);
        EXPECT_EQ (wet.getSample (2, n), untouched) << "channels beyond the second are left alone";
    }
    EXPECT_EQ (wet.getSample (0, 3), untouched) << "samples beyond the count are left alone";
    EXPECT_EQ (wet.getSample (1, 3), untouched);
}

INSTANTIATE_TEST_SUITE_P (
    Samples, WetBlendTable,
    ::testing::Values (BlendCase{1.0f, 0.0f, 0.88f, 0.12f}, BlendCase{0.0f, 1.0f, 0.12f, 0.88f},
                       BlendCase{0.5f, -0.25f, 0.41f, -0.16f}, BlendCase{1.0f, 1.0f, 1.0f, 1.0f},
                       BlendCase{std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f, 0.0f},
                       BlendCase{std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f}));

// An input sample and its limited value. The ceiling is 10^(-0.5/20) = 0.94406. The curve already
// bends quiet samples a little, 0.01 to 0.0099996, and the 1e-7 tolerance is fine enough to tell
// that from plain clipping. A huge finite input goes to the ceiling, but an infinite one goes to
// zero.
struct LimiterCase
{
    float input;
    float expected;
};

class LimiterTable : public ::testing::TestWithParam<LimiterCase>
{
};

TEST_P (LimiterTable, BoundsOutputAtMinusHalfDecibel)
{
    SafetyLimiter limiter;
    limiter.prepare (rate);
    auto buffer = tharn::test::makeBuffer ({GetParam().input, GetParam().input}, 2);
    limiter.process (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 2; ++n)
            EXPECT_NEAR (buffer.getSample (ch, n), GetParam().expected, 1e-7f);
}

INSTANTIATE_TEST_SUITE_P (Ceiling, LimiterTable,
                          ::testing::Values (LimiterCase{100.0f, 0.94406086f},
                                             LimiterCase{-100.0f, -0.94406086f},
                                             LimiterCase{1.0e30f, 0.94406086f},
                                             LimiterCase{0.01f, 0.0099996f}, LimiterCase{-0.01f, -0.0099996f},
                                             LimiterCase{0.0f, 0.0f},
                                             LimiterCase{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                                             LimiterCase{-std::numeric_limits<float>::infinity(), 0.0f}));

TEST (SafetyLimiter, NeverExceedsTheCeilingOverALoudSweep)
{
    SafetyLimiter limiter;
    limiter.prepare (rate);
    juce::AudioBuffer<float> buffer (2, 4096);
    // The phase grows with the square of the index, so slow and fast movement both occur. One
    // channel peaks at 40 and the other at 3, with opposite signs.
    tharn::test::fill (buffer,
                       [] (int ch, int n) { return (ch == 0 ? 40.0f : -3.0f) * std::sin (0.003f * n * n); });
    limiter.process (buffer);
    tharn::test::expectFiniteAndBounded (buffer, 0.94406086f);
}
} // namespace
