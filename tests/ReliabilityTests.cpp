// Every sample rate and block size a host may choose, blocks longer than announced, re-preparation in the
// middle of a stream, every channel layout and hostile input: the output stays finite, within the safety
// limiter's ceiling and free of subnormal values, and nothing a host sends poisons the chain's state.
#include "TestHelpers.h"

#include <functional>

namespace
{
// The figure is 10^(-0.5 / 20), about 0.94406. It is a copy of the limiter's ceiling, so a change
// to that ceiling has to be repeated here or the bound checks below fail or turn slack.
constexpr float outputCeiling = 0.94406086f; // the safety limiter's -0.5 dBFS

using tharn::test::expectFiniteAndBounded;

/** The settings that drive the chain hardest: every amount at full, the highest feedback ceiling (Relapse),
    the longest memory and decay, the darkest filter, 24 dB of gain into the chain and out of it, fully wet.
 */
void driveToTheLimits (TharnMachineAudioProcessor& processor)
{
    namespace ID = tharn::ParamID;
    // The values are plain ones in the parameter's own unit, not normalised to 0..1. For the
    // choices they are indices: mode 3 is Relapse and oversample 2 is the third entry. Bypass is
    // set to 0 explicitly so that the chain really runs.
    const std::pair<juce::String, float> settings[]{
        {ID::inputGain, 24.0f}, {ID::outputGain, 24.0f},  {ID::memory, 4000.0f},  {ID::confession, 100.0f},
        {ID::burden, 100.0f},   {ID::tharn, 100.0f},      {ID::shame, 800.0f},    {ID::spiral, 100.0f},
        {ID::erase, 100.0f},    {ID::punishment, 100.0f}, {ID::decay, 20.0f},     {ID::collapse, 100.0f},
        {ID::mix, 100.0f},      {ID::mode, 3.0f},         {ID::oversample, 2.0f}, {ID::bypass, 0.0f}};
    for (const auto& [id, value] : settings)
        tharn::setParameterPlainValue (processor.parameters, id, value);
}

/** Noise and a tone at +12 dBFS for the first 40 % of a run, then silence in which the tails decay. */
class StressSignal
{
public:
    // Multiplying before dividing keeps the integer result exact to the sample: a run of 24000
    // gives 9600 loud samples, a run of 65 gives 26.
    explicit StressSignal (juce::int64 runLength)
        : loudLength (runLength * 2 / 5)
    {
    }

