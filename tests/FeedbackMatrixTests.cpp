#include "EngineRunHelpers.h"
#include "dsp/DspPrimitives.h"
#include "dsp/FeedbackMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using tharn::dsp::FeedbackMatrix;

constexpr double testRate = 48000.0;
constexpr float openCutoffHz = 12000.0f;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::vector<float> whiteNoise (int length, std::uint32_t seed = 4321u)
{
    std::vector<float> samples (static_cast<size_t> (length));
    for (auto& s : samples)
    {
        seed = tharn::dsp::random::next (seed);
        s = tharn::dsp::random::bipolar (seed);
    }
    return samples;
}

class FeedbackMatrixTest : public ::testing::Test
{
protected:
    void SetUp() override { matrix.prepare (testRate, 2); }

    FeedbackMatrix matrix;
};

/** RMS of channel 0's return over the second half of one second of a quiet sine, long after the filters
    settled; half a second holds a whole number of periods of every frequency used here. */
float settledSineReturnRms (float hz, float lowGain)
{
    FeedbackMatrix matrix;
    matrix.prepare (testRate, 2);
    const int length = static_cast<int> (testRate);
    double sumOfSquares = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const float x = 0.01f * static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * n / testRate));
        matrix.processSample (0, x, lowGain, openCutoffHz, 0.5f);
        if (n >= length / 2)
            sumOfSquares += static_cast<double> (matrix.getReturn (0)) * matrix.getReturn (0);
    }
    return static_cast<float> (std::sqrt (sumOfSquares / (length / 2)));
}

struct ControlsRow
{
    float weight;
    float shameCutoffHz;
    float feedback;
    float lowGain;
    float feedbackGain;
};

class FeedbackControlTable : public ::testing::TestWithParam<ControlsRow>
{
};

struct WetDriveCase
{
    float chainValue;
    float drive;
    float expected;
};

class FeedbackWetDrive : public ::testing::TestWithParam<WetDriveCase>
{
};

/** A cutoff outside [10 Hz, 0.45 × rate] must sound exactly like the nearest limit; one just inside must not.
 */
struct ToneLimitCase
{
    double sampleRate;
    float requestedHz;
    bool belowRange;
};

class FeedbackToneLimit : public ::testing::TestWithParam<ToneLimitCase>
{
protected:
    static std::vector<float> returnsFor (double sampleRate, float cutoffHz)
    {
        FeedbackMatrix matrix;
        matrix.prepare (sampleRate, 1);
        auto samples = whiteNoise (2000);
        for (auto& s : samples)
        {
            matrix.processSample (0, s, 0.1f, cutoffHz, 0.9f);
            s = matrix.getReturn (0);
        }
        return samples;
    }
};
} // namespace

TEST_P (FeedbackControlTable, ScalesAndClampsWeightAndFeedback)
{
    const auto row = GetParam();
    const auto controls = FeedbackMatrix::controlsFor (row.weight, row.shameCutoffHz, row.feedback);
    EXPECT_FLOAT_EQ (controls.lowGain, row.lowGain);
    EXPECT_EQ (controls.cutoffHz, row.shameCutoffHz);
    EXPECT_FLOAT_EQ (controls.feedbackGain, row.feedbackGain);
}

// The cutoff passes unclamped: the tone filter limits it on every call.
INSTANTIATE_TEST_SUITE_P (Targets, FeedbackControlTable,
                          ::testing::Values (ControlsRow{0.0f, 2310.0f, 0.0f, 0.0f, 0.0f},
                                             ControlsRow{0.5f, 800.0f, 0.5f, 0.13f, 0.5f},
                                             ControlsRow{1.0f, 12000.0f, 0.92f, 0.26f, 0.92f},
                                             ControlsRow{2.0f, 5.0f, 1.5f, 0.26f, 0.98f},
                                             ControlsRow{-1.0f, 30000.0f, -0.2f, 0.0f, 0.0f}));

