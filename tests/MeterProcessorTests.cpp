/*
 * Sends blocks, most of them of one constant value, to a peak meter and reads back a decibel level
 * and a clip countdown for two channel indices. The helper owns the meter and the atomics it
 * writes, so a test can send blocks in sequence and look at the result after each. Expected
 * numbers come from block length and sample rate, because levels fall and holds run down by
 * samples processed.
 */
#include "dsp/MeterProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct Meter
{
    explicit Meter (double sampleRate)
    {
        meter.prepare (sampleRate);
        // Before C++20 a default-constructed std::atomic has no defined value, so both arrays are
        // set before the first block.
        for (auto& l : levels)
            l = tharn::dsp::MeterProcessor::floorDb;
        for (auto& h : holds)
            h = 0;
    }

    void measure (const juce::AudioBuffer<float>& buffer) { meter.process (buffer, levels, holds); }

    tharn::dsp::MeterProcessor meter;
    std::array<std::atomic<float>, 2> levels;
    std::array<std::atomic<int>, 2> holds;
};

juce::AudioBuffer<float> constantBlock (int channels, int samples, float value)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
    return buffer;
}
} // namespace

TEST (MeterProcessor, SilenceFallsAt3528DecibelsPerSecond)
{
    Meter m (44100.0);
    m.measure (constantBlock (2, 512, 1.0f));
    EXPECT_FLOAT_EQ (m.levels[0].load(), 0.0f);

    const auto silence = constantBlock (2, 512, 0.0f);
    m.measure (silence);
    // 3528 / 44100 = 0.08 dB per sample, so 512 samples take off 40.96 dB.
    EXPECT_NEAR (m.levels[0].load(), -40.96f, 1e-3f);
    m.measure (silence);
    EXPECT_NEAR (m.levels[1].load(), -81.92f, 1e-3f);
    m.measure (silence);
    // A third full fall would reach -122.88 dB; the level stops at exactly -100.
    EXPECT_EQ (m.levels[0].load(), -100.0f);
}

TEST (MeterProcessor, FallIsTheSameInSecondsAtAnyRate)
{
    Meter m (88200.0);
    // One full-scale sample is enough to set 0 dB. The 1024 samples that follow last as long at
    // 88.2 kHz as 512 do at 44.1 kHz.
    m.measure (constantBlock (2, 1, 1.0f));
    m.measure (constantBlock (2, 1024, 0.0f));
    EXPECT_NEAR (m.levels[0].load(), -40.96f, 1e-3f);
}

TEST (MeterProcessor, LouderBlockReplacesAtOnce)
{
    Meter m (48000.0);
    m.measure (constantBlock (2, 64, 0.01f));
    EXPECT_NEAR (m.levels[0].load(), -40.0f, 1e-3f);
    m.measure (constantBlock (2, 64, 0.5f));
    EXPECT_NEAR (m.levels[0].load(), 20.0f * std::log10 (0.5f), 1e-4f);
}

struct ClipCase
{
    double sampleRate;
    int expectedHold;
};

class ClipHold : public ::testing::TestWithParam<ClipCase>
{
};

TEST_P (ClipHold, LightsFor750MillisecondsAndCountsDown)
{
    Meter m (GetParam().sampleRate);
    m.measure (constantBlock (2, 16, 0.999f));
    EXPECT_EQ (m.holds[0].load(), GetParam().expectedHold);
    // The clipping block takes nothing off the count. The next one takes off its whole length:
    // 0.75 s × 44100 = 33075, then 32075.
    m.measure (constantBlock (2, 1000, 0.5f));
    EXPECT_EQ (m.holds[1].load(), GetParam().expectedHold - 1000);

    Meter quiet (GetParam().sampleRate);
    quiet.measure (constantBlock (2, 16, 0.9989f));
    EXPECT_EQ (quiet.holds[0].load(), 0);
}

INSTANTIATE_TEST_SUITE_P (Rates, ClipHold,
                          ::testing::Values (ClipCase{44100.0, 33075}, ClipCase{48000.0, 36000}));

TEST (MeterProcessor, MonoBufferDrivesOnlyTheFirstIndex)
{
    Meter fresh (48000.0);
    fresh.measure (constantBlock (1, 16, 0.25f));
    EXPECT_NEAR (fresh.levels[0].load(), 20.0f * std::log10 (0.25f), 1e-4f);
    EXPECT_EQ (fresh.levels[1].load(), -100.0f);

    Meter clipped (48000.0);
    clipped.measure (constantBlock (2, 16, 1.0f));
    // Index 0 clips again, which renews its hold of 36000. Index 1 has no channel here and goes on
    // as after silence: 1000 off its hold and 73.5 dB off its level.
    clipped.measure (constantBlock (1, 1000, 1.0f));
    EXPECT_EQ (clipped.holds[0].load(), 36000);
    EXPECT_EQ (clipped.holds[1].load(), 35000);
    EXPECT_NEAR (clipped.levels[1].load(), -1000 * 0.08f * 44100.0f / 48000.0f, 1e-3f);
}

TEST (MeterProcessor, NanSamplesNeverWin)
{
    Meter m (48000.0);
    auto block = constantBlock (2, 8, 0.125f);
    block.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    // A NaN in first place would stick in a search that starts from it, since comparisons with NaN
    // are false.
    block.setSample (1, 0, std::numeric_limits<float>::quiet_NaN());
    m.measure (block);
    EXPECT_NEAR (m.levels[0].load(), 20.0f * std::log10 (0.125f), 1e-4f);
    EXPECT_NEAR (m.levels[1].load(), 20.0f * std::log10 (0.125f), 1e-4f);
}

TEST (MeterProcessor, FindsThePeakWhereverItSits)
{
    for (const int length : {1, 3, 4, 5, 7, 17, 20, 23, 36, 64})
        for (int at = 0; at < length; ++at)
        {
            Meter m (48000.0);
            auto block = constantBlock (1, length, 0.01f);
            // The NaN goes in before the peak: at length 1 both land on index 0 and the peak has
            // to overwrite it.
            block.setSample (0, (at + 1) % length, std::numeric_limits<float>::quiet_NaN());
            block.setSample (0, at, -0.5f);
            m.measure (block);
            EXPECT_NEAR (m.levels[0].load(), 20.0f * std::log10 (0.5f), 1e-4f)
                << "length " << length << ", peak at " << at;
        }
}

TEST (MeterProcessor, EmptyBlockChangesNothing)
{
    Meter m (48000.0);
    m.measure (constantBlock (2, 8, 1.0f));
    // No samples means no time has passed, so the level does not fall and the hold does not run
    // down.
    m.measure (juce::AudioBuffer<float> (2, 0));
    EXPECT_EQ (m.levels[0].load(), 0.0f);
    EXPECT_EQ (m.holds[0].load(), 36000);
}
