// The processor's wiring: which engine runs when, with which controls, in which order, on which channel.
// A reference written out from the engines' public interfaces in the chain's order is compared bit for
// bit with the processor; only the engines themselves are shared, every control formula and blend is
// restated here, so a mistake in the processor or in an engine's control helper shows as a difference.
#include "TestHelpers.h"
#include "dsp/DspPrimitives.h"

namespace
{
using juce::AudioChannelSet;
namespace dsp = tharn::dsp;

using Settings = std::vector<std::pair<juce::String, float>>;

// Values go in as plain parameter units (percent, Hz, milliseconds as the knob shows them), in
// list order, so a later entry for the same id would win. Snapshots taken afterwards see the new
// values.
void apply (TharnMachineAudioProcessor& processor, const Settings& settings)
{
    for (const auto& [id, value] : settings)
        tharn::setParameterPlainValue (processor.parameters, id, value);
}

// 85 becomes 0.85; anything outside 0 to 100 is held at the nearest end.
float unitFromPercentKnob (float percent)
{
    return std::clamp (percent * 0.01f, 0.0f, 1.0f);
}

/** The processor's block flow, from the dry copy to the bypass crossfade, built from the engines. */
class ReferenceChain
{
public:
    // Only the channel counts are stored here. The engines and smoothers get their sample rate in
    // prepare(), which has to run before the first process().
    ReferenceChain (int numInputs, int numOutputs)
        : inputs (numInputs)
        , outputs (numOutputs)
    {
    }

    void prepare (double sampleRate, const tharn::ParameterSnapshot& snapshot)
    {
        // At least two channels are prepared even for mono to mono, and the scratch buffers in
        // process() use the same count.
        const int numChannels = std::max (2, std::max (inputs, outputs));
        inputStage.prepare (sampleRate, numChannels);
        preamp.prepare (sampleRate);
        pitchDrift.prepare (sampleRate, numChannels);
        reverseDelay.prepare (sampleRate, numChannels);
        granularSmear.prepare (sampleRate, numChannels);
        shameFilter.prepare (sampleRate, numChannels);
        darkChamber.prepare (sampleRate, numChannels);
        feedbackMatrix.prepare (sampleRate, numChannels);
        degradation.prepare (numChannels);
        collapse.prepare (numChannels);
        emotionalVoicing.prepare (sampleRate, numChannels);
        mixStage.prepare (sampleRate);
        safetyLimiter.prepare (sampleRate);
        scratchChannels = numChannels;

        // Playback starts at the present settings: no ramp from whatever the smoothers held before.
        const auto values = smootherTargets (snapshot, mapper.map (snapshot));
        // reset() fixes the ramp length in samples for this rate, for example 0.025 s at 48000 Hz
        // is 1200 samples. Setting current and target together afterwards leaves no ramp pending.
        for (size_t i = 0; i < smoothers.size(); ++i)
        {
            smoothers[i].reset (sampleRate, rampSeconds[i]);
            smoothers[i].setCurrentAndTargetValue (values[i]);
        }
    }

    /** One host block in place. Returns the largest absolute wet sample; `history` receives the mono mean
        of every output sample. */
    float process (juce::AudioBuffer<float>& buffer, const tharn::ParameterSnapshot& snapshot,
                   std::vector<float>& history)
    {
        const int numSamples = buffer.getNumSamples();
        const int hostChannels = buffer.getNumChannels();
        const int numCh = std::max (1, outputs);

        // Outputs without an input of their own may hold old host data, which must not reach the
        // engines.
        for (int ch = inputs; ch < outputs; ++ch)
            buffer.clear (ch, 0, numSamples);

        juce::AudioBuffer<float> dry (scratchChannels, numSamples);
        juce::AudioBuffer<float> wet (scratchChannels, numSamples);
        dry.clear();
        wet.clear();
        // The dry copy is taken before the input gain, so bypass can return the untouched input.
        // With one input, std::min (1, 0) picks channel 0 for the second dry channel too.
        for (int ch = 0; ch < numCh; ++ch)
            dry.copyFrom (ch, 0, buffer, std::min (ch, inputs - 1), 0, numSamples);
        // This has to follow the clearing above, which would otherwise wipe the duplicate. The wet
        // path then starts from the same mono signal in both channels.
        if (inputs == 1)
            for (int ch = 1; ch < std::min (numCh, hostChannels); ++ch)
                buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);

