#include "dsp/DspPrimitives.h"
#include "dsp/ReverseDelayEngine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using tharn::dsp::ReverseDelayEngine;

constexpr double testRate = 48000.0;

// At 48 kHz and 1000 ms of memory the delay is 48000 samples and the chunk 36000, both whole numbers, so
// every read head sits exactly on a cell.
constexpr float oneSecondMs = 1000.0f;
constexpr int oneSecondDelay = 48000;
constexpr int oneSecondChunk = 36000;

/** What a steady input settles to in the buffer: 0.98 × tanh(x / 0.98). */
float recorded (float x)
{
    return 0.98f * std::tanh (x / 0.98f);
}

/** Runs one sample through the engine the way the processor does: controls, every channel, phase step.
    Channel 1 is fed silence; returns channel 0's output. */
float runSample (ReverseDelayEngine& engine, float memoryMs, float reverseMix, float dry,
                 float feedback = 0.0f)
{
    engine.beginSample (memoryMs, reverseMix);
    const float out = engine.processSample (0, dry, feedback);
    engine.processSample (1, 0.0f, 0.0f);
    engine.endSample();
    return out;
}

struct DelayCase
{
    double sampleRate;
    float memoryMs;
    float expectedDelay;
    float expectedChunk;
};

class ReverseDelayTiming : public ::testing::TestWithParam<DelayCase>
{
};

TEST_P (ReverseDelayTiming, DelayFollowsMemoryAndChunkIsThreeQuartersWithinLimits)
{
    const auto& c = GetParam();
    ReverseDelayEngine engine;
    engine.prepare (c.sampleRate, 2);
    engine.beginSample (c.memoryMs, 1.0f);
    EXPECT_FLOAT_EQ (engine.getDelaySamples(), c.expectedDelay);
    EXPECT_FLOAT_EQ (engine.getChunkLength(), c.expectedChunk);
}

INSTANTIATE_TEST_SUITE_P (
    MemoryRange, ReverseDelayTiming,
    ::testing::Values (DelayCase{48000.0, 50.0f, 2400.0f, 4800.0f},        // chunk raised to 100 ms
                       DelayCase{48000.0, 1000.0f, 48000.0f, 36000.0f},    // 0.75 × delay
                       DelayCase{48000.0, 4000.0f, 192000.0f, 96000.0f},   // chunk capped at 2 s
                       DelayCase{44100.0, 50.0f, 2205.0f, 4410.0f},        //
                       DelayCase{44100.0, 4000.0f, 176400.0f, 88200.0f},   //
                       DelayCase{48000.0, 0.01f, 1.0f, 4800.0f},           // never below one sample
                       DelayCase{48000.0, 5000.0f, 204004.0f, 96000.0f})); // bufferLength − 4

TEST (ReverseDelay, BufferHoldsFourAndAQuarterSecondsPlusEight)
{
    ReverseDelayEngine engine;
    engine.prepare (48000.0, 2);
    EXPECT_EQ (engine.getBufferLength(), 204008);
    engine.prepare (44100.0, 2);
    EXPECT_EQ (engine.getBufferLength(), 187433);
}

struct RecallCase
{
    float dry;
    float feedback;
    float expectedRecorded;
};

class ReverseDelayRecall : public ::testing::TestWithParam<RecallCase>
{
};

