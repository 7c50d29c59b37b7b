#include "EngineRunHelpers.h"
#include "TestHelpers.h"

#include "dsp/DspPrimitives.h"
#include "dsp/PitchDriftEngine.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using tharn::dsp::PitchDriftEngine;

constexpr float stereoPhaseOffset = 0.70685834f; // 0.225 π

/** Feeds each channel the running sample index as its signal. Linear interpolation of a ramp returns the
    read position exactly, so input minus output is the delay in samples at every sample. */
std::vector<std::vector<float>> measureDelaySamples (PitchDriftEngine& engine, int numChannels,
                                                     int numSamples)
{
    std::vector<std::vector<float>> delays (static_cast<size_t> (numChannels));
    constexpr int blockSize = 512;
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int count = std::min (blockSize, numSamples - start);
        juce::AudioBuffer<float> buffer (numChannels, count);
        tharn::test::fill (buffer, [start] (int, int n) { return static_cast<float> (start + n); });
        engine.process (buffer);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int n = 0; n < count; ++n)
                delays[static_cast<size_t> (ch)].push_back (static_cast<float> (start + n) -
                                                            buffer.getSample (ch, n));
    }
    return delays;
}

struct ImpulseCase
{
    double sampleRate;
    int bufferChannels;
    int channel;
    float expectedDelayMs;
};

class PitchDriftImpulse : public ::testing::TestWithParam<ImpulseCase>
{
};

// With every amount at 0 only the slow sweep of ±0.25 ms at 0.05 Hz remains; 8 ms after start it has barely
// moved, so channel 0 shows the bare 8 ms and channel 1 its phase offset, 8 + 0.25 × sin(0.225 π) ms.
TEST_P (PitchDriftImpulse, ArrivesAboutEightMillisecondsLaterOverTwoSamples)
{
    const auto& c = GetParam();
    PitchDriftEngine engine;
    engine.prepare (c.sampleRate, 2);
    engine.setTargets (0.0f, 0.0f, 0.0f);

    const int length = static_cast<int> (0.02 * c.sampleRate);
    juce::AudioBuffer<float> buffer (c.bufferChannels, length);
    buffer.clear();
    for (int ch = 0; ch < c.bufferChannels; ++ch)
        buffer.setSample (ch, 0, 1.0f);
    engine.process (buffer);

    int first = -1;
    int last = -1;
    double sum = 0.0;
    double weightedIndex = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const float y = buffer.getSample (c.channel, n);
        if (y == 0.0f)
            continue;
        first = first < 0 ? n : first;
        last = n;
        sum += y;
        weightedIndex += y * n;
    }
    ASSERT_GE (first, 0);
    EXPECT_LE (last - first, 1) << "the impulse must occupy at most two adjacent samples";
    EXPECT_NEAR (sum, 1.0, 1e-3);
    EXPECT_NEAR (weightedIndex / sum, c.expectedDelayMs * 0.001 * c.sampleRate, 0.1);
}

INSTANTIATE_TEST_SUITE_P (
    RatesAndChannels, PitchDriftImpulse,
    ::testing::Values (ImpulseCase{44100.0, 2, 0, 8.0f}, ImpulseCase{48000.0, 2, 0, 8.0f},
                       ImpulseCase{96000.0, 2, 0, 8.0f}, ImpulseCase{48000.0, 1, 0, 8.0f},
                       ImpulseCase{48000.0, 2, 1, 8.1623621f}, ImpulseCase{96000.0, 2, 1, 8.1623621f}));

struct AmountCase
{
    float drift;
    float flutter;
    float chaos;
};

class PitchDriftAmounts : public ::testing::TestWithParam<AmountCase>
{
};

TEST_P (PitchDriftAmounts, DcPassesAtFullLevelAfterAtLeastOneSampleOfLag)
{
    PitchDriftEngine engine;
    engine.prepare (48000.0, 2);
    engine.setTargets (GetParam().drift, GetParam().flutter, GetParam().chaos);

    juce::AudioBuffer<float> buffer (2, 9600);
    tharn::test::fill (buffer, [] (int, int) { return 0.5f; });
    engine.process (buffer);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (buffer.getSample (ch, 0), 0.0f) << "nothing comes out before the first delayed sample";
        for (int n = 960; n < buffer.getNumSamples(); ++n)
            ASSERT_EQ (buffer.getSample (ch, n), 0.5f) << "channel " << ch << " sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, PitchDriftAmounts,
                          ::testing::Values (AmountCase{0.0f, 0.0f, 0.0f}, AmountCase{1.0f, 1.0f, 1.0f},
                                             AmountCase{0.3f, 0.8f, 0.5f}, AmountCase{1.0f, 0.0f, 0.2f}));