        // The macros are mapped once per block. Values that go through a smoother glide towards
        // the new target, while those read straight from `targets` or `snapshot` step at the block
        // boundary.
        const auto targets = mapper.map (snapshot);
        const float G = unitFromPercentKnob (snapshot.tharn);

        inputStage.setGainDecibels (snapshot.inputGain);
        preamp.setTargets (G, targets.weight, snapshot.oversample != tharn::OversampleMode::Off);
        pitchDrift.setTargets (targets.drift, targets.flutter, targets.chaos);
        mixStage.setTargets (snapshot.mix, snapshot.outputGain);
        const auto values = smootherTargets (snapshot, targets);
        // A new target starts a ramp from the smoother's present value, so a change that arrives
        // in mid-ramp does not jump.
        for (size_t i = 0; i < smoothers.size(); ++i)
            smoothers[i].setTargetValue (values[i]);

        // These three stages run over the whole block in place before the per-sample loop, which
        // then reads their result from `buffer`.
        inputStage.process (buffer);
        preamp.process (buffer);
        pitchDrift.process (buffer);

        // The voicing takes the unsmoothed knob values of this block, not the smoothed ones used
        // inside the loop.
        emotionalVoicing.configure (
            snapshot.mode, G, unitFromPercentKnob (snapshot.confession),
            unitFromPercentKnob (snapshot.burden), unitFromPercentKnob (snapshot.spiral),
            unitFromPercentKnob (snapshot.erase), unitFromPercentKnob (snapshot.collapse), targets.voicing);

