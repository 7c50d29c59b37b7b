/*
 * Feeds short buffers through the preamp stage, which overwrites them in place, and compares the
 * samples with a biased tanh curve or with values worked out from it. A test prepares the stage
 * for 48 kHz, may set targets, and then sends enough samples for the drive and bias ramps to
 * finish. Measuring earlier would catch a value between the old and new settings.
 */
#include "TestHelpers.h"

#include "dsp/PreampStage.h"

#include <limits>
#include <utility>

namespace
{
using tharn::dsp::PreampStage;

constexpr double rate = 48000.0;
constexpr int driveRampSamples = 1440; // 30 ms at 48 kHz
constexpr int biasRampSamples = 2400;  // 50 ms at 48 kHz

/** The saturator's transfer curve at a given drive and bias, as the stage defines it. */
float transfer (float x, float drive, float bias)
{
    // Subtracting tanh (bias) makes an input of zero give exactly zero. With drive 1.04 and bias
    // 0.012, x = 1 gives (0.7826 - 0.0120) / 0.7826 = 0.9847. The floor of 0.1 keeps the divisor
    // away from zero.
    return (std::tanh (x * drive + bias) - std::tanh (bias)) / std::max (std::tanh (drive + bias), 0.1f);
}

/** Lets both ramps finish on silence. */
void settle (PreampStage& preamp)
{
    juce::AudioBuffer<float> silence (1, biasRampSamples);
    silence.clear();
    preamp.process (silence);
}

struct WorkedCase
{
    float tharnAmount;
    float weight;
    float input;
    float expected;
};

class PreampWorkedPairs : public ::testing::TestWithParam<WorkedCase>
{
};

TEST_P (PreampWorkedPairs, SettledCurveMatchesWorkedValues)
{
    const auto& c = GetParam();
    PreampStage preamp;
    preamp.prepare (rate);
    preamp.setTargets (c.tharnAmount, c.weight, true);
    settle (preamp);

    auto buffer = tharn::test::makeBuffer ({c.input});
    preamp.process (buffer);
    if (c.expected == 0.0f)
        EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    else
        EXPECT_NEAR (buffer.getSample (0, 0), c.expected, 5e-5f);
}

// Master 0 / weight 0 gives drive 1.04 and bias 0.012; master 1 / weight 1 gives drive 1.38 and bias 0.047.
INSTANTIATE_TEST_SUITE_P (
    DriveAndBias, PreampWorkedPairs,
    ::testing::Values (WorkedCase{0.0f, 0.0f, 0.0f, 0.0f}, WorkedCase{0.0f, 0.0f, 1.0f, 0.9847f},
                       WorkedCase{0.0f, 0.0f, -1.0f, -1.0032f}, WorkedCase{1.0f, 1.0f, 0.0f, 0.0f},
                       WorkedCase{1.0f, 1.0f, 1.0f, 0.9473f}, WorkedCase{1.0f, 1.0f, -1.0f, -1.0291f}));

// No targets are set, so the stage runs on what prepare leaves, and zero bias makes the curve odd.
TEST (PreampStage, PreparedCurveHasUnbiasedDriveOf108)
{
    PreampStage preamp;
    preamp.prepare (rate);
    auto buffer = tharn::test::makeBuffer ({0.5f, 0.0f, -0.5f});
    preamp.process (buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), transfer (0.5f, 1.08f, 0.0f), 1e-6f);
    EXPECT_EQ (buffer.getSample (0, 1), 0.0f);
    EXPECT_NEAR (buffer.getSample (0, 2), -transfer (0.5f, 1.08f, 0.0f), 1e-6f);
}

TEST (PreampStage, OversamplingOffLowersDriveByEightPercentOverThirtyMilliseconds)
{
    PreampStage preamp;
    preamp.prepare (rate);
    preamp.setTargets (0.0f, 0.0f, true);
    // Without this the ramp would start from the prepared drive of 1.08, not 1.04.
    settle (preamp);

    preamp.setTargets (0.0f, 0.0f, false);
    constexpr float fullDrive = 1.04f;
    constexpr float reducedDrive = 1.04f * 0.92f;
    constexpr float bias = 0.012f;
    constexpr float probe = 0.5f;
    juce::AudioBuffer<float> buffer (1, driveRampSamples + 100);
    tharn::test::fill (buffer, [] (int, int) { return probe; });
    preamp.process (buffer);

    // The first sample already takes a step of the linear ramp, so index 719 is 720 of 1440 steps
    // in, at (1.04 + 0.9568) / 2 = 0.9984. Index 1439 reaches the target and index 1539 must hold
    // it.
    const std::pair<int, float> driveAtSample[] = {
        {driveRampSamples / 2 - 1, (fullDrive + reducedDrive) * 0.5f},
        {driveRampSamples - 1, reducedDrive},
        {driveRampSamples + 99, reducedDrive}};
    for (const auto& [index, drive] : driveAtSample)
        EXPECT_NEAR (buffer.getSample (0, index), transfer (probe, drive, bias), 2e-5f) << index;
}

TEST (PreampStage, ProcessesEveryChannelOfTheBuffer)
{
    PreampStage preamp;
    preamp.prepare (rate);
    auto buffer = tharn::test::makeBuffer ({0.7f}, 5);
    preamp.process (buffer);
    for (int ch = 0; ch < 5; ++ch)
        EXPECT_NEAR (buffer.getSample (ch, 0), transfer (0.7f, 1.08f, 0.0f), 1e-6f) << ch;
}

TEST (PreampStage, NonFiniteSamplesBecomeSilence)
{
    PreampStage preamp;
    preamp.prepare (rate);
    preamp.setTargets (1.0f, 1.0f, true);
    settle (preamp);

    // Tanh of infinity is 1, so the curve alone would turn positive infinity into about 1.07. The
    // closing 1.0 shows that bad samples do not affect later ones.
    auto buffer = tharn::test::makeBuffer ({std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity(), 1.0f});
    preamp.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 1), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 2), 0.0f);
    EXPECT_NEAR (buffer.getSample (0, 3), 0.9473f, 5e-5f);
}

TEST (PreampStage, RampsKeepTimeWithoutChannels)
{
    PreampStage preamp;
    preamp.prepare (rate);
    preamp.setTargets (1.0f, 1.0f, true);

    // A buffer with samples but no channels must still advance both ramps.
    juce::AudioBuffer<float> noChannels (0, biasRampSamples);
    preamp.process (noChannels);

    auto buffer = tharn::test::makeBuffer ({1.0f});
    preamp.process (buffer);
    EXPECT_NEAR (buffer.getSample (0, 0), 0.9473f, 5e-5f);
}
} // namespace