struct SweepCase
{
    float drift;
    float flutter;
    float chaos;
    float lowestMs;  // 8 − slow depth − fast depth
    float highestMs; // 8 + slow depth + fast depth
    float toleranceMs;
};

class PitchDriftSweep : public ::testing::TestWithParam<SweepCase>
{
};

// Twenty seconds cover a whole cycle of the slowest sweep (0.05 Hz). The wander adds at most a few
// hundredths of a millisecond in practice, so the extremes sit at the sine depths; every delay stays
// within 8 ± 7.25 ms.
TEST_P (PitchDriftSweep, DelayStaysInsideItsRangeAndReachesItsDepths)
{
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    PitchDriftEngine engine;
    engine.prepare (rate, 2);
    engine.setTargets (c.drift, c.flutter, c.chaos);
    const auto delays = measureDelaySamples (engine, 2, static_cast<int> (20.0 * rate));

    for (size_t ch = 0; ch < delays.size(); ++ch)
    {
        float lowest = 1.0e9f;
        float highest = -1.0e9f;
        // Skip the first 16 ms, while the line still holds its initial silence, and let the 100 ms
        // ramps finish before looking for extremes.
        for (size_t n = 768; n < delays[ch].size(); ++n)
        {
            const float ms = delays[ch][n] / 48.0f;
            ASSERT_GE (ms, 0.75f) << "channel " << ch << " sample " << n;
            ASSERT_LE (ms, 15.25f) << "channel " << ch << " sample " << n;
            if (n >= 4800)
            {
                lowest = std::min (lowest, ms);
                highest = std::max (highest, ms);
            }
        }
        EXPECT_NEAR (lowest, c.lowestMs, c.toleranceMs) << "channel " << ch;
        EXPECT_NEAR (highest, c.highestMs, c.toleranceMs) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, PitchDriftSweep,
                          ::testing::Values (SweepCase{0.0f, 0.0f, 0.0f, 7.75f, 8.25f, 0.01f},
                                             SweepCase{1.0f, 0.0f, 0.0f, 4.55f, 11.45f, 0.02f},
                                             SweepCase{0.0f, 1.0f, 0.0f, 7.3f, 8.7f, 0.02f},
                                             SweepCase{0.0f, 0.0f, 1.0f, 6.9f, 9.1f, 0.25f},
                                             SweepCase{1.0f, 1.0f, 1.0f, 3.25f, 12.75f, 0.3f},
                                             SweepCase{4.0f, 3.0f, 2.0f, 3.25f, 12.75f, 0.3f},
                                             SweepCase{-1.0f, -1.0f, -1.0f, 7.75f, 8.25f, 0.01f}));

struct ModelCase
{
    int channel;
    float drift;
    float flutter;
    float chaos;
    int channels = 2; // prepared and processed; channels go through their recursions in pairs and one alone
};

class PitchDriftDelayModel : public ::testing::TestWithParam<ModelCase>
{
};

// Follows the delay sample by sample through the design's own steps: ramped amounts, the slow and fast
// phases (the fast one 0.37 Hz quicker per channel index, both offset on every channel but the first),
// and the wander driven by the channel's generator, seeded 30097 + 7919 × channel and stepped before
// every draw. One second covers several wraps of the fast phase.
TEST_P (PitchDriftDelayModel, DelayFollowsOscillatorsAndSeededWander)
{
    namespace random = tharn::dsp::random;
    using tharn::dsp::twoPi;
    const auto& c = GetParam();
    constexpr double rate = 48000.0;
    constexpr float rateF = 48000.0f;
    constexpr int numSamples = 48000;
    PitchDriftEngine engine;
    engine.prepare (rate, c.channels);
    engine.setTargets (c.drift, c.flutter, c.chaos);
    const auto delays = measureDelaySamples (engine, c.channels, numSamples);

    juce::SmoothedValue<float> drift, flutter, chaos;
    tharn::dsp::prepareSmoother (drift, rate, 0.08, 0.0f);
    tharn::dsp::prepareSmoother (flutter, rate, 0.05, 0.0f);
    tharn::dsp::prepareSmoother (chaos, rate, 0.1, 0.0f);
    drift.setTargetValue (c.drift);
    flutter.setTargetValue (c.flutter);
    chaos.setTargetValue (c.chaos);

    auto state = static_cast<std::uint32_t> (30097 + 7919 * c.channel);
    float wander = 0.0f;
    float slowPhase = 0.0f;
    float fastPhase = 0.0f;
    const float phaseOffset = c.channel == 0 ? 0.0f : stereoPhaseOffset;
    float largestWander = 0.0f;
    for (int n = 0; n < numSamples; ++n)
    {
        const float a1 = drift.getNextValue();
        const float a2 = flutter.getNextValue();
        const float a3 = chaos.getNextValue();
        state = random::next (state);
        wander = juce::jlimit (-1.0f, 1.0f, 0.9995f * wander + 0.0007f * random::bipolar (state));
        slowPhase += twoPi * (0.65f * a1 + 0.05f) / rateF;
        fastPhase += twoPi * (6.0f * a2 + 3.0f + 0.37f * static_cast<float> (c.channel)) / rateF;
        slowPhase -= slowPhase > twoPi ? twoPi : 0.0f;
        fastPhase -= fastPhase > twoPi ? twoPi : 0.0f;
        largestWander = std::max (largestWander, std::abs (wander));

        // Before 16 ms the line still returns its initial silence rather than the ramp.
        if (n < 768)
            continue;
        const float expectedMs = std::sin (slowPhase + phaseOffset) * (0.85f * a3 + (3.2f * a1 + 0.25f)) +
                                 8.0f + std::sin (fastPhase + 0.5f * phaseOffset) * (0.45f * a2) +
                                 2.5f * (wander * a3);
        ASSERT_NEAR (delays[static_cast<size_t> (c.channel)][static_cast<size_t> (n)], expectedMs * 48.0f,
                     0.01f)
            << n;
    }
    // A wander this large moves the delay by about a sample at full chaos, far beyond the tolerance above.
    EXPECT_GT (largestWander, 0.01f);
}

INSTANTIATE_TEST_SUITE_P (Settings, PitchDriftDelayModel,
                          ::testing::Values (ModelCase{0, 0.0f, 0.0f, 1.0f}, ModelCase{1, 0.0f, 0.0f, 1.0f},
                                             ModelCase{1, 0.0f, 1.0f, 0.0f}, ModelCase{0, 1.0f, 1.0f, 1.0f},
                                             ModelCase{1, 1.0f, 1.0f, 1.0f}, ModelCase{1, 0.3f, 0.6f, 0.8f},
                                             ModelCase{0, 0.3f, 0.6f, 0.8f, 1},
                                             ModelCase{0, 0.3f, 0.6f, 0.8f, 3},
                                             ModelCase{2, 0.3f, 0.6f, 0.8f, 3}));

TEST (PitchDriftEngine, MonoBufferLeavesTheSecondChannelsStateAlone)
{
    PitchDriftEngine engine;
    engine.prepare (48000.0, 2);
    PitchDriftEngine reference;
    reference.prepare (48000.0, 2);
    // Ramps finished and chaos at 1, so the generator's position shows in the delay.
    for (auto* e : {&engine, &reference})
    {
        e->setTargets (0.4f, 0.6f, 1.0f);
        juce::AudioBuffer<float> settle (2, 4800);
        settle.clear();
        e->process (settle);
    }

    // Interleaving mono blocks must not advance channel 1's line, oscillators or generator.
    std::vector<float> withMonoBlocks;
    std::vector<float> withoutMonoBlocks;
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> stereo (2, 256);
        tharn::test::fill (stereo, [block] (int, int n)
                           { return std::sin (0.01f * static_cast<float> (block * 256 + n)); });
        juce::AudioBuffer<float> stereoCopy (stereo);
        engine.process (stereo);
        reference.process (stereoCopy);
        for (int n = 0; n < 256; ++n)
        {
            withMonoBlocks.push_back (stereo.getSample (1, n));
            withoutMonoBlocks.push_back (stereoCopy.getSample (1, n));
        }
        juce::AudioBuffer<float> mono (1, 100);
        tharn::test::fill (mono, [] (int, int n) { return static_cast<float> (n % 7) - 3.0f; });
        engine.process (mono);
    }
    EXPECT_EQ (withMonoBlocks, withoutMonoBlocks);
}