        // Starting from zero makes an empty block report a peak of exactly 0.
        float peak = 0.0f;
        for (int n = 0; n < numSamples; ++n)
        {
            // The array has bypassMix entries, so it covers the smoothers listed before that one.
            // They advance once per sample, not once per channel; bypassMix is stepped later in
            // its own loop. Advancing it here as well would run the crossfade at double speed.
            std::array<float, bypassMix> s{};
            for (size_t i = 0; i < s.size(); ++i)
                s[i] = smoothers[i].getNextValue();

            // The begin and end calls bracket one sample for the whole set of channels, so both
            // channels are processed between the same pair.
            reverseDelay.beginSample (s[memory], s[reverseMix]);

            const float smearAmount = std::clamp (s[smear], 0.0f, 1.0f);
            const float reverse = std::clamp (s[reverseMix], 0.0f, 1.0f);
            // The values are matched to the struct by position. With smear 0.5 and reverse 0.5
            // they are 134, the scatter amount, 0 and 0.29. The last one peaks at 0.58, so its
            // upper clamp of 0.62 is not reached.
            const dsp::GranularSmearControls smearControls{
                240.0f - 212.0f * smearAmount, std::clamp (s[scatter], 0.0f, 1.0f), 2.0f * reverse - 1.0f,
                std::clamp (0.48f * smearAmount + 0.1f * reverse, 0.0f, 0.62f)};

            const float bodyGain = std::clamp (0.36f * s[weight], 0.0f, 0.36f);

            // The chamber gets a cutoff limited to 600 to 12000, while the shame filter and the
            // feedback matrix below take the smoothed value unlimited.
            const float dampingHz = s[shameCutoff] < 600.0f ? 600.0f : std::min (s[shameCutoff], 12000.0f);
            // Maps 0.2 to 20 onto 0 to 1: a decay of 12 gives 11.8 / 19.8, about 0.596.
            const float decayAmount = s[decay] < 0.2f ? 0.0f : (std::min (s[decay], 20.0f) - 0.2f) / 19.8f;
            // The chamber part is smoothed but the drift part is the block's raw target, so the
            // sum can step at a block boundary.
            const float diffusionAmount = 0.34f * s[chamber] + 0.06f * targets.drift;

            // With an amount of 0.5 the hold is int (5.5) + 1 = 6 samples, the levels are 2 to the
            // power 13.25, about 9742, the lag is 0.28 and the dropout gain 0.45. An amount of 0
            // gives a hold of 1. The cubed factor keeps dropouts rare until the amount is high.
            const float a = std::clamp (s[degradationAmount], 0.0f, 1.0f);
            const float c = std::clamp (s[chaos], 0.0f, 1.0f);
            dsp::DegradationControls degradationControls;
            degradationControls.amount = a;
            degradationControls.holdLength = std::max (0, static_cast<int> (a * a * 22.0f)) + 1;
            degradationControls.levels = std::exp2 (20.0f - 13.5f * a);
            degradationControls.lag = 0.48f - 0.4f * a;
            degradationControls.dropoutChance = (0.0009f * c + 0.00012f) * a * a * a;
            degradationControls.dropoutGain = 0.85f - 0.8f * a;

            // The chance also grows with the cube: chaos 0.5 gives 0.000075 with a gain of 0.55,
            // chaos 1 gives 0.0006 with a gain of 0.18.
            const float dropChance = 0.0006f * c * c * c;
            const float dropGain = 0.92f - 0.74f * c;

            const float lowGain = std::clamp (0.26f * s[weight], 0.0f, 0.26f);
            // The cap below 1 stops the gain handed to the feedback matrix from reaching unity.
            const float feedbackGain = std::clamp (s[feedback], 0.0f, 0.98f);

            for (int ch = 0; ch < numCh; ++ch)
            {
                const float d = buffer.getSample (ch < hostChannels ? ch : 0, n);
                // The return is read before this channel's new output is handed to the matrix at
                // the end of the pass. Swapping the two would let a sample feed back into itself.
                float x = reverseDelay.processSample (ch, d, feedbackMatrix.getReturn (ch));
                reversePeak = std::max (reversePeak, std::abs (x));
                x = granularSmear.processSample (ch, x, smearControls);
                x = shameFilter.processSample (ch, x, s[shameCutoff], bodyGain);
                // The chamber output stays separate from `x`, because the blend below needs both
                // the filtered signal and the chamber. With chamber 0.5 the chamber weighs 0.65
                // against a fixed 0.66.
                const float r = darkChamber.processSample (ch, x, dampingHz, decayAmount, diffusionAmount);
                chamberPeak = std::max (chamberPeak, std::abs (r));
                const float b = x * 0.66f + r * (0.48f + 0.34f * s[chamber]);
                // The voicing hears the blend plus `d`, the signal from before the delay. At
                // reverse mix 0.5 and G 0.5 the weights are 0.51 and 0.47.
                const float e = emotionalVoicing.processSample (ch, b * (0.42f + 0.18f * s[reverseMix]) +
                                                                        d * (0.34f + 0.26f * G));
                // The voiced signal is added to the blend rather than replacing it; at reverse mix
                // 0.5 the blend keeps a weight of 0.71.
                x = b * (0.5f + 0.42f * s[reverseMix]) + e * (0.66f + 0.48f * G + 0.3f * targets.voicing);
                x = degradation.processSample (ch, x, degradationControls);
                x = collapse.processSample (ch, x, c, dropChance, dropGain);
                // The drive comes after degradation and collapse, and the limiter bounds the
                // result before it is stored or fed back.
                const float y = dsp::softLimit (x * targets.wetDrive, 0.98f);
                // The matrix receives the limited sample from before the left and right blend, so
                // that blend does not build up in the feedback loop.
                feedbackMatrix.processSample (ch, y, lowGain, s[shameCutoff], feedbackGain);
                wet.setSample (ch, n, y);
                // The peak is also read here, ahead of the channel blend, the mix stage and the
                // bypass.
                peak = std::max (peak, std::abs (y));
            }

            reverseDelay.endSample();
        }

        if (outputs >= 2)
            for (int n = 0; n < numSamples; ++n)
            {
                // Both samples are read before either is written; otherwise the right channel
                // would pick up an already blended left. The weights add up to 1, so equal
                // channels keep their level, and a left-only 1.0 becomes 0.88 and 0.12.
                const float l = wet.getSample (0, n);
                const float r = wet.getSample (1, n);
                wet.setSample (0, n, dsp::finiteOrZero (0.88f * l + 0.12f * r));
                wet.setSample (1, n, dsp::finiteOrZero (0.88f * r + 0.12f * l));
            }