    // The position is the block's offset within the whole run, so the tone and the switch to
    // silence do not depend on how the run is cut into blocks. The noise comes from a running
    // generator instead, so blocks have to be filled in order, without gaps or repeats, for two
    // slicings to carry the same signal.
    void fill (juce::AudioBuffer<float>& block, juce::int64 position)
    {
        for (int n = 0; n < block.getNumSamples(); ++n)
        {
            const auto index = position + n;
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
            {
                // The modulo keeps the float argument below about 127 radians, where it is still
                // precise late in a long run. The price is a phase jump every 4096 samples, which
                // is one more harsh edge for the chain. Tone and noise each reach 2.0, so their
                // sum can approach 4.0, about +12 dBFS.
                const float tone =
                    2.0f * std::sin (0.031f * static_cast<float> (index % 4096) + static_cast<float> (ch));
                // Drawn in the silent part as well, so the generator advances by one value per
                // channel and sample wherever the loud part ends.
                const float noise = 2.0f * (random.nextFloat() * 2.0f - 1.0f);
                block.setSample (ch, n, index < loudLength ? tone + noise : 0.0f);
            }
        }
    }

private:
    juce::int64 loudLength;
    // The fixed seed gives each new signal the same noise, which makes a failing run repeatable.
    juce::Random random{5};
};

/** Plays a run through the processor in blocks of the sizes given, checking every block; returns the
    largest output magnitude seen. */
float playAndCheck (juce::AudioProcessor& processor, int numChannels, juce::int64 length,
                    const std::function<int()>& nextBlockSize)
{
    StressSignal signal (length);
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    float peak = 0.0f;
    // The loop has no step expression: done grows by the block's size at the end of the body. An
    // empty block is processed but makes no progress, so nextBlockSize may return 0 now and then
    // but must not do so forever.
    for (juce::int64 done = 0; done < length;)
    {
        // The last block is cut to what remains: a run of 4000 in blocks of 512 takes seven full
        // blocks and one of 416.
        const int size = static_cast<int> (std::min<juce::int64> (nextBlockSize(), length - done));
        // The last argument keeps the memory already allocated when the new size fits. Old samples
        // are neither kept nor cleared, which is fine because fill overwrites the whole block.
        buffer.setSize (numChannels, size, false, false, true);
        signal.fill (buffer, done);
        processor.processBlock (buffer, midi);
        expectFiniteAndBounded (buffer, outputCeiling);
        // A fatal assertion in a helper function returns from that helper alone. Asking for it
        // here ends the run at the first bad block, where it would otherwise report the same fault
        // for thousands more.
        if (::testing::Test::HasFatalFailure())
        {
            ADD_FAILURE() << "in the block of " << size << " samples starting at sample " << done;
            return peak;
        }
        peak = std::max (peak, buffer.getMagnitude (0, size));
        done += size;
    }
    return peak;
}

// The size is captured by value, so the returned function stays valid after this call has ended.
std::function<int()> fixedBlocks (int size)
{
    return [size] { return size; };
}

// The order of the table matters: the re-preparation test moves from one entry to the one after it
// and wraps from the last to the first.
constexpr double sampleRates[]{8000.0,  22050.0,  44100.0,  48000.0, 88200.0,
                               96000.0, 176400.0, 192000.0, 384000.0};
constexpr int blockSizes[]{1, 2, 3, 17, 64, 512, 4096, 8192};

// The cast drops the decimals std::to_string would write for a double. GoogleTest allows no dot in
// a test name, so 44100.0 becomes "44100Hz".
std::string rateLabel (double rate)
{
    return std::to_string (static_cast<int> (rate)) + "Hz";
}
} // namespace

// ---------------------------------------------------------------------------------------------------------

class RateAndBlockSize : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

// Plays half a second per case: 24000 samples at 48 kHz, of which 9600 are loud and the rest is
// decay, where subnormal values would turn up. At 8 kHz the run has 4000 samples, so block size
// 8192 yields a single shorter block.
TEST_P (RateAndBlockSize, DrivenHardOutputStaysFiniteBoundedAndNormal)
{
    const auto [rate, blockSize] = GetParam();
    auto processor = tharn::test::makePreparedProcessor (rate, blockSize);
    driveToTheLimits (*processor);

    const auto peak =
        playAndCheck (*processor, 2, static_cast<juce::int64> (rate / 2), fixedBlocks (blockSize));
    // Pure silence would pass the finite and bounded checks, so a minimum peak is required as
    // well.
    EXPECT_GT (peak, 0.1f) << "the chain must actually sound for this test to mean anything";
}

// Nine rates times eight block sizes make 72 cases, with names such as "44100Hz_64".
INSTANTIATE_TEST_SUITE_P (AllRatesAndSizes, RateAndBlockSize,
                          ::testing::Combine (::testing::ValuesIn (sampleRates),
                                              ::testing::ValuesIn (blockSizes)),
                          [] (const ::testing::TestParamInfo<std::tuple<double, int>>& caseInfo) {
                              return rateLabel (std::get<0> (caseInfo.param)) + "_" +
                                     std::to_string (std::get<1> (caseInfo.param));
                          });

// ---------------------------------------------------------------------------------------------------------

class SampleRate : public ::testing::TestWithParam<double>
{
};

