// Whole-processor checks of the complete wet chain: whatever the settings and the input, what leaves the
// plug-in is finite, bounded by the safety limiter's ceiling and free of subnormal values.
#include "TestHelpers.h"
#include "presets/FactoryPresets.h"

namespace
{
// Serves both as the bound on each rendered block and as the scale of the exact soft limit in the
// dry test.
constexpr float ceiling = 0.94406086f;

using Settings = std::vector<std::pair<juce::String, float>>;

struct ChainCase
{
    // Becomes part of the googletest name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    int factoryPreset; // -1: construction state
    // Plain parameter values applied in order on top of the preset, so a later entry for the same
    // id wins.
    Settings settings;
};

// Lets googletest print a failing case by its name.
std::ostream& operator<< (std::ostream& os, const ChainCase& c)
{
    return os << c.name;
}

std::unique_ptr<TharnMachineAudioProcessor> makeProcessor (const ChainCase& c, double sampleRate,
                                                           int blockSize)
{
    auto processor = std::make_unique<TharnMachineAudioProcessor>();
    if (c.factoryPreset >= 0)
        processor->setCurrentProgram (c.factoryPreset);
    // Comes after the preset, which could otherwise overwrite these values.
    for (const auto& [id, value] : c.settings)
        tharn::setParameterPlainValue (processor->parameters, id, value);
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

enum class Signal
{
    hotNoise,
    burstThenSilence,
    nanLaden
};

/** Renders seconds of a test signal in host-sized blocks, checking every block as it leaves the plug-in. */
void renderAndCheck (TharnMachineAudioProcessor& processor, Signal signal, double sampleRate, double seconds)
{
    const int blockSize = 512;
    // Blocks are always full, so rendering may run past this: 1.5 s at 48 kHz is 72000 samples,
    // rendered as 141 blocks or 72192 samples.
    const auto total = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    // The fixed seed makes a failure repeatable.
    juce::Random random (99);

    for (int start = 0; start < total; start += blockSize)
    {
        tharn::test::fill (block,
                           [&] (int, int n)
                           {
                               // Counts from the start of the render, so the patterns below carry
                               // on across block borders.
                               const int index = start + n;
                               const float noise = random.nextFloat() * 2.0f - 1.0f;
                               switch (signal)
                               {
                                   case Signal::hotNoise:
                                       return 16.0f * noise;
                                   // One second of noise up to ±4, then exact zeros, which leaves
                                   // only the processor's own tail to check.
                                   case Signal::burstThenSilence:
                                       return index < static_cast<int> (sampleRate) ? 4.0f * noise : 0.0f;
                                   // The first matching divisor wins, so index 0 is NaN. Infinity
                                   // takes its sign from the index: 89 gives minus and 178 plus.
                                   case Signal::nanLaden:
                                       if (index % 97 == 0)
                                           return std::numeric_limits<float>::quiet_NaN();
                                       if (index % 89 == 0)
                                           return (index % 2 == 0 ? 1.0f : -1.0f) *
                                                  std::numeric_limits<float>::infinity();
                                       // Finite, but its square overflows a float, so it can turn
                                       // into infinity inside the processing.
                                       if (index % 83 == 0)
                                           return 1.0e30f;
                                       return noise;
                               }
                               return 0.0f;
                           });
        processor.processBlock (block, midi);
        tharn::test::expectFiniteAndBounded (block, ceiling);
        // A fatal assertion in a helper only leaves that helper. Stopping here keeps one bad block
        // from being followed by a failure for each later one.
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Sets the eight percentage knobs and the mode. Gains, memory and decay keep the values they had.
Settings everyKnobAt (float percent, float mode)
{
    Settings s;
    for (const auto* id :
         {"confession", "burden", "tharn", "spiral", "erase", "punishment", "collapse", "mix"})
        s.emplace_back (id, percent);
    s.emplace_back ("mode", mode);
    return s;
}

// Builds the list shared by the three extreme-signal tests: the construction state, each factory
// preset, all knobs at both ends, and long and short memory and decay. A new entry here is run
// with all three signals.
std::vector<ChainCase> chainCases()
{
    std::vector<ChainCase> cases;
    cases.push_back ({"construction_state", -1, {}});
    for (int i = 0; i < static_cast<int> (tharn::getFactoryPresets().size()); ++i)
        cases.push_back ({"factory_" + std::to_string (i), i, {}});
    cases.push_back ({"every_knob_at_0", -1, everyKnobAt (0.0f, 0.0f)});
    for (int mode = 0; mode < 6; ++mode)
    {
        auto settings = everyKnobAt (100.0f, static_cast<float> (mode));
        // Adds 24 dB at both ends on top of the full knobs, for each mode from 0 to 5.
        settings.emplace_back ("input_gain", 24.0f);
        settings.emplace_back ("output_gain", 24.0f);
        cases.push_back ({"every_knob_at_100_mode_" + std::to_string (mode), -1, settings});
    }
    cases.push_back ({"memory_50ms", -1, {{"memory", 50.0f}}});
    cases.push_back ({"memory_4000ms", -1, {{"memory", 4000.0f}, {"confession", 100.0f}}});
    cases.push_back ({"decay_0_2s", -1, {{"decay", 0.2f}}});
    cases.push_back (
        {"decay_20s_full_feedback", -1, {{"decay", 20.0f}, {"punishment", 100.0f}, {"mode", 3.0f}}});
    return cases;
}

class ChainExtremes : public ::testing::TestWithParam<ChainCase>
{
};
} // namespace

TEST_P (ChainExtremes, HotNoiseStaysFiniteAndUnderTheCeiling)
{
    auto processor = makeProcessor (GetParam(), 48000.0, 512);
    renderAndCheck (*processor, Signal::hotNoise, 48000.0, 1.5);
}

TEST_P (ChainExtremes, SilenceAfterALoudBurstStaysFiniteAndBounded)
{
    auto processor = makeProcessor (GetParam(), 44100.0, 512);
    // The burst takes the first second, which leaves five seconds for feedback and decay to show
    // growth or subnormal values.
    renderAndCheck (*processor, Signal::burstThenSilence, 44100.0, 6.0);
}

TEST_P (ChainExtremes, NonFiniteInputNeverReachesTheOutput)
{
    auto processor = makeProcessor (GetParam(), 48000.0, 512);
    renderAndCheck (*processor, Signal::nanLaden, 48000.0, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Settings, ChainExtremes, ::testing::ValuesIn (chainCases()),
                          [] (const auto& testInfo) { return testInfo.param.name; });

TEST (Chain, MixAtZeroGivesTheLimitedDryInputAfterTheRamp)
{
    auto processor = makeProcessor ({"dry", -1, {{"mix", 0.0f}, {"input_gain", 12.0f}}}, 48000.0, 256);
    juce::AudioBuffer<float> input (2, 256 * 20);
    juce::Random random (4);
    tharn::test::fill (input, [&] (int, int) { return 3.0f * (random.nextFloat() * 2.0f - 1.0f); });
    // Processing overwrites its buffer, so the input is kept apart for the comparison.
    auto output = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += 256)
    {
        // Refers to the output's own samples at this offset, so each processed block lands in
        // place without copying.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 256);
        processor->processBlock (block, midi);
    }

    // Within the fast tanh's error of the exact soft limit.
    const int rampEnd = static_cast<int> (0.02 * 48000.0);
    // Skips the first 960 samples, the 20 ms ramp. The expected value leaves out the 12 dB input
    // gain, so the test also demands that this gain does not touch the dry signal. An input of 3
    // must come out near 0.941.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = rampEnd; n < output.getNumSamples(); ++n)
            ASSERT_NEAR (output.getSample (ch, n), std::tanh (input.getSample (ch, n) / ceiling) * ceiling,
                         2e-7f)
                << n;
}

TEST (Chain, WetChainIsHeardAndDiffersBetweenChannels)
{
    auto processor = makeProcessor ({"wet", -1, {{"mix", 100.0f}}}, 48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    double difference = 0.0;
    double energy = 0.0;
    for (int block = 0; block < 60; ++block)
    {
        // The channel argument is ignored and the phase runs on over block borders, so both
        // channels get the same unbroken sine and any difference between them comes from the
        // processor.
        tharn::test::fill (buffer, [&] (int, int n)
                           { return 0.5f * std::sin (0.05f * static_cast<float> (block * 512 + n)); });
        processor->processBlock (buffer, midi);
        for (int n = 0; n < 512; ++n)
        {
            energy += std::pow (buffer.getSample (0, n), 2.0f);
            difference += std::abs (buffer.getSample (0, n) - buffer.getSample (1, n));
        }
    }
    // The sums run over 30720 samples. The input's own energy is about 3840, so this threshold
    // only rules out near silence.
    EXPECT_GT (energy, 1.0);
    EXPECT_GT (difference, 1.0) << "the stereo chain decorrelates identical channels";
}