        mixStage.process (buffer, dry, wet);
        // The limiter runs before the bypass crossfade, so a bypassed signal is returned without
        // having been limited.
        safetyLimiter.process (buffer);

        for (int n = 0; n < numSamples; ++n)
        {
            // One step per sample, shared by the channels: 1 means fully processed and 0 means
            // fully dry. At 0 the sum is the dry sample itself, which makes an exact comparison
            // possible.
            const float bypassAmount = smoothers[bypassMix].getNextValue();
            for (int ch = 0; ch < numCh; ++ch)
            {
                const float v =
                    buffer.getSample (ch, n) * bypassAmount + dry.getSample (ch, n) * (1.0f - bypassAmount);
                buffer.setSample (ch, n, std::isfinite (v) ? v : 0.0f);
            }
        }

        for (int n = 0; n < numSamples; ++n)
        {
            // The history is taken after the crossfade, so it follows what is heard. Channel
            // values of 0.5 and -0.1 are recorded as 0.2.
            float sum = 0.0f;
            for (int ch = 0; ch < hostChannels; ++ch)
                sum += buffer.getSample (ch, n);
            history.push_back (sum / static_cast<float> (hostChannels));
        }
        return peak;
    }

    /** Proof that the run reached deep into the chain: the largest output so far of the first stage and of
        the slowest-answering one. */
    float loudestReverseOutput() const noexcept { return reversePeak; }
    // Both peaks keep growing over blocks and are not cleared by prepare(), so they describe the
    // whole run.
    float loudestChamberOutput() const noexcept { return chamberPeak; }

private:
    // The order is shared by `rampSeconds` and smootherTargets(), which are matched by position
    // only. bypassMix has to stay last, since process() uses its value as the number of smoothers
    // to step in the main loop.
    enum Smoother : size_t
    {
        memory,
        reverseMix,
        feedback,
        shameCutoff,
        smear,
        scatter,
        degradationAmount,
        chaos,
        weight,
        chamber,
        decay,
        bypassMix,
        smootherCount
    };

    // Memory and decay take the slowest ramp, 0.16 s; the bypass crossfade takes the fastest,
    // 0.025 s.
    static constexpr std::array<double, smootherCount> rampSeconds{0.16, 0.08, 0.05, 0.04, 0.08, 0.08,
                                                                   0.08, 0.08, 0.08, 0.08, 0.16, 0.025};

    static std::array<float, smootherCount> smootherTargets (const tharn::ParameterSnapshot& snapshot,
                                                             const tharn::MacroTargets& targets)
    {
        // Memory, decay and bypass come straight from the snapshot and the others from the mapped
        // macros. Bypass is inverted because its smoother holds the share of processed signal.
        return {snapshot.memory, targets.reverseMix, targets.feedback,    targets.shameCutoffHz,
                targets.smear,   targets.scatter,    targets.degradation, targets.chaos,
                targets.weight,  targets.chamber,    snapshot.decay,      snapshot.bypass ? 0.0f : 1.0f};
    }

    int inputs, outputs;
    int scratchChannels = 2;
    float reversePeak = 0.0f;
    float chamberPeak = 0.0f;
    tharn::TharnMacroMapper mapper;
    dsp::InputStage inputStage;
    dsp::PreampStage preamp;
    dsp::PitchDriftEngine pitchDrift;
    dsp::ReverseDelayEngine reverseDelay;
    dsp::GranularSmearEngine granularSmear;
    dsp::ShameFilter shameFilter;
    dsp::DarkChamberEngine darkChamber;
    dsp::FeedbackMatrix feedbackMatrix;
    dsp::DegradationEngine degradation;
    dsp::CollapseEngine collapse;
    dsp::EmotionalVoicingEngine emotionalVoicing;
    dsp::MixStage mixStage;
    dsp::SafetyLimiter safetyLimiter;
    std::array<juce::SmoothedValue<float>, smootherCount> smoothers;
};

// The layout is set before anything is prepared. EXPECT is used because googletest's ASSERT macros
// cannot be used in a function that returns a value.
std::unique_ptr<TharnMachineAudioProcessor> makeProcessor (const AudioChannelSet& in,
                                                           const AudioChannelSet& out)
{
    auto processor = std::make_unique<TharnMachineAudioProcessor>();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    EXPECT_TRUE (processor->setBusesLayout (layout));
    return processor;
}