TEST_P (SampleRate, RandomBlockSizesUpToTheAnnouncedMaximumWithMovingParameters)
{
    constexpr int announced = 512;
    auto processor = tharn::test::makePreparedProcessor (GetParam(), announced);
    // Seeding with the rate gives each rate its own sequence of settings and sizes, the same one
    // on each run.
    juce::Random random (static_cast<juce::int64> (GetParam()));
    int blocksUntilNewSettings = 0;

    // The counter starts at 0 and is decremented before the test, so the first call already picks
    // settings, ahead of the first block. A draw of 3 then holds them for that block and three
    // more; a draw of 0 changes them again at the next block.
    const auto nextBlockSize = [&]
    {
        // Now and then every parameter jumps somewhere else, as a preset change or automation does.
        if (--blocksUntilNewSettings < 0)
        {
            for (auto* parameter : processor->getParameters())
                parameter->setValueNotifyingHost (random.nextFloat());
            // The loop above also moved bypass. It is switched off again so that the audio keeps
            // going through the chain.
            tharn::setParameterPlainValue (processor->parameters, tharn::ParamID::bypass, 0.0f);
            blocksUntilNewSettings = random.nextInt (40);
        }
        return random.nextInt (announced + 1); // empty blocks included
    };
    // The returned peak is ignored, because random settings promise no particular level.
    playAndCheck (*processor, 2, static_cast<juce::int64> (GetParam()), nextBlockSize);
}

TEST_P (SampleRate, PreparingAgainMidStreamWithAnotherRateAndSizeKeepsWorking)
{
    auto processor = tharn::test::makePreparedProcessor (GetParam(), 256);
    driveToTheLimits (*processor);
    const auto quarterSecond = static_cast<juce::int64> (GetParam() / 4);
    playAndCheck (*processor, 2, quarterSecond, fixedBlocks (256));

    // Hosts re-prepare when the user changes the device: here to the next rate of the table, a larger
    // block and then a much smaller one, without the processor being rebuilt.
    const auto* next = std::find (std::begin (sampleRates), std::end (sampleRates), GetParam()) + 1;
    // For 44100 this picks 48000, and for the last entry, 384000, it wraps to 8000. The parameter
    // always comes from the table, so the search succeeds and the pointer one past the match is at
    // most the table's end.
    const double otherRate = next == std::end (sampleRates) ? sampleRates[0] : *next;
    for (const int newBlockSize : {4096, 3})
    {
        // Only the rate and block size change here; the extreme settings made at the start stay in
        // force. The stress signal begins anew in the call below, so each preparation meets loud
        // input first.
        processor->prepareToPlay (otherRate, newBlockSize);
        const auto peak = playAndCheck (*processor, 2, static_cast<juce::int64> (otherRate / 4),
                                        fixedBlocks (newBlockSize));
        EXPECT_GT (peak, 0.1f) << "after preparing for " << otherRate << " Hz and " << newBlockSize
                               << " samples";
    }
}

INSTANTIATE_TEST_SUITE_P (AllRates, SampleRate, ::testing::ValuesIn (sampleRates),
                          [] (const ::testing::TestParamInfo<double>& caseInfo)
                          { return rateLabel (caseInfo.param); });

// ---------------------------------------------------------------------------------------------------------

class OverlongBlock : public ::testing::TestWithParam<int>
{
};

// The sizes cover remainders and even divisions: 65 splits into 64 + 1, 81 into 64 + 17 and 1000
// into fifteen blocks and 40, while 8192 and 48000 divide evenly into 128 and 750 blocks.
TEST_P (OverlongBlock, IsProcessedLikeTheSameAudioInAnnouncedBlocks)
{
    constexpr int announced = 64;
    const int overlong = GetParam();
    auto inOneBlock = tharn::test::makePreparedProcessor (48000.0, announced);
    auto inAnnouncedBlocks = tharn::test::makePreparedProcessor (48000.0, announced);
    driveToTheLimits (*inOneBlock);
    driveToTheLimits (*inAnnouncedBlocks);

    juce::AudioBuffer<float> input (2, overlong);
    StressSignal (overlong).fill (input, 0);
    juce::MidiBuffer midi;

    // processBlock works in place, so each processor gets its own copy of the input.
    auto whole = input;
    inOneBlock->processBlock (whole, midi);
    expectFiniteAndBounded (whole, outputCeiling);

    auto sliced = input;
    for (int start = 0; start < overlong; start += announced)
    {
        // The block is a view into sliced, not a copy, so the results land at their place in the
        // long buffer and can be compared sample by sample.
        juce::AudioBuffer<float> block (sliced.getArrayOfWritePointers(), 2, start,
                                        std::min (announced, overlong - start));
        inAnnouncedBlocks->processBlock (block, midi);
    }

    // The comparison is exact, without tolerance: where a block is split must not show in even the
    // last bit.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < overlong; ++n)
            ASSERT_EQ (whole.getSample (ch, n), sliced.getSample (ch, n))
                << "channel " << ch << " sample " << n;
}

