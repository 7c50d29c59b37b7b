/*
 * Checks the processor from the outside: its reported properties, accepted channel layouts, both
 * kinds of bypass, block handling, and the values it publishes for display. Most signal tests feed
 * seeded noise to a freshly prepared instance and compare the output sample for sample, either
 * with the input or with a second instance fed differently cut blocks. Settings meant to hold from
 * the first sample have to be made before preparing, because that is when the ramps snap.
 * Processing is in place, so expected values are copied beforehand where the input is needed
 * later.
 */
#include "TestHelpers.h"

namespace
{
using juce::AudioChannelSet;

void setPlain (TharnMachineAudioProcessor& processor, const juce::String& id, float value)
{
    tharn::setParameterPlainValue (processor.parameters, id, value);
}

// The seed fixes the sequence, so two instances can be given identical input; samples lie between
// -0.8 and 0.8.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);
    tharn::test::fill (buffer, [&] (int, int) { return random.nextFloat() * 1.6f - 0.8f; });
    return buffer;
}

/** Runs `input` through the processor in blocks of the given sizes (cycled) and returns the output. */
juce::AudioBuffer<float> render (TharnMachineAudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                 std::vector<int> blockSizes)
{
    // A copy, so the caller's input stays intact and can be rendered again by another instance.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    int start = 0;
    for (size_t i = 0; start < output.getNumSamples(); ++i)
    {
        // The list must not be empty and needs a positive size, or the loop would not advance. The
        // last block is cut to fit: 5000 samples in steps of 37, 64, 1 and 80 end with a block of
        // 49.
        const int size = std::min (blockSizes[i % blockSizes.size()], output.getNumSamples() - start);
        // This buffer refers to the memory of `output` and does not copy it, so the processor
        // writes straight into the result.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        size);
        processor.processBlock (block, midi);
        start += size;
    }
    return output;
}

// Exact equality, no tolerance. A failed ASSERT leaves only this helper, and the calling test goes
// on.
void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                      int fromSample = 0)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int n = fromSample; n < a.getNumSamples(); ++n)
            ASSERT_EQ (a.getSample (ch, n), b.getSample (ch, n)) << "channel " << ch << " sample " << n;
}

// The layout has to be set before preparing, which sizes things for the channels in use.
std::unique_ptr<TharnMachineAudioProcessor> makeProcessorWithLayout (const AudioChannelSet& in,
                                                                     const AudioChannelSet& out,
                                                                     double sampleRate, int blockSize)
{
    auto processor = std::make_unique<TharnMachineAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}
} // namespace

TEST (Processor, ReportsItselfAsAnEffect)
{
    TharnMachineAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "The Tharn Device");
    EXPECT_EQ (processor.getTailLengthSeconds(), 20.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
}

// `supported` is the expected answer for the pair.
struct LayoutCase
{
    AudioChannelSet input, output;
    bool supported;
};

class Layouts : public ::testing::TestWithParam<LayoutCase>
{
};

// Only asks whether a layout would be accepted; nothing is applied or prepared.
TEST_P (Layouts, AcceptMonoAndStereoWithoutNarrowing)
{
    TharnMachineAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (GetParam().input);
    layout.outputBuses.add (GetParam().output);
    EXPECT_EQ (processor.checkBusesLayoutSupported (layout), GetParam().supported);
}

// An output narrower than the input, a missing input and anything beyond stereo are refused.
INSTANTIATE_TEST_SUITE_P (
    Table, Layouts,
    ::testing::Values (LayoutCase{AudioChannelSet::mono(), AudioChannelSet::mono(), true},
                       LayoutCase{AudioChannelSet::mono(), AudioChannelSet::stereo(), true},
                       LayoutCase{AudioChannelSet::stereo(), AudioChannelSet::stereo(), true},
                       LayoutCase{AudioChannelSet::stereo(), AudioChannelSet::mono(), false},
                       LayoutCase{AudioChannelSet::disabled(), AudioChannelSet::stereo(), false},
                       LayoutCase{AudioChannelSet::create5point1(), AudioChannelSet::create5point1(),
                                  false}));

TEST (Processor, BypassReachesTheDryInputExactlyAfter25Milliseconds)
{
    auto processor = tharn::test::makePreparedProcessor (48000.0, 256);
    const auto input = noise (2, 256 * 40, 3);
    auto output = input;
    juce::MidiBuffer midi;

    for (int block = 0; block < 40; ++block)
    {
        // The parameter changes at sample 4 * 256 = 1024, after four active blocks, so the
        // crossfade starts from a running wet signal.
        if (block == 4)
            setPlain (*processor, tharn::ParamID::bypass, 1.0f);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, block * 256, 256);
        processor->processBlock (view, midi);
        if (block >= 4)
        {
            EXPECT_GT (processor->outputLevelDb[0].load(), -100.0f) << "meters keep running while bypassed";
        }
    }

    // 1024 + 1200 = 2224. Samples before that are still crossfading and are not compared; from
    // there on the output must equal the input bit for bit.
    const int rampEnd = 4 * 256 + static_cast<int> (0.025 * 48000.0);
    expectIdentical (output, input, rampEnd);
}

TEST (Processor, HostBypassReturnsTheInputUnchanged)
{
    auto processor = tharn::test::makePreparedProcessor (44100.0, 512);
    const auto input = noise (2, 512, 5);
    auto output = input;
    juce::MidiBuffer midi;
    // No earlier block and no ramp: the very first sample must already be dry.
    processor->processBlockBypassed (output, midi);
    expectIdentical (output, input);
    // The meters must agree as well, since output and input are the same signal here.
    EXPECT_EQ (processor->outputLevelDb[0].load(), processor->inputLevelDb[0].load());
    EXPECT_EQ (processor->outputLevelDb[1].load(), processor->inputLevelDb[1].load());
}