// Rate and block size are announced to the base class first, then the processor prepares with the
// same numbers.
void prepare (TharnMachineAudioProcessor& processor, double sampleRate, int blockSize)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Samples lie between -0.8 and 0.8, and the same seed gives the same buffer on each run.
juce::AudioBuffer<float> noise (int channels, int samples, int seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (seed);
    tharn::test::fill (buffer, [&] (int, int) { return random.nextFloat() * 1.6f - 0.8f; });
    return buffer;
}

struct Block
{
    int size;
    Settings changes; // applied just before the block
};

// One prepare followed by a run of blocks. Blocks may be larger than the announced size, which the
// test uses on purpose.
struct Phase
{
    double sampleRate;
    Settings beforePrepare;
    std::vector<Block> blocks; // the first block's size is the announced one
};

struct LayoutCase
{
    std::string name;
    AudioChannelSet input, output;
};

// googletest prints parameters through this operator, so a failing case shows its name.
std::ostream& operator<< (std::ostream& os, const LayoutCase& c)
{
    return os << c.name;
}

class FlowAgainstReference : public ::testing::TestWithParam<LayoutCase>
{
};
} // namespace

// Processor and reference get the same settings and noise block by block. Both carry their state
// along, so an early difference in any engine would tend to show in later blocks too.
TEST_P (FlowAgainstReference, MatchesTheChainBuiltFromTheEnginesBitForBit)
{
    auto processor = makeProcessor (GetParam().input, GetParam().output);
    const int inputs = GetParam().input.size();
    const int outputs = GetParam().output.size();
    ReferenceChain reference (inputs, outputs);

    // Short memory times let the reverse delay speak from the first chunk, and the run is long enough for
    // the chamber's combs to answer. The degradation amount stays well below 1 for most of the run: its
    // coarse steps and holds would otherwise round small wiring differences away.
    const Block quiet48{512, {}};
    // "Quiet" means that no setting changes; the block still carries noise.
    const Block quiet44{256, {}};
    // The sizes include an empty block, which moves targets without stepping a ramp, and 640 and
    // 320, which exceed the announced 512 and 256. In the first phase bypass is switched back
    // after 400 + 512 = 912 of the 1200 ramp samples, so the crossfade turns round midway.
    const std::vector<Phase> phases{
        // Far from the defaults before the first prepare, so a smoother that was not snapped would ramp.
        {48000.0,
         {{"tharn", 85.0f},
          {"memory", 50.0f},
          {"confession", 80.0f},
          {"burden", 90.0f},
          {"shame", 3000.0f},
          {"spiral", 60.0f},
          {"erase", 5.0f},
          {"punishment", 85.0f},
          {"decay", 12.0f},
          {"collapse", 40.0f},
          {"mix", 80.0f},
          {"mode", 3.0f}},
         {quiet48,
          quiet48,
          {300, {{"tharn", 20.0f}, {"memory", 70.0f}}},
          {0, {{"mix", 95.0f}, {"decay", 19.5f}, {"mode", 5.0f}}},
          quiet48,
          quiet48,
          {400, {{"bypass", 1.0f}}},
          {512, {{"spiral", 100.0f}, {"collapse", 100.0f}, {"punishment", 100.0f}}},
          {512, {{"bypass", 0.0f}, {"confession", 0.0f}, {"shame", 11000.0f}}},
          {128, {{"input_gain", 12.0f}, {"output_gain", -9.0f}, {"oversample", 0.0f}}},
          {512, {{"burden", 0.0f}, {"mode", 0.0f}, {"erase", 60.0f}}},
          {640, {{"tharn", 100.0f}, {"erase", 0.0f}}},
          {512, {{"memory", 200.0f}, {"collapse", 20.0f}}},
          {512, {{"confession", 100.0f}, {"mode", 2.0f}}},
          quiet48,
          {640, {{"decay", 3.0f}, {"spiral", 30.0f}}},
          quiet48,
          quiet48,
          quiet48}},
        // Prepared again mid-stream at another rate, after the settings moved once more.
        {44100.0,
         {{"mode", 4.0f}, {"decay", 0.2f}, {"tharn", 55.0f}, {"mix", 60.0f}, {"memory", 55.0f}},
         {quiet44,
          quiet44,
          quiet44,
          quiet44,
          {320, {{"burden", 50.0f}, {"spiral", 0.0f}}},
          quiet44,
          {77, {{"bypass", 1.0f}}},
          {256, {{"mode", 1.0f}, {"bypass", 0.0f}}},
          quiet44,
          quiet44,
          quiet44,
          {256, {{"memory", 4000.0f}}},
          quiet44,
          quiet44}}};

    juce::MidiBuffer midi;
    int seed = 1;
    for (const auto& [sampleRate, beforePrepare, blocks] : phases)
    {
        // The settings must be in place before both prepares, as each side snaps its smoothers to
        // what it finds there. The same two objects serve both phases, so the second prepare has
        // to deal with leftover state.
        apply (*processor, beforePrepare);
        prepare (*processor, sampleRate, blocks.front().size);
        reference.prepare (sampleRate, tharn::snapshotFromValueTreeState (processor->parameters));

        for (const auto& block : blocks)
        {
            apply (*processor, block.changes);
            // Taken after the changes and before processing, so the reference works from the
            // settings the processor will read.
            const auto snapshot = tharn::snapshotFromValueTreeState (processor->parameters);

            // Each block gets fresh noise. The seed doubles as a block number in failure messages,
            // counted from 1 across both phases, so the 44100 Hz phase starts at block 20. For
            // mono to stereo the second channel carries noise that must be ignored.
            auto actual = noise (std::max (inputs, outputs), block.size, seed++);
            auto expected = actual;
            std::vector<float> expectedHistory;
            // Read before processing, since the processor advances the index.
            const auto historyStart = processor->waveWriteIndex.load();

            processor->processBlock (actual, midi);
            const float expectedPeak = reference.process (expected, snapshot, expectedHistory);

            for (int ch = 0; ch < actual.getNumChannels(); ++ch)
                for (int n = 0; n < block.size; ++n)
                    ASSERT_EQ (actual.getSample (ch, n), expected.getSample (ch, n))
                        << "block " << seed - 1 << " channel " << ch << " sample " << n;

            EXPECT_EQ (processor->wetPeakDisplay.load(), expectedPeak);
            // An empty block is left out because its peak is 0 by definition.
            if (block.size > 0)
            {
                EXPECT_GT (expectedPeak, 0.0f) << "the wet chain carries signal";
            }

            // Unsigned subtraction gives the right count even if the index wraps.
            ASSERT_EQ (processor->waveWriteIndex.load() - historyStart,
                       static_cast<std::uint32_t> (block.size));
            // The mask folds the running counter into 4096 slots. The largest block is 640
            // samples, so none of its entries has been overwritten when they are read.
            for (int n = 0; n < block.size; ++n)
                ASSERT_EQ (
                    processor->waveRing[(historyStart + static_cast<std::uint32_t> (n)) & 4095u].load(),
                    expectedHistory[static_cast<size_t> (n)])
                    << "history sample " << n;
        }
    }
    // Without these, a delay or chamber that stayed silent for the whole run would match on both
    // sides and prove nothing.
    EXPECT_GT (reference.loudestReverseOutput(), 0.0f);
    EXPECT_GT (reference.loudestChamberOutput(), 0.0f);
}