INSTANTIATE_TEST_SUITE_P (BeyondTheAnnouncedSize, OverlongBlock,
                          ::testing::Values (65, 81, 1000, 8192, 48000));

// ---------------------------------------------------------------------------------------------------------

namespace
{
struct Layout
{
    int inputs;
    int outputs;
};

void PrintTo (const Layout& layout, std::ostream* stream)
{
    *stream << layout.inputs << " in, " << layout.outputs << " out";
}
} // namespace

class ChannelLayout : public ::testing::TestWithParam<Layout>
{
};

TEST_P (ChannelLayout, DrivenHardWithRandomBlocksOutputStaysFiniteBoundedAndNormal)
{
    constexpr double rate = 44100.0;
    constexpr int announced = 1024;
    TharnMachineAudioProcessor processor;
    // The layout has to be set before prepareToPlay, which prepares the processor for the channel
    // counts known at that moment.
    processor.setPlayConfigDetails (GetParam().inputs, GetParam().outputs, rate, announced);
    processor.prepareToPlay (rate, announced);
    driveToTheLimits (processor);

    juce::Random random (99);
    // JUCE passes input and output in one buffer, so it needs the larger of the two counts. With 1
    // in and 2 out, the second channel therefore starts out holding signal that is not an input.
    const auto peak =
        playAndCheck (processor, std::max (GetParam().inputs, GetParam().outputs),
                      2 * static_cast<juce::int64> (rate), [&] { return random.nextInt (announced + 1); });
    EXPECT_GT (peak, 0.1f);
}

INSTANTIATE_TEST_SUITE_P (SupportedLayouts, ChannelLayout,
                          ::testing::Values (Layout{1, 1}, Layout{1, 2}, Layout{2, 2}),
                          [] (const ::testing::TestParamInfo<Layout>& caseInfo) {
                              return std::to_string (caseInfo.param.inputs) + "In" +
                                     std::to_string (caseInfo.param.outputs) + "Out";
                          });

// ---------------------------------------------------------------------------------------------------------

namespace
{
struct HostileSample
{
    const char* name;
    float value;
};

void PrintTo (const HostileSample& sample, std::ostream* stream)
{
    *stream << sample.name;
}

/** A musical input with the same hostile sample planted at a few places in both channels. */
struct PlantedInput
{
    static constexpr int length = 48000;
    // The parity of a position picks its channel: 100, 7000 and 30000 go to channel 0, 101 and
    // 23999 to channel 1. The first two are neighbours, so both channels are hit at almost the
    // same time.
    static constexpr int positions[]{100, 101, 7000, 23999, 30000};

    static juce::AudioBuffer<float> make (float planted)
    {
        juce::AudioBuffer<float> buffer (2, length);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < length; ++n)
                buffer.setSample (
                    ch, n, 0.5f * std::sin (0.02f * static_cast<float> (n) * static_cast<float> (ch + 1)));
        for (const int n : positions)
            buffer.setSample (n % 2, n, planted);
        return buffer;
    }

    // Has to apply the same parity rule as make, or the expected zeros would be looked for in the
    // wrong channel.
    static bool isPlanted (int channel, int n)
    {
        return std::find (std::begin (positions), std::end (positions), n) != std::end (positions) &&
               n % 2 == channel;
    }
};

