#include "EngineRunHelpers.h"
#include "dsp/DspPrimitives.h"
#include "dsp/ShameFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using tharn::dsp::ShameFilter;

constexpr double testRate = 48000.0;
constexpr float openCutoffHz = 12000.0f;

std::vector<float> whiteNoise (int length)
{
    std::vector<float> samples (static_cast<size_t> (length));
    std::uint32_t state = 12345u;
    for (auto& s : samples)
    {
        state = tharn::dsp::random::next (state);
        s = tharn::dsp::random::bipolar (state);
    }
    return samples;
}

float sineAt (float hz, float amplitude, int n, double sampleRate)
{
    return amplitude * static_cast<float> (std::sin (2.0 * 3.141592653589793 * hz * n / sampleRate));
}

/** RMS of channel 0's output over the second half of one second of a sine, long after the filters settled;
    half a second holds a whole number of periods of every frequency used here. */
float settledSineRms (float hz, float cutoffHz, float bodyGain)
{
    ShameFilter filter;
    filter.prepare (testRate, 2);
    const int length = static_cast<int> (testRate);
    double sumOfSquares = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const float y = filter.processSample (0, sineAt (hz, 0.25f, n, testRate), cutoffHz, bodyGain);
        if (n >= length / 2)
            sumOfSquares += static_cast<double> (y) * y;
    }
    return static_cast<float> (std::sqrt (sumOfSquares / (length / 2)));
}

constexpr float sineRms = 0.25f * 0.70710678f;

struct BodyGainCase
{
    float weight;
    float expected;
};

class ShameFilterBodyGain : public ::testing::TestWithParam<BodyGainCase>
{
};

/** A cutoff outside [10 Hz, 0.45 × rate] must sound exactly like the nearest limit, and a cutoff just inside
    the limit must not, so the limit sits where it should. */
struct CutoffLimitCase
{
    double sampleRate;
    float requestedHz;
    bool belowRange;
};

class ShameFilterCutoffLimit : public ::testing::TestWithParam<CutoffLimitCase>
{
protected:
    static std::vector<float> render (double sampleRate, float cutoffHz)
    {
        ShameFilter filter;
        filter.prepare (sampleRate, 1);
        auto samples = whiteNoise (2000);
        for (auto& s : samples)
            s = filter.processSample (0, s, cutoffHz, 0.2f);
        return samples;
    }
};
} // namespace

TEST (ShameFilter, RemovesDc)
{
    ShameFilter filter;
    filter.prepare (testRate, 2);
    const float first = filter.processSample (0, 1.0f, openCutoffHz, 0.36f);
    EXPECT_GT (first, 0.5f);

    // The 42 Hz high-pass has a time constant under 4 ms; a quarter second is dozens of them.
    for (int n = 1; n < static_cast<int> (testRate * 0.25); ++n)
        filter.processSample (0, 1.0f, openCutoffHz, 0.36f);
    for (int n = 0; n < 1000; ++n)
        ASSERT_LT (std::abs (filter.processSample (0, 1.0f, openCutoffHz, 0.36f)), 1.0e-4f) << n;
}

class ShameFilterStepArea : public ::testing::TestWithParam<float>
{
};

TEST_P (ShameFilterStepArea, IsTheHighPassAreaTimesTheBodyBoost)
{
    // A unit step through the 42 Hz high-pass leaves the decaying a^n, whose sum is 1 / (1 − a); both
    // low-passes pass that area unchanged (unity gain at DC) and the body adds bodyGain times it.
    const float bodyGain = GetParam();
    ShameFilter filter;
    filter.prepare (testRate, 1);
    double area = 0.0;
    for (int n = 0; n < static_cast<int> (testRate); ++n)
        area += filter.processSample (0, 1.0f, 2310.0f, bodyGain);

    const double a = std::exp (-2.0 * 3.141592653589793 * 42.0 / testRate);
    EXPECT_NEAR (area, (1.0 + bodyGain) / (1.0 - a), 0.05);
}

INSTANTIATE_TEST_SUITE_P (BodyGains, ShameFilterStepArea, ::testing::Values (0.0f, 0.18f, 0.36f));

struct BodyLiftCase
{
    float hz;
    float lift;
};

class ShameFilterBodyLift : public ::testing::TestWithParam<BodyLiftCase>
{
};

TEST_P (ShameFilterBodyLift, MatchesTheBodyBandResponse)
{
    // The body band adds 0.36 × H(f) of a 260 Hz one-pole low-pass: the level rises by |1 + 0.36 H(f)|.
    const auto [hz, lift] = GetParam();
    EXPECT_NEAR (settledSineRms (hz, openCutoffHz, 0.36f) / settledSineRms (hz, openCutoffHz, 0.0f), lift,
                 0.002f);
}

INSTANTIATE_TEST_SUITE_P (Frequencies, ShameFilterBodyLift,
                          ::testing::Values (BodyLiftCase{50.0f, 1.3490f}, BodyLiftCase{260.0f, 1.1962f},
                                             BodyLiftCase{1000.0f, 1.0321f}));

TEST (ShameFilter, ExtremeInputNeverGivesNonFiniteOutput)
{
    ShameFilter filter;
    filter.prepare (testRate, 1);
    const float largest = std::numeric_limits<float>::max();
    for (int n = 0; n < 64; ++n)
        ASSERT_TRUE (
            std::isfinite (filter.processSample (0, n % 3 == 0 ? largest : -largest, openCutoffHz, 0.36f)))
            << n;
}