// The names become part of the test names, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P (
    Layouts, FlowAgainstReference,
    ::testing::Values (LayoutCase{"stereo_to_stereo", AudioChannelSet::stereo(), AudioChannelSet::stereo()},
                       LayoutCase{"mono_to_stereo", AudioChannelSet::mono(), AudioChannelSet::stereo()},
                       LayoutCase{"mono_to_mono", AudioChannelSet::mono(), AudioChannelSet::mono()}),
    [] (const auto& testInfo) { return testInfo.param.name; });

// With one input channel both wet channels start from it: the plug-in then sounds exactly like its stereo
// form given the same signal on both inputs, whatever the host left in the second channel.
TEST (ProcessorFlow, MonoInputDrivesBothWetChannelsLikeADuplicatedStereoInput)
{
    auto mono = makeProcessor (AudioChannelSet::mono(), AudioChannelSet::stereo());
    auto stereo = makeProcessor (AudioChannelSet::stereo(), AudioChannelSet::stereo());
    // The mix is set before preparing, so both instances start fully wet with identical state.
    for (auto* processor : {mono.get(), stereo.get()})
    {
        apply (*processor, {{"mix", 100.0f}});
        prepare (*processor, 48000.0, 512);
    }

    const auto signal = noise (1, 512, 31);
    auto monoBuffer = noise (2, 512, 32); // the second channel holds stale data the plug-in must ignore
    monoBuffer.copyFrom (0, 0, signal, 0, 0, 512);
    juce::AudioBuffer<float> stereoBuffer (2, 512);
    stereoBuffer.copyFrom (0, 0, signal, 0, 0, 512);
    stereoBuffer.copyFrom (1, 0, signal, 0, 0, 512);

    juce::MidiBuffer midi;
    bool channelsDiffer = false;
    for (int block = 0; block < 4; ++block)
    {
        // The processors work in place and keep their state, so later blocks also compare delayed
        // and fed-back signal.
        mono->processBlock (monoBuffer, midi);
        stereo->processBlock (stereoBuffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < 512; ++n)
                ASSERT_EQ (monoBuffer.getSample (ch, n), stereoBuffer.getSample (ch, n))
                    << "block " << block << " channel " << ch << " sample " << n;
        // One differing sample anywhere in the four blocks is enough. Were the channels always
        // equal, the comparison could not reveal one wet channel copied to both outputs.
        for (int n = 0; n < 512; ++n)
            channelsDiffer = channelsDiffer || monoBuffer.getSample (0, n) != monoBuffer.getSample (1, n);

        // Only channel 0 is refilled for the mono instance. Its second channel keeps the previous
        // output, which serves as new stale data.
        monoBuffer.copyFrom (0, 0, signal, 0, 0, 512);
        stereoBuffer.copyFrom (0, 0, signal, 0, 0, 512);
        stereoBuffer.copyFrom (1, 0, signal, 0, 0, 512);
    }
    EXPECT_TRUE (channelsDiffer) << "each output channel carries its own wet chain";
}