TEST_P (FeedbackWetDrive, SaturatesTheDrivenChainValue)
{
    const auto c = GetParam();
    EXPECT_NEAR (FeedbackMatrix::wetDrive (c.chainValue, c.drive), c.expected, 1.0e-5f);
}

// 0.98 × tanh(z × drive / 0.98); a product that is not finite gives 0.
INSTANTIATE_TEST_SUITE_P (
    Drives, FeedbackWetDrive,
    ::testing::Values (WetDriveCase{1.0f, 2.1f, 0.953389f}, WetDriveCase{-1.0f, 2.1f, -0.953389f},
                       WetDriveCase{0.1f, 1.0f, 0.0996544f}, WetDriveCase{0.5f, 1.6f, 0.659604f},
                       WetDriveCase{0.0f, 2.1f, 0.0f}, WetDriveCase{1.0e20f, 1.0f, 0.98f},
                       WetDriveCase{1.0e30f, 1.0e30f, 0.0f}, WetDriveCase{infinity, 1.5f, 0.0f},
                       WetDriveCase{notANumber, 1.5f, 0.0f}));

TEST_P (FeedbackToneLimit, BehavesAsTheNearestLimit)
{
    const auto [sampleRate, requestedHz, belowRange] = GetParam();
    const float limitHz = belowRange ? 10.0f : static_cast<float> (sampleRate * 0.45);
    const float insideHz = belowRange ? 10.5f : limitHz * 0.99f;

    EXPECT_EQ (returnsFor (sampleRate, requestedHz), returnsFor (sampleRate, limitHz));
    EXPECT_NE (returnsFor (sampleRate, insideHz), returnsFor (sampleRate, limitHz));
}

INSTANTIATE_TEST_SUITE_P (
    Rates, FeedbackToneLimit,
    ::testing::Values (ToneLimitCase{44100.0, 0.0f, true}, ToneLimitCase{48000.0, -20.0f, true},
                       ToneLimitCase{96000.0, 9.5f, true}, ToneLimitCase{44100.0, 25000.0f, false},
                       ToneLimitCase{48000.0, 21600.5f, false}, ToneLimitCase{96000.0, infinity, false}));

TEST_F (FeedbackMatrixTest, ZeroFeedbackReturnsNothingWhileTheFiltersRun)
{
    // A twin that fed back all along: once the feedback opens, both must return the same, so the filters of
    // the silent one kept running.
    FeedbackMatrix alwaysOpen;
    alwaysOpen.prepare (testRate, 2);
    const auto noise = whiteNoise (3000);
    for (size_t n = 0; n < noise.size(); ++n)
    {
        const float feedback = n < 1000 ? 0.0f : 0.7f;
        matrix.processSample (0, noise[n], 0.26f, 2310.0f, feedback);
        alwaysOpen.processSample (0, noise[n], 0.26f, 2310.0f, 0.7f);
        if (n < 1000)
            ASSERT_EQ (matrix.getReturn (0), 0.0f) << n;
        else
            ASSERT_EQ (matrix.getReturn (0), alwaysOpen.getReturn (0)) << n;
    }
}

TEST_F (FeedbackMatrixTest, ConstantChainOutputReturnDecays)
{
    matrix.processSample (0, 0.5f, 0.26f, openCutoffHz, 0.98f);
    EXPECT_GT (matrix.getReturn (0), 0.1f);

    // The 38 Hz high-pass has a time constant of about 4 ms; a quarter second is dozens of them.
    for (int n = 1; n < static_cast<int> (testRate * 0.25); ++n)
        matrix.processSample (0, 0.5f, 0.26f, openCutoffHz, 0.98f);
    for (int n = 0; n < 1000; ++n)
    {
        matrix.processSample (0, 0.5f, 0.26f, openCutoffHz, 0.98f);
        ASSERT_LT (std::abs (matrix.getReturn (0)), 1.0e-4f) << n;
    }
}

class FeedbackStepArea : public ::testing::TestWithParam<float>
{
};