TEST (Processor, MonoInputFeedsBothChannels)
{
    auto processor =
        makeProcessorWithLayout (AudioChannelSet::mono(), AudioChannelSet::stereo(), 48000.0, 128);
    setPlain (*processor, tharn::ParamID::bypass, 1.0f);
    processor->prepareToPlay (48000.0, 128); // snaps the bypass crossfade

    // Both channels hold different noise, so a second output taken from the host's second channel
    // would fail.
    auto buffer = noise (2, 128, 9);
    juce::AudioBuffer<float> expected (1, 128);
    // Saved before processing, which overwrites `buffer`.
    expected.copyFrom (0, 0, buffer, 0, 0, 128);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    for (int n = 0; n < 128; ++n)
    {
        ASSERT_EQ (buffer.getSample (0, n), expected.getSample (0, n));
        ASSERT_EQ (buffer.getSample (1, n), expected.getSample (0, n));
    }
}

TEST (Processor, EmptyBlockLeavesEverythingWhereItWas)
{
    auto reference = tharn::test::makePreparedProcessor();
    auto interrupted = tharn::test::makePreparedProcessor();
    const auto input = noise (2, 2048, 13);

    // The reference runs in blocks of 512 and the other instance in 1024, 0 and 1024, so the match
    // also relies on the block size not affecting the sound.
    const auto expected = render (*reference, input, {512});

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> first (output.getArrayOfWritePointers(), 2, 0, 1024);
    interrupted->processBlock (first, midi);
    const auto indexBefore = interrupted->waveWriteIndex.load();
    // A view with zero samples, placed between the two halves of the signal.
    juce::AudioBuffer<float> empty (output.getArrayOfWritePointers(), 2, 1024, 0);
    interrupted->processBlock (empty, midi);
    EXPECT_EQ (interrupted->waveWriteIndex.load(), indexBefore);
    // The peak belongs to the latest block, so an empty one brings it to 0, while the history
    // index stays put.
    EXPECT_EQ (interrupted->wetPeakDisplay.load(), 0.0f);
    juce::AudioBuffer<float> second (output.getArrayOfWritePointers(), 2, 1024, 1024);
    interrupted->processBlock (second, midi);

    expectIdentical (output, expected);
}

// Both instances are prepared for 64 samples, yet get blocks of 80 and 5000. The settings stay
// constant, so cutting the signal differently must not change a sample.
TEST (Processor, OverlongBlocksSoundLikeSmallerOnes)
{
    auto smallBlocks = tharn::test::makePreparedProcessor (44100.0, 64);
    auto oneBigBlock = tharn::test::makePreparedProcessor (44100.0, 64);
    const auto input = noise (2, 5000, 17);

    const auto expected = render (*smallBlocks, input, {37, 64, 1, 80});
    const auto actual = render (*oneBigBlock, input, {5000});
    expectIdentical (actual, expected);
}

TEST (Processor, WaveHistoryKeepsCountingAcrossTheWrap)
{
    auto processor = tharn::test::makePreparedProcessor (48000.0, 256);
    // Sixteen steps before the 32-bit counter wraps, so 100 samples leave it at 84. The masked
    // position runs from 4080 to 4095 and on to 0 without a gap, because 4096 divides the
    // counter's range evenly.
    processor->waveWriteIndex = 0xFFFFFFF0u;
    auto buffer = noise (2, 100, 21);
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);

    EXPECT_EQ (processor->waveWriteIndex.load(), 100u - 16u);
    for (std::uint32_t i = 0; i < 100; ++i)
    {
        const std::uint32_t counter = 0xFFFFFFF0u + i;
        // `buffer` now holds the output, so this is the mean of what was heard, not of the noise
        // sent in.
        const float mean = (buffer.getSample (0, (int)i) + buffer.getSample (1, (int)i)) / 2.0f;
        ASSERT_EQ (processor->waveRing[counter & 4095u].load(), mean) << i;
    }
}

TEST (Processor, PublishesTheBlockMacroValues)
{
    auto processor = tharn::test::makePreparedProcessor();
    setPlain (*processor, tharn::ParamID::tharn, 25.0f);
    setPlain (*processor, tharn::ParamID::collapse, 100.0f);
    setPlain (*processor, tharn::ParamID::erase, 0.0f);
    auto buffer = noise (2, 64, 1);
    juce::MidiBuffer midi;
    // A single block of 64 samples must already show the final values, so the displays follow the
    // settings and not a slow ramp.
    processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor->tharnDisplay.load(), 0.25f);
    EXPECT_FLOAT_EQ (processor->collapseDisplay.load(), 1.0f);
    EXPECT_FLOAT_EQ (processor->eraseDisplay.load(), 0.0f);
    EXPECT_GT (processor->wetPeakDisplay.load(), 0.0f);
}

TEST (Processor, InputMeterSeesTheUntouchedInput)
{
    auto processor = tharn::test::makePreparedProcessor();
    setPlain (*processor, tharn::ParamID::inputGain, 24.0f);
    juce::AudioBuffer<float> buffer (2, 64);
    // A constant level makes the expected reading plain: about -6.02 dB on the left and -12.04 dB
    // on the right. Had the 24 dB input gain been included, both would read 24 dB higher.
    tharn::test::fill (buffer, [] (int ch, int) { return ch == 0 ? 0.5f : 0.25f; });
    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_NEAR (processor->inputLevelDb[0].load(), 20.0f * std::log10 (0.5f), 1e-4f);
    EXPECT_NEAR (processor->inputLevelDb[1].load(), 20.0f * std::log10 (0.25f), 1e-4f);
}
