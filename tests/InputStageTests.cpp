#include "TestHelpers.h"

#include "dsp/InputStage.h"

#include <limits>
#include <utility>
#include <vector>

namespace
{
using tharn::dsp::InputStage;

constexpr double rate = 48000.0;
constexpr int gainRampSamples = 960; // 20 ms at 48 kHz

/** Runs every sample of a single-channel signal through the stage in blocks of 256 and returns the output. */
std::vector<float> runMono (InputStage& stage, const std::vector<float>& input)
{
    std::vector<float> output;
    constexpr int blockSize = 256;
    for (size_t start = 0; start < input.size(); start += blockSize)
    {
        const int count = static_cast<int> (std::min<size_t> (blockSize, input.size() - start));
        juce::AudioBuffer<float> buffer (1, count);
        for (int n = 0; n < count; ++n)
            buffer.setSample (0, n, input[start + static_cast<size_t> (n)]);
        stage.process (buffer);
        for (int n = 0; n < count; ++n)
            output.push_back (buffer.getSample (0, n));
    }
    return output;
}

float shaped (float blocked)
{
    return std::tanh (1.08f * blocked) / 1.08f;
}

struct GainCase
{
    float decibels;
    float linearGain;
};

class InputGainTable : public ::testing::TestWithParam<GainCase>
{
};

// A half-scale impulse after the ramp has settled, on an otherwise silent line, comes out as the gained
// impulse through the soft limit; at −100 dB and below nothing at all may come out.
TEST_P (InputGainTable, SettledGainScalesAnImpulse)
{
    InputStage stage;
    stage.prepare (rate, 1);
    stage.setGainDecibels (GetParam().decibels);

    std::vector<float> input (gainRampSamples + 10, 0.0f);
    input[gainRampSamples] = 0.5f;
    const auto output = runMono (stage, input);

    const float expected = shaped (GetParam().linearGain * 0.5f);
    if (GetParam().linearGain == 0.0f)
        EXPECT_EQ (output[gainRampSamples], 0.0f);
    else
        EXPECT_NEAR (output[gainRampSamples], expected, std::abs (expected) * 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (Decibels, InputGainTable,
                          ::testing::Values (GainCase{0.0f, 1.0f}, GainCase{-6.0206f, 0.5f},
                                             GainCase{12.0f, 3.9810717f}, GainCase{-99.0f, 1.1220185e-5f},
                                             GainCase{-100.0f, 0.0f}, GainCase{-120.0f, 0.0f},
                                             GainCase{-std::numeric_limits<float>::infinity(), 0.0f}));

class InputSilenceTable : public ::testing::TestWithParam<float>
{
};

TEST_P (InputSilenceTable, FallsSilentAfterRampAndBlockerDecay)
{
    InputStage stage;
    stage.prepare (rate, 1);
    stage.setGainDecibels (GetParam());

    std::vector<float> input (20000);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = 0.3f + 0.6f * std::sin (0.05f * static_cast<float> (n));
    const auto output = runMono (stage, input);

    // Still audible halfway down the ramp.
    EXPECT_GT (std::abs (output[gainRampSamples / 2 - 10]) + std::abs (output[gainRampSamples / 2]), 0.01f);
    // The blocker's residue decays by 0.995 per sample: after 4000 more samples it is below 1e-8 of full
    // scale.
    for (size_t n = gainRampSamples + 4000; n < output.size(); ++n)
        ASSERT_LT (std::abs (output[n]), 1e-8f) << n;
}

INSTANTIATE_TEST_SUITE_P (AtOrBelowFloor, InputSilenceTable, ::testing::Values (-100.0f, -100.5f, -150.0f));

TEST (InputStage, GainRampsLinearlyOverTwentyMilliseconds)
{
    // A tiny impulse on a silent line reads the gain of its sample without the limiter's curve getting in
    // the way; each probe gets a fresh stage so no blocker residue adds to it.
    constexpr float probe = 1e-3f;
    const std::pair<int, float> gainAtSample[] = {{gainRampSamples / 4 - 1, 0.75f},
                                                  {gainRampSamples / 2 - 1, 0.5f},
                                                  {gainRampSamples - 2, 1.0f / gainRampSamples},
                                                  {gainRampSamples - 1, 0.0f}};
    for (const auto& [index, gain] : gainAtSample)
    {
        InputStage stage;
        stage.prepare (rate, 1);
        stage.setGainDecibels (-100.0f);

        std::vector<float> input (static_cast<size_t> (index) + 1, 0.0f);
        input.back() = probe;
        EXPECT_NEAR (runMono (stage, input).back(), gain * probe, 1e-4f * probe) << index;
    }
}

class InputDcTable : public ::testing::TestWithParam<double>
{
};

// The blocker's pole is fixed at 0.995, so a step decays to 1/e in about 200 samples whatever the rate.
TEST_P (InputDcTable, RemovesDcStepWithTimeConstantOfTwoHundredSamples)
{
    InputStage stage;
    stage.prepare (GetParam(), 1);

    constexpr float step = 0.01f; // small enough that the soft limit is linear
    const auto output = runMono (stage, std::vector<float> (6000, step));

    EXPECT_NEAR (output[0], shaped (step), 1e-9f);
    EXPECT_NEAR (output[200] / output[0], std::exp (-1.0f), 0.01f);
    for (size_t n = 5000; n < output.size(); ++n)
        ASSERT_LT (std::abs (output[n]), step * 1e-9f) << n;
}

INSTANTIATE_TEST_SUITE_P (SampleRates, InputDcTable, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));

TEST (InputStage, FullScaleSinePeaksAtSoftLimitOfUnity)
{
    constexpr double sineRate = 96000.0;
    InputStage stage;
    stage.prepare (sineRate, 1);

    // 1 kHz passes the blocker at unity within 0.05 %; 96 samples per cycle land close to each crest.
    std::vector<float> input (48000);
    for (size_t n = 0; n < input.size(); ++n)
        input[n] = static_cast<float> (
            std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * static_cast<double> (n) / sineRate));
    const auto output = runMono (stage, input);

    float highest = 0.0f;
    float lowest = 0.0f;
    for (size_t n = 24000; n < output.size(); ++n)
    {
        highest = std::max (highest, output[n]);
        lowest = std::min (lowest, output[n]);
    }
    const float expectedPeak = std::tanh (1.08f) / 1.08f; // ≈ 0.7344
    EXPECT_NEAR (highest, expectedPeak, 1e-3f);
    EXPECT_NEAR (lowest, -expectedPeak, 1e-3f);
}

TEST (InputStage, NonFiniteSamplesActAsSilence)
{
    std::vector<float> clean (400);
    for (size_t n = 0; n < clean.size(); ++n)
        clean[n] = 0.4f * std::sin (0.1f * static_cast<float> (n)) + 0.2f;
    auto poisoned = clean;
    const std::vector<size_t> badAt{10, 11, 50, 120};
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (size_t i = 0; i < badAt.size(); ++i)
    {
        clean[badAt[i]] = 0.0f;
        poisoned[badAt[i]] = bad[i];
    }

    InputStage reference;
    reference.prepare (rate, 1);
    InputStage stage;
    stage.prepare (rate, 1);
    const auto expected = runMono (reference, clean);
    const auto output = runMono (stage, poisoned);

    for (size_t n = 0; n < output.size(); ++n)
        ASSERT_EQ (output[n], expected[n]) << n;
}

TEST (InputStage, GainOverflowDoesNotPoisonTheBlocker)
{
    InputStage stage;
    stage.prepare (rate, 1);
    stage.setGainDecibels (12.0f);
    std::vector<float> input (gainRampSamples + 4000, 0.1f);
    input[gainRampSamples] = std::numeric_limits<float>::max(); // finite, but infinite once gained

    const auto output = runMono (stage, input);
    EXPECT_EQ (output[gainRampSamples], 0.0f);
    for (size_t n = 0; n < output.size(); ++n)
        ASSERT_TRUE (std::isfinite (output[n])) << n;
    // The steady input's DC is still being removed afterwards.
    EXPECT_LT (std::abs (output.back()), 1e-6f);
}

TEST (InputStage, ChannelsOutsideTheBufferKeepTheirState)
{
    InputStage stage;
    stage.prepare (rate, 2);
    InputStage reference;
    reference.prepare (rate, 2);

    auto stereo = [] (float left, float right, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        tharn::test::fill (buffer, [=] (int ch, int) { return ch == 0 ? left : right; });
        return buffer;
    };

    // Both build up blocker state on a DC right channel.
    auto first = stereo (0.1f, 0.5f, 300);
    stage.process (first);
    auto firstReference = stereo (0.1f, 0.5f, 300);
    reference.process (firstReference);

    // A mono block must leave the right channel's blocker exactly where it was.
    auto mono = tharn::test::makeBuffer ({0.9f, -0.9f, 0.9f, -0.9f});
    stage.process (mono);

    auto next = stereo (0.1f, 0.5f, 64);
    stage.process (next);
    auto nextReference = stereo (0.1f, 0.5f, 64);
    reference.process (nextReference);
    for (int n = 0; n < 64; ++n)
        ASSERT_EQ (next.getSample (1, n), nextReference.getSample (1, n)) << n;
}

TEST (InputStage, ChannelsBeyondThePreparedCountPassUntouched)
{
    InputStage stage;
    stage.prepare (rate, 1);
    auto buffer = tharn::test::makeBuffer ({0.5f, 2.0f, -3.0f}, 2);
    stage.process (buffer);

    EXPECT_NEAR (buffer.getSample (0, 0), shaped (0.5f), 1e-7f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.5f);
    EXPECT_EQ (buffer.getSample (1, 1), 2.0f);
    EXPECT_EQ (buffer.getSample (1, 2), -3.0f);
}
} // namespace