TEST (PitchDriftEngine, ChannelsBeyondThePreparedCountKeepTheirInput)
{
    PitchDriftEngine engine;
    engine.prepare (48000.0, 1);
    auto buffer = tharn::test::makeBuffer ({0.25f, -0.5f, 0.75f}, 2);
    engine.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.25f);
    EXPECT_EQ (buffer.getSample (1, 1), -0.5f);
    EXPECT_EQ (buffer.getSample (1, 2), 0.75f);
}

TEST (PitchDriftEngine, NonFiniteInputEntersTheLineAsSilence)
{
    PitchDriftEngine engine;
    engine.prepare (48000.0, 1);
    engine.setTargets (1.0f, 1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (1, 4800);
    tharn::test::fill (buffer,
                       [] (int, int n)
                       {
                           return n % 97 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                              : (n % 89 == 0 ? std::numeric_limits<float>::infinity() : 0.5f);
                       });
    engine.process (buffer);
    tharn::test::expectFiniteAndBounded (buffer, 0.5f);
}

TEST (PitchDriftEngine, PrepareRestartsEverySequence)
{
    PitchDriftEngine engine;
    engine.prepare (48000.0, 2);
    engine.setTargets (0.7f, 0.6f, 1.0f);
    const auto firstRun = measureDelaySamples (engine, 2, 24000);

    engine.prepare (48000.0, 2);
    engine.setTargets (0.7f, 0.6f, 1.0f);
    EXPECT_EQ (measureDelaySamples (engine, 2, 24000), firstRun);
}

// Controls kept from before a prepare at another rate must not serve after it, even at targets that stay put
// (all at 0, where nothing ramps).
TEST (PitchDriftEngine, PrepareAtAnotherRateWorksItsControlsOutAgain)
{
    const auto noise = tharn::test::seededNoise (4800, 0.5f, 11u);
    const auto render = [&noise] (PitchDriftEngine& engine)
    {
        juce::AudioBuffer<float> block (1, static_cast<int> (noise.size()));
        block.copyFrom (0, 0, noise.data(), block.getNumSamples());
        engine.process (block);
        return std::vector<float> (block.getReadPointer (0),
                                   block.getReadPointer (0) + block.getNumSamples());
    };

    PitchDriftEngine reprepared, fresh;
    reprepared.prepare (48000.0, 1);
    render (reprepared);
    reprepared.prepare (96000.0, 1);
    fresh.prepare (96000.0, 1);
    tharn::test::expectSameBits (std::vector<std::vector<float>>{render (fresh)},
                                 std::vector<std::vector<float>>{render (reprepared)});
}
} // namespace