// With steady input every cell a head can land on holds the same value, so the cross-faded output equals it
// up to the 0.0001 in the window normalisation. Running past one buffer length shows the read positions
// wrapping around the circular buffer without a glitch.
TEST_P (ReverseDelayRecall, SteadyInputComesBackSoftLimited)
{
    const auto& c = GetParam();
    ReverseDelayEngine engine;
    engine.prepare (testRate, 2);
    const int total = engine.getBufferLength() + 40000;
    const float tolerance = 1.01e-4f * std::abs (c.expectedRecorded) + 1e-7f;

    for (int n = 0; n < total; ++n)
    {
        engine.beginSample (oneSecondMs, 1.0f);
        const float out = engine.processSample (0, c.dry, c.feedback);
        const float silentChannel = engine.processSample (1, 0.0f, 0.0f);
        engine.endSample();

        ASSERT_EQ (silentChannel, 0.0f) << "sample " << n;
        if (n >= oneSecondChunk)
        {
            ASSERT_NEAR (out, c.expectedRecorded, tolerance) << "sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Inputs, ReverseDelayRecall,
    ::testing::Values (RecallCase{0.5f, 0.0f, recorded (0.5f)}, RecallCase{10.0f, 0.0f, 0.98f},
                       RecallCase{-10.0f, 0.0f, -0.98f},
                       RecallCase{0.3f, 0.2f, recorded (0.5f)}, // the feedback return adds to the dry input
                       RecallCase{std::numeric_limits<float>::quiet_NaN(), 0.25f, recorded (0.25f)},
                       RecallCase{0.25f, -std::numeric_limits<float>::infinity(), recorded (0.25f)},
                       RecallCase{std::numeric_limits<float>::infinity(), 0.0f, 0.0f}));

TEST (ReverseDelay, ZeroAmountIsSilentButKeepsRecording)
{
    ReverseDelayEngine engine;
    engine.prepare (testRate, 2);
    for (int n = 0; n < 60000; ++n)
        ASSERT_EQ (runSample (engine, oneSecondMs, 0.0f, 0.5f), 0.0f) << "sample " << n;

    // Negative amounts count as zero too.
    EXPECT_EQ (runSample (engine, oneSecondMs, -0.5f, 0.5f), 0.0f);

    // What was recorded while silent is there as soon as the amount opens.
    EXPECT_NEAR (runSample (engine, oneSecondMs, 1.0f, 0.5f), recorded (0.5f), 1e-4f);
}

TEST (ReverseDelay, AmountAboveOneIsCapped)
{
    ReverseDelayEngine capped;
    ReverseDelayEngine unity;
    capped.prepare (testRate, 2);
    unity.prepare (testRate, 2);
    for (int n = 0; n < 60000; ++n)
    {
        const float x = 0.4f * std::sin (0.01f * static_cast<float> (n));
        ASSERT_EQ (runSample (capped, oneSecondMs, 3.0f, x), runSample (unity, oneSecondMs, 1.0f, x));
    }
}

// A ramp gives every cell its own value, so the output names the cell a head is reading.
TEST (ReverseDelay, EachWindowZeroLeavesTheOtherHeadAlone)
{
    ReverseDelayEngine engine;
    engine.prepare (testRate, 2);
    const auto ramp = [] (int n) { return static_cast<float> (n) / 100000.0f; };

    float atPhaseZero = 0.0f;
    float atHalfChunk = 0.0f;
    const int phaseZeroSample = 2 * oneSecondChunk;
    const int halfChunkSample = phaseZeroSample + oneSecondChunk / 2;
    for (int n = 0; n <= halfChunkSample; ++n)
    {
        const float out = runSample (engine, oneSecondMs, 1.0f, ramp (n));
        if (n == phaseZeroSample)
            atPhaseZero = out;
        if (n == halfChunkSample)
            atHalfChunk = out;
    }

    // Phase 0: the first head's window is 0; the second head, half a chunk on, reads
    // (chunk − chunk / 2) + write index − delay with a window of 1.
    const int secondHeadCell = phaseZeroSample + oneSecondChunk / 2 - oneSecondDelay;
    EXPECT_NEAR (atPhaseZero, recorded (ramp (secondHeadCell)) / 1.0001f, 1e-6f);

    // Half a chunk later the roles swap: the second head's phase wraps to 0 and the first head, at phase
    // chunk / 2, reads the same distance behind the write index.
    const int firstHeadCell = halfChunkSample + oneSecondChunk / 2 - oneSecondDelay;
    EXPECT_NEAR (atHalfChunk, recorded (ramp (firstHeadCell)) / 1.0001f, 1e-6f);
}

// A sawtooth repeating every half chunk: the cells the heads can hold lie whole half chunks apart, so they
// all carry the same value. Heads that hold their cell give a flat output; heads that slid along the buffer
// would trace the sawtooth.
TEST (ReverseDelay, SteadyControlsHoldOneCellPerChunkPeriod)
{
    ReverseDelayEngine engine;
    engine.prepare (testRate, 2);
    constexpr int period = oneSecondChunk / 2;
    const auto saw = [] (int n)
    { return 0.8f * static_cast<float> (n % period) / static_cast<float> (period); };

    // Held cells are chunk − phase + write index − delay, i.e. congruent to −delay modulo half a chunk.
    const int heldResidue = ((-oneSecondDelay) % period + period) % period;
    const float expected = recorded (saw (heldResidue));

    for (int n = 0; n < 4 * oneSecondChunk; ++n)
    {
        const float out = runSample (engine, oneSecondMs, 1.0f, saw (n));
        if (n >= oneSecondChunk)
        {
            ASSERT_NEAR (out, expected, 1.01e-4f * expected) << "sample " << n;
        }
    }
}

struct RunCase
{
    double sampleRate;
    float memoryMs;
    int totalSamples;
    bool headsCrossTheWritePosition;
};

class ReverseDelayRuns : public ::testing::TestWithParam<RunCase>
{
};

// The chain plays the reverse delay in runs and feeds each run's output back afterwards. At the shortest
// memory the heads sweep across the write position, where a head would read what the run records after its
// first sample; the run must stop short there, so the loop plays exactly what it plays one sample at a time.
// At a low rate the runs also go round the end of the buffer, with the write index and the heads wrapping
// inside a run.
TEST_P (ReverseDelayRuns, RunsWithTheirReturnsFedBackAfterwardsPlayLikeSingleSamples)
{
    const auto& c = GetParam();
    const auto input = [] (int channel, int n)
    { return 0.6f * std::sin (0.0123f * static_cast<float> (n) + static_cast<float> (channel)); };
    const auto returnOf = [] (float out) { return 0.9f * out; };

    ReverseDelayEngine single;
    single.prepare (c.sampleRate, 2);
    std::vector<float> expected;
    std::array<float, 2> singleReturn{};
    for (int n = 0; n < c.totalSamples; ++n)
    {
        single.beginSample (c.memoryMs, 1.0f);
        for (int ch = 0; ch < 2; ++ch)
        {
            const float out =
                single.processSample (ch, input (ch, n), singleReturn[static_cast<size_t> (ch)]);
            singleReturn[static_cast<size_t> (ch)] = returnOf (out);
            expected.push_back (out);
        }
        single.endSample();
    }

    ReverseDelayEngine runs;
    runs.prepare (c.sampleRate, 2);
    std::array<float, 2> runReturn{};
    int shortRuns = 0;
    size_t checked = 0;
    for (int start = 0; start < c.totalSamples;)
    {
        const int wanted = std::min (ReverseDelayEngine::maxRunLength, c.totalSamples - start);
        const int length = runs.beginRun (c.memoryMs, 1.0f, wanted);
        ASSERT_GE (length, 1);
        shortRuns += length < wanted ? 1 : 0;

        std::array<std::array<float, ReverseDelayEngine::maxRunLength>, 2> outputs{};
        for (int ch = 0; ch < 2; ++ch)
        {
            std::array<float, ReverseDelayEngine::maxRunLength> dry{}, out{}, returns{};
            for (int i = 0; i < length; ++i)
                dry[static_cast<size_t> (i)] = input (ch, start + i);
            runs.play (ch, dry.data(), runReturn[static_cast<size_t> (ch)], out.data());
            for (int i = 0; i < length; ++i)
            {
                returns[static_cast<size_t> (i)] = returnOf (out[static_cast<size_t> (i)]);
                outputs[static_cast<size_t> (ch)][static_cast<size_t> (i)] = out[static_cast<size_t> (i)];
            }
            runReturn[static_cast<size_t> (ch)] = returns[static_cast<size_t> (length - 1)];
            runs.record (ch, dry.data(), returns.data());
        }
        runs.endRun();

        for (int i = 0; i < length; ++i)
            for (size_t ch = 0; ch < 2; ++ch, ++checked)
                ASSERT_EQ (outputs[ch][static_cast<size_t> (i)], expected[checked])
                    << "sample " << start + i << ", channel " << ch;
        start += length;
    }
    EXPECT_EQ (checked, expected.size());
    if (c.headsCrossTheWritePosition)
    {
        EXPECT_GT (shortRuns, 0) << "the heads never came near the write position";
    }
    else
    {
        EXPECT_EQ (shortRuns, 0) << "runs stopped short with the heads far behind the write position";
    }
}

// At 8 kHz the buffer holds 34008 cells.
INSTANTIATE_TEST_SUITE_P (MemoryAndRate, ReverseDelayRuns,
                          ::testing::Values (RunCase{testRate, 50.0f, 20000, true},
                                             RunCase{8000.0, 50.0f, 80000, true},
                                             RunCase{8000.0, 4000.0f, 80000, false},
                                             RunCase{8000.0, 2500.0f, 80000, false}));

struct NonFiniteMemoryCase
{
    float memoryMs;
    float sameAsMs;
};

class ReverseDelayNonFiniteMemory : public ::testing::TestWithParam<NonFiniteMemoryCase>
{
};

// A memory time that is not a number must not leave the heads without a place to read, nor stall the chunk
// phase once the memory is a number again.
TEST_P (ReverseDelayNonFiniteMemory, PlaysLikeTheNearestLimitAndRecovers)
{
    const auto& c = GetParam();
    ReverseDelayEngine odd;
    ReverseDelayEngine plain;
    odd.prepare (testRate, 2);
    plain.prepare (testRate, 2);
    int audible = 0;
    for (int n = 0; n < 60000; ++n)
    {
        const bool afterwards = n >= 30000;
        const float x = 0.5f * std::sin (0.003f * static_cast<float> (n));
        const float out = runSample (odd, afterwards ? 300.0f : c.memoryMs, 1.0f, x);
        ASSERT_EQ (out, runSample (plain, afterwards ? 300.0f : c.sameAsMs, 1.0f, x)) << "sample " << n;
        audible += afterwards && out != 0.0f ? 1 : 0;
    }
    EXPECT_GT (audible, 0);
}

INSTANTIATE_TEST_SUITE_P (
    NotNumbers, ReverseDelayNonFiniteMemory,
    ::testing::Values (NonFiniteMemoryCase{std::numeric_limits<float>::quiet_NaN(), 0.0f},
                       NonFiniteMemoryCase{-std::numeric_limits<float>::infinity(), 0.0f},
                       NonFiniteMemoryCase{std::numeric_limits<float>::infinity(), 10000.0f}));

TEST (ReverseDelay, ResetForgetsRecordings)
{
    ReverseDelayEngine engine;
    engine.prepare (testRate, 2);
    for (int n = 0; n < 60000; ++n)
        runSample (engine, oneSecondMs, 1.0f, 0.5f);

    engine.reset();
    for (int n = 0; n < 60000; ++n)
        ASSERT_EQ (runSample (engine, oneSecondMs, 1.0f, 0.0f), 0.0f) << "sample " << n;
}

TEST (ReverseDelay, UnpreparedChannelsAreSilent)
{
    ReverseDelayEngine unprepared;
    unprepared.beginSample (oneSecondMs, 1.0f);
    EXPECT_EQ (unprepared.processSample (0, 0.5f, 0.1f), 0.0f);

    ReverseDelayEngine engine;
    engine.prepare (testRate, 2);
    for (int n = 0; n < 60000; ++n)
    {
        engine.beginSample (oneSecondMs, 1.0f);
        ASSERT_EQ (engine.processSample (2, 0.5f, 0.1f), 0.0f);
        ASSERT_EQ (engine.processSample (-1, 0.5f, 0.1f), 0.0f);
        engine.endSample();
    }
}
} // namespace