// The host's bypass hands back the dry input, yet the engines, the displays and the history have processed
// the block, so the next active block sounds exactly as if the bypassed one had been heard.
TEST (ProcessorFlow, HostBypassedBlockStillRunsTheWholeChain)
{
    // Two instances with the same defaults, rate and block size, so any later difference can come
    // only from the bypassed call.
    auto bypassed = tharn::test::makePreparedProcessor (48000.0, 512);
    auto active = tharn::test::makePreparedProcessor (48000.0, 512);
    const auto first = noise (2, 512, 41);
    const auto second = noise (2, 512, 42);
    juce::MidiBuffer midi;

    auto bypassedFirst = first;
    auto activeFirst = first;
    bypassed->processBlockBypassed (bypassedFirst, midi);
    active->processBlock (activeFirst, midi);

    // The match holds from sample 0: host bypass has no crossfade, unlike the bypass parameter.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 512; ++n)
            ASSERT_EQ (bypassedFirst.getSample (ch, n), first.getSample (ch, n)) << ch << " " << n;
    EXPECT_EQ (bypassed->wetPeakDisplay.load(), active->wetPeakDisplay.load());
    EXPECT_GT (bypassed->wetPeakDisplay.load(), 0.0f);
    // The output was dry, yet the history must equal that of the active instance, so it records
    // the processed signal.
    for (std::uint32_t i = 0; i < 512; ++i)
        ASSERT_EQ (bypassed->waveRing[i].load(), active->waveRing[i].load()) << "history sample " << i;

    // Matching output here shows that the delay lines, smoothers and other state advanced equally
    // in both instances.
    auto bypassedSecond = second;
    auto activeSecond = second;
    bypassed->processBlock (bypassedSecond, midi);
    active->processBlock (activeSecond, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < 512; ++n)
            ASSERT_EQ (bypassedSecond.getSample (ch, n), activeSecond.getSample (ch, n)) << ch << " " << n;
}