// Takes its audio by value, processes that copy in place and returns it. A new processor per call
// means two runs start from the same state and differ only in their input.
juce::AudioBuffer<float> processInBlocks (juce::AudioBuffer<float> audio, int blockSize)
{
    auto processor = tharn::test::makePreparedProcessor (48000.0, blockSize);
    // Partly wet, so that both the dry path and the chain reach the output.
    tharn::setParameterPlainValue (processor->parameters, tharn::ParamID::mix, 60.0f);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                        std::min (blockSize, audio.getNumSamples() - start));
        processor->processBlock (block, midi);
    }
    return audio;
}
} // namespace

class NonFiniteInput : public ::testing::TestWithParam<HostileSample>
{
};

// The chain treats an infinite or NaN input sample as silence before any state sees it, and the dry path
// silences that one output sample, so nothing else of the output may change.
TEST_P (NonFiniteInput, SilencesItsOwnSampleAndChangesNothingElse)
{
    const auto withHostileSamples = processInBlocks (PlantedInput::make (GetParam().value), 256);
    // The reference run has zeros where the other has hostile samples, which is how the chain is
    // expected to see them.
    const auto withZeros = processInBlocks (PlantedInput::make (0.0f), 256);

    expectFiniteAndBounded (withHostileSamples, outputCeiling);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < PlantedInput::length; ++n)
        {
            // At n = 101, channel 1 must be exactly 0, while channel 0 must equal the reference
            // run. The reference itself may be non-zero at a planted position, since the chain's
            // wet signal can still be sounding there.
            const float expected = PlantedInput::isPlanted (ch, n) ? 0.0f : withZeros.getSample (ch, n);
            ASSERT_EQ (withHostileSamples.getSample (ch, n), expected) << "channel " << ch << " sample " << n;
        }
}

INSTANTIATE_TEST_SUITE_P (
    Values, NonFiniteInput,
    ::testing::Values (HostileSample{"NaN", std::numeric_limits<float>::quiet_NaN()},
                       HostileSample{"PlusInfinity", std::numeric_limits<float>::infinity()},
                       HostileSample{"MinusInfinity", -std::numeric_limits<float>::infinity()}),
    [] (const ::testing::TestParamInfo<HostileSample>& caseInfo) { return caseInfo.param.name; });

class ExtremeFiniteInput : public ::testing::TestWithParam<HostileSample>
{
};

// These values are finite, so they are not required to vanish like the NaN and infinity cases.
// What is required is that the output stays in bounds and that the chain recovers.
TEST_P (ExtremeFiniteInput, KeepsTheOutputBoundedAndTheChainAlive)
{
    const auto output = processInBlocks (PlantedInput::make (GetParam().value), 256);
    expectFiniteAndBounded (output, outputCeiling);

    // After the last planted sample the tone must still come through the chain.
    const int tail = PlantedInput::positions[std::size (PlantedInput::positions) - 1] + 4800;
    // The check starts at 30000 + 4800 = 34800, a tenth of a second after the last planted sample,
    // and covers the remaining 13200. Both channels are examined because each had its own planted
    // samples.
    EXPECT_GT (output.getMagnitude (0, tail, PlantedInput::length - tail), 0.1f);
    EXPECT_GT (output.getMagnitude (1, tail, PlantedInput::length - tail), 0.1f);
}

INSTANTIATE_TEST_SUITE_P (
    Values, ExtremeFiniteInput,
    ::testing::Values (HostileSample{"Largest", std::numeric_limits<float>::max()},
                       HostileSample{"MinusLargest", std::numeric_limits<float>::lowest()},
                       HostileSample{"Huge", 1.0e30f},
                       HostileSample{"Subnormal", std::numeric_limits<float>::denorm_min()},
                       HostileSample{"SmallestNormal", std::numeric_limits<float>::min()}),
    [] (const ::testing::TestParamInfo<HostileSample>& caseInfo) { return caseInfo.param.name; });