// A run's controls stay in place while the smoothers hold and serve later runs and blocks. Through ramps that
// start and end between blocks, a shorter block before a longer one, the same targets set again and a mono
// block between stereo ones, blocks of any length must give the bits of one sample per block. At 8 kHz the
// ramps end within a few blocks.
TEST (PitchDriftEngine, BlocksOfAnyLengthGiveTheBitsOfSingleSamples)
{
    struct Step
    {
        int length;
        int channels;
        std::array<float, 3> targets; // drift, flutter, chaos, set before the block
    };
    constexpr std::array<float, 3> first{0.3f, 0.6f, 0.8f};
    constexpr std::array<float, 3> second{0.9f, 0.1f, 0.4f};
    const std::vector<Step> steps{{16, 2, first},  {64, 2, first},  {7, 2, first},     {200, 2, first},
                                  {300, 2, first}, {500, 2, first}, {16, 2, first},    {64, 2, first},
                                  {1, 2, first},   {33, 1, first},  {64, 2, first},    {130, 2, first},
                                  {64, 2, second}, {40, 1, second}, {1000, 2, second}, {16, 2, second},
                                  {64, 2, second}, {5, 2, second},  {900, 2, first},   {64, 2, first}};

    PitchDriftEngine blocks, singles;
    blocks.prepare (8000.0, 2);
    singles.prepare (8000.0, 2);
    std::vector<std::vector<float>> expected (2), actual (2);
    std::uint32_t seed = 5u;
    for (const auto& [length, channels, targets] : steps)
    {
        for (auto* engine : {&blocks, &singles})
            engine->setTargets (targets[0], targets[1], targets[2]);

        juce::AudioBuffer<float> block (channels, length);
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto noise = tharn::test::seededNoise (length, 0.5f, seed++);
            block.copyFrom (ch, 0, noise.data(), length);
        }
        juce::AudioBuffer<float> single (channels, 1);
        for (int n = 0; n < length; ++n)
        {
            for (int ch = 0; ch < channels; ++ch)
                single.setSample (ch, 0, block.getSample (ch, n));
            singles.process (single);
            for (int ch = 0; ch < channels; ++ch)
                expected[static_cast<size_t> (ch)].push_back (single.getSample (ch, 0));
        }
        blocks.process (block);
        for (int ch = 0; ch < channels; ++ch)
            actual[static_cast<size_t> (ch)].insert (actual[static_cast<size_t> (ch)].end(),
                                                     block.getReadPointer (ch),
                                                     block.getReadPointer (ch) + length);
    }
    tharn::test::expectSameBits (expected, actual);
}