TEST (ShameFilter, MidrangePassesAlmostUnchangedWithoutBodyOrDarkening)
{
    // At 1 kHz the 42 Hz high-pass (its gain is not normalised) lifts by 0.19 % and the low-pass at
    // 0.45 × rate takes 0.06 %: 1.0013 in all.
    const float out = settledSineRms (1000.0f, static_cast<float> (testRate * 0.45), 0.0f);
    EXPECT_NEAR (out / sineRms, 1.0013f, 0.0003f);
}

TEST (ShameFilter, HighPassOverflowIsDroppedSoTheFilterRecovers)
{
    // Full scale swinging from one extreme to the other overflows the high-pass difference. Without the
    // body boost nothing else can overflow, so once the swing is over the filter must work again.
    ShameFilter filter;
    filter.prepare (testRate, 1);
    const float largest = std::numeric_limits<float>::max();
    filter.processSample (0, largest, openCutoffHz, 0.0f);
    filter.processSample (0, -largest, openCutoffHz, 0.0f);
    for (int n = 0; n < 1000; ++n)
        filter.processSample (0, 0.0f, openCutoffHz, 0.0f);
    EXPECT_GT (filter.processSample (0, 1.0f, openCutoffHz, 0.0f), 0.5f);
}

TEST (ShameFilter, ChannelsBeyondThePreparedCountPassThrough)
{
    ShameFilter unprepared;
    EXPECT_EQ (unprepared.processSample (0, 0.3f, openCutoffHz, 0.36f), 0.3f);

    ShameFilter filter;
    filter.prepare (testRate, 2);
    EXPECT_EQ (filter.processSample (2, -0.7f, 800.0f, 0.36f), -0.7f);
    EXPECT_EQ (filter.processSample (9, 1.5f, 800.0f, 0.36f), 1.5f);
    EXPECT_NE (filter.processSample (1, 1.5f, 800.0f, 0.36f), 1.5f);
}

TEST (ShameFilter, NonFiniteInputActsAsSilence)
{
    ShameFilter withBadSamples, withSilence;
    withBadSamples.prepare (testRate, 2);
    withSilence.prepare (testRate, 2);
    const auto noise = whiteNoise (600);
    for (size_t n = 0; n < noise.size(); ++n)
    {
        const bool bad = n == 200 || n == 201 || n == 400;
        const float badSample =
            n == 400 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
        const float a = withBadSamples.processSample (1, bad ? badSample : noise[n], 2310.0f, 0.2f);
        const float b = withSilence.processSample (1, bad ? 0.0f : noise[n], 2310.0f, 0.2f);
        ASSERT_TRUE (std::isfinite (a)) << n;
        ASSERT_EQ (a, b) << n;
    }
}

TEST_P (ShameFilterBodyGain, IsWeightScaledAndClamped)
{
    EXPECT_FLOAT_EQ (ShameFilter::bodyGainFor (GetParam().weight), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (Weights, ShameFilterBodyGain,
                          ::testing::Values (BodyGainCase{-0.5f, 0.0f}, BodyGainCase{0.0f, 0.0f},
                                             BodyGainCase{0.5f, 0.18f}, BodyGainCase{1.0f, 0.36f},
                                             BodyGainCase{3.0f, 0.36f}));

TEST_P (ShameFilterCutoffLimit, BehavesAsTheNearestLimit)
{
    const auto [sampleRate, requestedHz, belowRange] = GetParam();
    const float limitHz = belowRange ? 10.0f : static_cast<float> (sampleRate * 0.45);
    const float insideHz = belowRange ? 10.5f : limitHz * 0.99f;

    EXPECT_EQ (render (sampleRate, requestedHz), render (sampleRate, limitHz));
    EXPECT_NE (render (sampleRate, insideHz), render (sampleRate, limitHz));
}

INSTANTIATE_TEST_SUITE_P (
    Rates, ShameFilterCutoffLimit,
    ::testing::Values (CutoffLimitCase{44100.0, 0.0f, true}, CutoffLimitCase{44100.0, -300.0f, true},
                       CutoffLimitCase{48000.0, 9.9f, true}, CutoffLimitCase{96000.0, 1.0f, true},
                       CutoffLimitCase{44100.0, 19845.5f, false}, CutoffLimitCase{48000.0, 30000.0f, false},
                       CutoffLimitCase{96000.0, 1.0e9f, false},
                       CutoffLimitCase{48000.0, std::numeric_limits<float>::infinity(), false}));

// Two channels' filters take turns in one loop; neither may change the other's sound.
TEST (ShameFilter, ChannelsTogetherSoundLikeOneAtATime)
{
    const float bodyGain = ShameFilter::bodyGainFor (0.7f);
    tharn::test::expectChannelsTogetherMatchOneAtATime<ShameFilter> (
        [] (ShameFilter& filter) { filter.prepare (testRate, 3); }, 20000,
        [bodyGain] (ShameFilter& filter, float* const* x, int channels, int count)
        { filter.process (x, channels, count, 2400.0f, bodyGain); },
        [bodyGain] (ShameFilter& filter, int ch, float* x, int count)
        { filter.process (ch, x, count, 2400.0f, bodyGain); });
}