TEST_P (FeedbackStepArea, IsTheHighPassAreaThroughTheLoopGain)
{
    // A small step through the 38 Hz high-pass leaves the decaying R^n, whose sum is 1 / (1 − R); the 180 Hz
    // and tone low-passes pass that area unchanged (unity gain at DC), the weight adds lowGain times it and
    // the saturation is linear at this level with slope 1.12, before the feedback gain.
    const float lowGain = GetParam();
    constexpr float step = 1.0e-3f;
    constexpr float feedbackGain = 0.9f;
    FeedbackMatrix matrix;
    matrix.prepare (testRate, 1);
    double area = 0.0;
    for (int n = 0; n < static_cast<int> (testRate); ++n)
    {
        matrix.processSample (0, step, lowGain, 2310.0f, feedbackGain);
        area += matrix.getReturn (0);
    }

    const double r = std::exp (-2.0 * 3.141592653589793 * 38.0 / testRate);
    const double expected = step * 1.12 * feedbackGain * (1.0 + lowGain) / (1.0 - r);
    EXPECT_NEAR (area, expected, expected * 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (LowGains, FeedbackStepArea, ::testing::Values (0.0f, 0.13f, 0.26f));

struct WeightLiftCase
{
    float hz;
    float lift;
};

class FeedbackWeightLift : public ::testing::TestWithParam<WeightLiftCase>
{
};

TEST_P (FeedbackWeightLift, MatchesTheLowEndResponse)
{
    // The weight adds 0.26 × H(f) of a 180 Hz one-pole low-pass: the return rises by |1 + 0.26 H(f)|. The
    // signal is quiet enough for the saturation to stay linear.
    const auto [hz, lift] = GetParam();
    EXPECT_NEAR (settledSineReturnRms (hz, 0.26f) / settledSineReturnRms (hz, 0.0f), lift, 0.002f);
}

INSTANTIATE_TEST_SUITE_P (Frequencies, FeedbackWeightLift,
                          ::testing::Values (WeightLiftCase{50.0f, 1.2434f}, WeightLiftCase{180.0f, 1.1388f},
                                             WeightLiftCase{1000.0f, 1.0121f}));

TEST_F (FeedbackMatrixTest, NonFiniteOutputCountsAsSilence)
{
    matrix.processSample (0, notANumber, 0.26f, 2310.0f, 0.9f);
    EXPECT_EQ (matrix.getReturn (0), 0.0f);

    // Later in a stream it must act exactly as a 0 would, clearing nothing and poisoning nothing.
    FeedbackMatrix withSilence;
    withSilence.prepare (testRate, 2);
    const auto noise = whiteNoise (800);
    for (size_t n = 0; n < noise.size(); ++n)
    {
        const bool bad = n == 300 || n == 500;
        matrix.processSample (1, bad ? (n == 300 ? notANumber : -infinity) : noise[n], 0.26f, 2310.0f, 0.9f);
        withSilence.processSample (1, bad ? 0.0f : noise[n], 0.26f, 2310.0f, 0.9f);
        ASSERT_TRUE (std::isfinite (matrix.getReturn (1))) << n;
        ASSERT_EQ (matrix.getReturn (1), withSilence.getReturn (1)) << n;
    }
}

TEST_F (FeedbackMatrixTest, NonFiniteFeedbackGainReturnsNothing)
{
    for (float feedbackGain : {infinity, -infinity, notANumber})
    {
        matrix.processSample (0, 0.5f, 0.26f, 2310.0f, feedbackGain);
        EXPECT_EQ (matrix.getReturn (0), 0.0f) << feedbackGain;
    }
}

TEST_F (FeedbackMatrixTest, HighPassOverflowIsDroppedSoTheLoopRecovers)
{
    // Full scale swinging from one extreme to the other overflows the high-pass difference. Without the
    // low-end weight nothing else can overflow, so once the swing is over the loop must work again.
    const float largest = std::numeric_limits<float>::max();
    matrix.processSample (0, largest, 0.0f, openCutoffHz, 0.9f);
    matrix.processSample (0, -largest, 0.0f, openCutoffHz, 0.9f);
    for (int n = 0; n < 1000; ++n)
        matrix.processSample (0, 0.0f, 0.0f, openCutoffHz, 0.9f);
    matrix.processSample (0, 0.5f, 0.0f, openCutoffHz, 0.9f);
    EXPECT_GT (matrix.getReturn (0), 0.1f);
}

TEST_F (FeedbackMatrixTest, ChannelsNeverFeedEachOther)
{
    FeedbackMatrix otherInput;
    otherInput.prepare (testRate, 2);
    const auto channel0 = whiteNoise (2000, 1u);
    const auto channel1 = whiteNoise (2000, 2u);
    for (size_t n = 0; n < channel0.size(); ++n)
    {
        matrix.processSample (0, channel0[n], 0.26f, 2310.0f, 0.98f);
        matrix.processSample (1, channel1[n], 0.26f, 2310.0f, 0.98f);
        otherInput.processSample (0, channel0[n], 0.26f, 2310.0f, 0.98f);
        otherInput.processSample (1, 0.0f, 0.26f, 2310.0f, 0.98f);
        ASSERT_EQ (matrix.getReturn (0), otherInput.getReturn (0)) << n;
        ASSERT_EQ (otherInput.getReturn (1), 0.0f) << n;
    }
}

TEST_F (FeedbackMatrixTest, ReturnStaysBelowTheLoopCeiling)
{
    // 0.96 × tanh(·) × a feedback of at most 0.98 never reaches 0.9408, however hard the chain is driven.
    const auto noise = whiteNoise (4000);
    float largest = 0.0f;
    for (float s : noise)
    {
        matrix.processSample (0, s * 1.0e30f, 0.26f, openCutoffHz, 0.98f);
        ASSERT_TRUE (std::isfinite (matrix.getReturn (0)));
        largest = std::max (largest, std::abs (matrix.getReturn (0)));
    }
    EXPECT_LE (largest, 0.96f * 0.98f);
    EXPECT_GT (largest, 0.9f);
}

TEST (FeedbackMatrix, ChannelsBeyondThePreparedCountReturnNothing)
{
    FeedbackMatrix unprepared;
    unprepared.processSample (0, 0.5f, 0.26f, 2310.0f, 0.9f);
    EXPECT_EQ (unprepared.getReturn (0), 0.0f);

    FeedbackMatrix matrix;
    matrix.prepare (testRate, 2);
    matrix.processSample (2, 0.5f, 0.26f, 2310.0f, 0.9f);
    EXPECT_EQ (matrix.getReturn (2), 0.0f);
    EXPECT_EQ (matrix.getReturn (0), 0.0f);
    EXPECT_EQ (matrix.getReturn (1), 0.0f);
}

// Runs filter sample by sample and saturate the whole run afterwards, the returns written over the input in
// place; the returns must not depend on how the samples are split.
TEST (FeedbackMatrix, RunsReturnLikeSingleSamples)
{
    const auto controls = FeedbackMatrix::controlsFor (0.8f, 900.0f, 0.9f);
    tharn::test::expectRunsMatchSingleSamples<FeedbackMatrix> (
        [] (FeedbackMatrix& matrix) { matrix.prepare (testRate, 2); }, 20000,
        [&controls] (FeedbackMatrix& matrix, int ch, float* x, int count)
        { matrix.process (ch, x, x, count, controls); });
}

// Two channels' filters take turns in one loop; neither may change the other's returns.
TEST (FeedbackMatrix, ChannelsTogetherReturnLikeOneAtATime)
{
    const auto controls = FeedbackMatrix::controlsFor (0.8f, 900.0f, 0.9f);
    tharn::test::expectChannelsTogetherMatchOneAtATime<FeedbackMatrix> (
        [] (FeedbackMatrix& matrix) { matrix.prepare (testRate, 3); }, 20000,
        [&controls] (FeedbackMatrix& matrix, float* const* x, int channels, int count)
        { matrix.process (x, x, channels, count, controls); },
        [&controls] (FeedbackMatrix& matrix, int ch, float* x, int count)
        { matrix.process (ch, x, x, count, controls); });
}
