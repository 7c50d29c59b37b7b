/*
 * Runs each host block through a fixed chain and keeps the plug-in's parameters, presets, A/B
 * slots and saved state in step with each other. Audio is cut into slices that fit two scratch
 * buffers; each slice is metered, copied aside dry, shaped in the host's buffer, turned into a wet
 * signal in runs of samples, mixed, limited, crossfaded with the dry copy and averaged into a ring
 * for the display. Settings reach the audio code as a snapshot per slice, pass through the mapper
 * and then through smoothers whose order is shared by several tables. prepareToPlay has to come
 * first, because until then the scratch buffers are empty and blocks pass untouched. Levels and
 * displays leave through atomics, while slots and state are built from value trees.
 */
#include "PluginProcessor.h"

#include "ABSlots.h"
#include "PluginEditor.h"
#include "WellFormedText.h"
#include "dsp/DspPrimitives.h"
#include "presets/FactoryPresets.h"

namespace
{
// Ramps of the twelve processor smoothers, in seconds, in the order of processorSmoothers().
constexpr std::array<double, 12> smootherRampSeconds{0.16, 0.08, 0.05, 0.04, 0.08, 0.08,
                                                     0.08, 0.08, 0.08, 0.08, 0.16, 0.025};

// What each processor smoother heads for this block, in the order of processorSmoothers().
std::array<float, 12> smootherTargets (const tharn::ParameterSnapshot& snapshot,
                                       const tharn::MacroTargets& targets) noexcept
{
    // Position is the only link between a value here, its smoother and its ramp time, so an entry
    // added or moved in one table has to move in all of them. The last entry is the processed
    // share of the bypass crossfade: bypass on heads for 0, which leaves only the dry signal, and
    // bypass off heads for 1.
    return {snapshot.memory, targets.reverseMix, targets.feedback,    targets.shameCutoffHz,
            targets.smear,   targets.scatter,    targets.degradation, targets.chaos,
            targets.weight,  targets.chamber,    snapshot.decay,      snapshot.bypass ? 0.0f : 1.0f};
}

// The parameters whose amounts the displays show.
const std::array<juce::String, 3>& displayedParameters()
{
    // Built on the first call and shared afterwards, so the constructor and the destructor add and
    // remove listeners for the same ids.
    static const std::array<juce::String, 3> ids{tharn::ParamID::tharn, tharn::ParamID::collapse,
                                                 tharn::ParamID::erase};
    return ids;
}
} // namespace

TharnMachineAudioProcessor::TharnMachineAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , parameters (*this, nullptr, "PARAMETERS", tharn::createParameterLayout())
    , presetManager (parameters)
{
    // The atomic arrays have no initialisers in the class, so they get a defined value here,
    // before an editor can poll them.
    for (auto& level : inputLevelDb)
        level = tharn::dsp::MeterProcessor::floorDb;
    for (auto& level : outputLevelDb)
        level = tharn::dsp::MeterProcessor::floorDb;
    for (auto& hold : inputClipHold)
        hold = 0;
    for (auto& hold : outputClipHold)
        hold = 0;
    for (auto& entry : waveRing)
        entry.store (0.0f, std::memory_order_relaxed);

    // A listener hears of changes only, so the value each parameter already has is published by
    // hand right after registering.
    for (const auto& id : displayedParameters())
    {
        parameters.addParameterListener (id, this);
        parameterChanged (id, tharn::getParameterPlainValue (parameters, id));
    }

    // The preset goes in before the slots are made, so both slots start from its values and carry
    // its description. The listeners are registered by now, so changes made by the preset also
    // reach the displays.
    presetManager.loadFactoryPreset (0);
    abSlotA = makeSlot (abSlotA.getType());
    abSlotB = makeSlot (abSlotB.getType());
}

// The listeners go while the parameter tree still exists: members are destroyed only after this
// body has run.
TharnMachineAudioProcessor::~TharnMachineAudioProcessor()
{
    for (const auto& id : displayedParameters())
        parameters.removeParameterListener (id, this);
}

void TharnMachineAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // The conversion from percent happens on the writing side, so the displays can use the stored
    // amount directly.
    const float amount = tharn::unitFromPercent (newValue);
    if (parameterID == tharn::ParamID::tharn)
        tharnDisplay.store (amount);
    else if (parameterID == tharn::ParamID::collapse)
        collapseDisplay.store (amount);
    else if (parameterID == tharn::ParamID::erase)
        eraseDisplay.store (amount);
}

const juce::String TharnMachineAudioProcessor::getName() const
{
    return "The Tharn Device";
}

// Brings buffers, engines, meters and smoothers to a fresh start for this sample rate. The
// smoothers get their ramp times first and are then set to the present parameter values, so
// playback does not open with a glide from old settings.
void TharnMachineAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // At least two channels are prepared even for a mono layout, so the scratch buffers can hold
    // either of the supported widths.
    const int numChannels = std::max (2, std::max (getTotalNumInputChannels(), getTotalNumOutputChannels()));
    // A quarter more than announced is reserved, so slightly longer blocks still go through in one
    // piece: 512 samples give a capacity of 640. An announced size of zero or less ends up as 1,
    // which keeps the capacity from looking like an unprepared processor.
    const int capacity = std::max (1, std::max (samplesPerBlock, samplesPerBlock + samplesPerBlock / 4));

    // A buffer that is already large enough is kept. After a change from 1024 to 256 samples per
    // block the capacity therefore stays at 1280. The old contents are not preserved when a buffer
    // grows, and need not be, since each slice writes its own.
    for (auto* scratch : {&dryBuffer, &wetBuffer})
        if (scratch->getNumChannels() < numChannels || scratch->getNumSamples() < capacity)
            scratch->setSize (numChannels, capacity, false, false, true);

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

    meterProcessor.prepare (sampleRate);
    for (auto& level : inputLevelDb)
        level.exchange (tharn::dsp::MeterProcessor::floorDb);
    for (auto& level : outputLevelDb)
        level.exchange (tharn::dsp::MeterProcessor::floorDb);
    for (auto& hold : inputClipHold)
        hold.exchange (0);
    for (auto& hold : outputClipHold)
        hold.exchange (0);

    // Each smoother is handed back its own present target here; the values that count are set by
    // the snap below.
    const auto smoothers = processorSmoothers();
    for (size_t i = 0; i < smoothers.size(); ++i)
        tharn::dsp::prepareSmoother (*smoothers[i], sampleRate, smootherRampSeconds[i],
                                     smoothers[i]->getTargetValue());

    // Snapping takes a snapshot of its own, so the next block's snapshot may report no change.
    // Clearing targetsCurrent makes that block map the targets and configure the voicing engine
    // all the same, and clearing valid keeps it from reusing wet controls of the earlier run even
    // if the smoothed values have the same bits.
    snapSmoothersToParameters();
    targetsCurrent = false;
    wetRunControls.valid = false;
}

// The order is a contract with the ramp table, with smootherTargets and with the names runWetChain
// gives to the first eleven values. The bypass smoother has to stay last, because the wet chain
// steps everything before it.
std::array<juce::SmoothedValue<float>*, 12> TharnMachineAudioProcessor::processorSmoothers() noexcept
{
    return {&memorySmoothed, &reverseMixSmoothed, &feedbackSmoothed,    &shameCutoffSmoothed,
            &smearSmoothed,  &scatterSmoothed,    &degradationSmoothed, &chaosSmoothed,
            &weightSmoothed, &chamberSmoothed,    &decaySmoothed,       &bypassMixSmoothed};
}

// Sets current and target value together, which ends a ramp in progress. It maps the snapshot for
// itself and leaves mappedTargets alone.
void TharnMachineAudioProcessor::snapSmoothersToParameters()
{
    const auto& snapshot = parameterReader.snapshot();
    const auto values = smootherTargets (snapshot, mapper.map (snapshot));
    const auto smoothers = processorSmoothers();
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i]->setCurrentAndTargetValue (values[i]);
}

// The scratch buffers are kept, so the slice capacity stays above zero until the next
// prepareToPlay.
void TharnMachineAudioProcessor::releaseResources() {}

// Zero means that prepareToPlay has not run yet, and both block callbacks use it as that test.
// Taking the smaller buffer lets a slice fit both.
int TharnMachineAudioProcessor::sliceCapacity() const noexcept
{
    return std::min (dryBuffer.getNumSamples(), wetBuffer.getNumSamples());
}

// Hosts may deliver blocks longer than announced. Those are processed in slices that fit the scratch
// buffers, exactly as if the host had sent the slices as separate blocks.
template <typename SliceFunction>
static void forEachSlice (juce::AudioBuffer<float>& buffer, int capacity, SliceFunction&& processOneSlice)
{
    // With a capacity of 640, a block of 1500 samples becomes slices of 640, 640 and 220. The
    // slices point into the host's memory, so results land in place without copying. The capacity
    // has to be above zero, or the loop would not advance. An empty block is still handed on once.
    const int numSamples = buffer.getNumSamples();
    if (numSamples <= capacity)
    {
        processOneSlice (buffer);
        return;
    }

    for (int start = 0; start < numSamples; start += capacity)
    {
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                        std::min (capacity, numSamples - start));
        processOneSlice (slice);
    }
}

void TharnMachineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Decaying feedback and filter tails can sink into denormal numbers, which are slow on many
    // processors; they are flushed to zero while this object lives.
    const juce::ScopedNoDenormals noDenormals;
    const int capacity = sliceCapacity();
    if (capacity == 0)
        return; // never prepared: leave the host's buffer as it came

    // The output meter runs here and not in processSlice, because the bypassed path has to replace
    // the signal before it is measured.
    forEachSlice (buffer, capacity,
                  [this] (juce::AudioBuffer<float>& slice)
                  {
                      processSlice (slice);
                      meterProcessor.process (slice, outputLevelDb, outputClipHold);
                  });
}

// Runs the full chain and then overwrites its output with the input. The smoothers, the delay's
// recording and the input meter thus keep moving during a host bypass, and processing resumes from
// current state.
void TharnMachineAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const int capacity = sliceCapacity();
    if (capacity == 0)
        return;

    forEachSlice (buffer, capacity,
                  [this] (juce::AudioBuffer<float>& slice)
                  {
                      processSlice (slice);
                      restoreDrySignal (slice);
                      // The output meter sees only the restored dry signal, so it shows what the host hears.
                      meterProcessor.process (slice, outputLevelDb, outputClipHold);
                  });
}

void TharnMachineAudioProcessor::restoreDrySignal (juce::AudioBuffer<float>& buffer)
{
    // Relies on dryBuffer still holding this slice's input, so it has to follow processSlice
    // directly, before another slice replaces the copy.
    const int channels = std::min (buffer.getNumChannels(), dryBuffer.getNumChannels());
    const int numSamples = std::min (buffer.getNumSamples(), dryBuffer.getNumSamples());
    for (int ch = 0; ch < channels; ++ch)
    {
        if (dryBuffer.hasBeenCleared())
            buffer.clear (ch, 0, numSamples);
        else
            buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
    }
}

void TharnMachineAudioProcessor::processSlice (juce::AudioBuffer<float>& buffer)
{
    const int inputs = getTotalNumInputChannels();
    const int outputs = getTotalNumOutputChannels();
    // The chain works on at least one channel, even with no outputs, and on no more than both
    // scratch buffers hold.
    const int numCh =
        std::min (std::max (1, outputs), std::min (dryBuffer.getNumChannels(), wetBuffer.getNumChannels()));

    // Host buffers may carry leftover data in output channels that have no input, so these are
    // silenced before anything measures or processes them.
    for (int ch = inputs; ch < std::min (outputs, buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());

    meterProcessor.process (buffer, inputLevelDb, inputClipHold);
    // The copy is taken before the input gain and the preamp change the buffer. The mix and both
    // kinds of bypass depend on it being the untouched input.
    copyDryInput (buffer, numCh);

    // One snapshot serves the whole slice, so all stages see the same settings.
    // lastSnapshotChanged is asked afterwards because it speaks of the snapshot just taken.
    const auto& snapshot = parameterReader.snapshot();
    const float tharnAmount = tharn::unitFromPercent (snapshot.tharn);

    // The knobs move far less often than blocks go by: the targets and the voicing engine's settings are
    // worked out again only when a parameter moved, and on the first block after preparing.
    if (parameterReader.lastSnapshotChanged() || !targetsCurrent)
    {
        // The mapping comes first, since the voicing engine is configured with one of its results.
        mappedTargets = mapper.map (snapshot);
        emotionalVoicing.configure (snapshot.mode, tharnAmount, tharn::unitFromPercent (snapshot.confession),
                                    tharn::unitFromPercent (snapshot.burden),
                                    tharn::unitFromPercent (snapshot.spiral),
                                    tharn::unitFromPercent (snapshot.erase),
                                    tharn::unitFromPercent (snapshot.collapse), mappedTargets.voicing);
        targetsCurrent = true;
    }

    inputStage.setGainDecibels (snapshot.inputGain);
    preamp.setTargets (tharnAmount, mappedTargets.weight, snapshot.oversample != tharn::OversampleMode::Off);
    pitchDrift.setTargets (mappedTargets.drift, mappedTargets.flutter, mappedTargets.chaos);
    mixStage.setTargets (snapshot.mix, snapshot.outputGain);

    // A smoother ignores a target equal to its present one, so an unchanged control keeps its ramp.
    const auto values = smootherTargets (snapshot, mappedTargets);
    const auto smoothers = processorSmoothers();
    for (size_t i = 0; i < smoothers.size(); ++i)
        smoothers[i]->setTargetValue (values[i]);

    // These three stages rewrite the host's buffer, and the wet chain reads the result. What
    // runWetChain calls dry is therefore the shaped input, not the copy in dryBuffer.
    inputStage.process (buffer);
    preamp.process (buffer);
    pitchDrift.process (buffer);

    // The wet chain writes the whole block of its channels; the rest read as silence.
    for (int ch = numCh; ch < wetBuffer.getNumChannels(); ++ch)
        wetBuffer.clear (ch, 0, buffer.getNumSamples());
    runWetChain (buffer, numCh, mappedTargets, tharnAmount);

    // With a single output, the second wet channel holds only the silence written above, so there
    // is no pair to blend.
    if (outputs >= 2)
        tharn::dsp::blendWetChannels (wetBuffer, buffer.getNumSamples());

    mixStage.process (buffer, dryBuffer, wetBuffer);
    safetyLimiter.process (buffer);

    // The crossfade follows the limiter, so a full bypass returns the input without mix, output
    // gain or limiting. The history comes last and records the crossfaded signal.
    applyBypassCrossfade (buffer, numCh);
    appendWaveHistory (buffer);
}

void TharnMachineAudioProcessor::copyDryInput (juce::AudioBuffer<float>& buffer, int numChannels)
{
    const int inputs = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // A mono input serves both channels: for channel 1 with one input the source is min(1, 0)
        // = 0. With no inputs the source is -1, and the dry channel is cleared.
        const int source = std::min (ch, inputs - 1);
        if (buffer.hasBeenCleared() || source < 0 || source >= buffer.getNumChannels())
            dryBuffer.clear (ch, 0, numSamples);
        else
            dryBuffer.copyFrom (ch, 0, buffer, source, 0, numSamples);
    }

    // A mono input feeds every wet channel.
    if (inputs == 1)
        for (int ch = 1; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
}

// Fills the wet buffer run by run. Within a run the delay plays back, the sound passes smear,
// filter, chamber, voicing, degradation, collapse and drive, and the feedback matrix then turns
// the finished result into returns that the delay records with the dry input. The loop is thus
// closed once per run, so the order of the stages is part of the sound.
void TharnMachineAudioProcessor::runWetChain (juce::AudioBuffer<float>& buffer, int numChannels,
                                              const tharn::MacroTargets& targets, float tharnAmount)
{
    using namespace tharn::dsp;

    const int numSamples = buffer.getNumSamples();
    const int hostChannels = buffer.getNumChannels();
    const float* const* host = buffer.getArrayOfReadPointers();
    float* const* wet = wetBuffer.getArrayOfWritePointers();
    float peak = 0.0f;
    static constexpr RunValues silence{}; // the dry input when the host sends no channels

    // The engines' controls follow the smoothers; while none of them moves (most of the time) the controls
    // of the previous run still hold, also from one block to the next while the block's drift stays.
    std::array<float, 11> smoothed{};
    auto& controls = wetRunControls;
    bool firstRun = true;

    const auto smoothers = processorSmoothers();
    for (int start = 0; start < numSamples;)
    {
        // While a smoother moves, the controls change every sample; while all of them hold, a run of samples
        // shares them.
        bool moving = false;
        // The eleven smoothers advance together, once per run. That is enough: a run is one sample
        // long while any of them moves, and a resting smoother keeps giving its target. The last
        // step of a ramp still counts as moving, so longer runs start one sample later. The bypass
        // smoother is left out because applyBypassCrossfade steps it.
        for (size_t i = 0; i < smoothed.size(); ++i)
        {
            moving = moving || smoothers[i]->isSmoothing();
            smoothed[i] = smoothers[i]->getNextValue();
        }
        // The names are bound by position and have to follow the order of processorSmoothers.
        const auto [memoryMs, reverseMix, feedbackAmount, shameCutoffHz, smear, scatter, degradationAmount,
                    chaos, weight, chamber, decaySeconds] = smoothed;

        // The delay decides the final length, and the loop advances by what it returns. If a ramp
        // covers the first 100 of 512 samples, 100 runs of one sample come first, and then the
        // remaining 412 are requested.
        const int runLength = reverseDelay.beginRun (memoryMs, reverseMix, moving ? 1 : numSamples - start);
        // Controls kept from an earlier block serve only values with the very same bits; within a block they
        // are worked out again whenever a value compares unequal.
        const bool stale = firstRun ? !controls.holdFor (smoothed, targets.drift) : smoothed != controls.from;
        // The two tests differ at the edges: 0.0 and -0.0 compare equal but have different bits,
        // so controls from an earlier block are not reused across that change. The drift needs
        // checking only on the first run, because it is fixed for the whole call.
        firstRun = false;
        if (stale)
        {
            // The inputs are stored beside the results, so that the next block can tell whether
            // they still apply. Drift belongs to them because the chamber's controls depend on it.
            // A control that depends on a further input needs that input stored and compared as
            // well.
            controls.from = smoothed;
            controls.drift = targets.drift;
            controls.valid = true;
            controls.smear = GranularSmearEngine::controlsFor (smear, scatter, reverseMix);
            controls.bodyGain = ShameFilter::bodyGainFor (weight);
            controls.chamber =
                DarkChamberEngine::controlsFor (shameCutoffHz, decaySeconds, chamber, targets.drift);
            controls.degradation = DegradationEngine::controlsFor (degradationAmount, chaos);
            controls.collapse = CollapseEngine::controlsFor (chaos);
            controls.feedback = FeedbackMatrix::controlsFor (weight, shameCutoffHz, feedbackAmount);
        }

        // The buses are mono or stereo. The chain runs stage by stage over each channel, except that the
        // recursive stages take the channels side by side. It reads the host's channels where they are and
        // works in place in the wet buffer, which keeps its result.
        std::array<const float*, 2> dry{};
        // Both arrays hold two entries, which the supported layouts and the two-channel scratch
        // buffers respect; the assertion checks it in debug builds only. The returns start out
        // unset and are filled by the feedback matrix before the delay records them.
        std::array<float*, 2> x{};
        std::array<RunValues, 2> returns;
        jassert (numChannels <= static_cast<int> (x.size()));
        const auto length = static_cast<size_t> (runLength);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = static_cast<size_t> (ch);
            // A host buffer with fewer channels than the chain lends its first channel to the
            // rest. The silent run is not offset by start, because it is only one run long.
            dry[c] = hostChannels > 0 ? host[ch < hostChannels ? ch : 0] + start : silence.data();
            x[c] = wet[ch] + start;

            // The matrix has not processed this run yet, so the return handed over here is the one
            // left by earlier samples. Playback fills the wet run, and the smear then works on it
            // in place.
            reverseDelay.play (ch, dry[c], feedbackMatrix.getReturn (ch), x[c]);
            granularSmear.process (ch, x[c], runLength, controls.smear);
        }

        shameFilter.process (x.data(), numChannels, runLength, shameCutoffHz, controls.bodyGain);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = static_cast<size_t> (ch);
            RunValues blended, voiced;
            // The chamber works on a copy, because the blend below still needs the filtered signal
            // in x.
            std::copy_n (x[c], length, blended.begin());
            darkChamber.process (ch, blended.data(), runLength, controls.chamber);
            for (size_t i = 0; i < length; ++i)
            {
                blended[i] = DarkChamberEngine::blend (x[c][i], blended[i], chamber);
                voiced[i] =
                    EmotionalVoicingEngine::inputBlend (blended[i], dry[c][i], reverseMix, tharnAmount);
            }

            // The voicing overwrites its own input, while blended keeps the signal from before it.
            // The final blend needs both and puts its result back into the wet buffer.
            emotionalVoicing.process (ch, voiced.data(), runLength);
            for (size_t i = 0; i < length; ++i)
                x[c][i] = EmotionalVoicingEngine::outputBlend (blended[i], voiced[i], reverseMix, tharnAmount,
                                                               targets.voicing);
        }

        degradation.process (x.data(), numChannels, runLength, controls.degradation);
        collapse.process (x.data(), numChannels, runLength, controls.collapse);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto c = static_cast<size_t> (ch);
            // The drive comes before the peak search and the feedback, so the display and the
            // returns both follow the driven signal.
            FeedbackMatrix::wetDrive (x[c], runLength, targets.wetDrive);
            // The running peak is the first argument on purpose of order: a NaN sample compares
            // false, and the peak found so far stays.
            for (size_t i = 0; i < length; ++i)
                peak = std::max (peak, std::abs (x[c][i]));
        }

        const std::array<float*, 2> returnRuns{returns[0].data(), returns[1].data()};
        // Needs the finished wet run of both channels, so it stands after the per-channel loops.
        // The returns it writes are recorded before the delay closes the run.
        feedbackMatrix.process (x.data(), returnRuns.data(), numChannels, runLength, controls.feedback);
        for (int ch = 0; ch < numChannels; ++ch)
            reverseDelay.record (ch, dry[static_cast<size_t> (ch)], returns[static_cast<size_t> (ch)].data());

        reverseDelay.endRun();
        start += runLength;
    }

    // The peak covers this slice alone and is zero for an empty one. Relaxed order is enough,
    // since no other data is published through it.
    wetPeakDisplay.store (peak, std::memory_order_relaxed);
}

// Weights the processed signal with the mix and the dry copy with the rest: at 0.25 the output is
// a quarter processed and three quarters dry. The 0.025 second ramp lasts 1200 samples at 48 kHz.
void TharnMachineAudioProcessor::applyBypassCrossfade (juce::AudioBuffer<float>& buffer, int numChannels)
{
    const int channels = std::min (numChannels, buffer.getNumChannels());
    tharn::dsp::forEachRun (buffer.getNumSamples(),
                            [&] (int start, int n)
                            {
                                // Read once per run and outside the channel loop, so both channels
                                // share the same mix. Reading it per channel would step the
                                // smoother twice for each sample.
                                bypassMixRun.read (bypassMixSmoothed, n);
                                const auto& mix = bypassMixRun.values();
                                for (int ch = 0; ch < channels; ++ch)
                                {
                                    float* const out = buffer.getWritePointer (ch, start);
                                    const float* const dry = dryBuffer.getReadPointer (ch, start);
                                    // Each sample passes through finiteOrZero, also while the mix
                                    // rests at 1. A dry sample that is not finite would otherwise
                                    // get through even then, since infinity times zero is NaN.
                                    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
                                        out[i] = tharn::dsp::finiteOrZero (out[i] * mix[i] +
                                                                           dry[i] * (1.0f - mix[i]));
                                }
                            });
}

void TharnMachineAudioProcessor::appendWaveHistory (const juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    auto index = waveWriteIndex.load (std::memory_order_relaxed);

    tharn::dsp::forEachRun (buffer.getNumSamples(),
                            [&] (int start, int n)
                            {
                                // Starts at zero, so a buffer without channels adds silence and
                                // the history still moves on.
                                tharn::dsp::RunValues average{};
                                for (int ch = 0; ch < channels; ++ch)
                                {
                                    const float* const samples = buffer.getReadPointer (ch, start);
                                    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
                                        average[i] += samples[i];
                                }
                                if (channels > 0)
                                    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
                                        average[i] /= static_cast<float> (channels);

                                // The mask works because the ring size is a power of two: counter
                                // 4095 writes the last slot and 4096 the first again. The wrap of
                                // the 32-bit counter is seamless too, since 2^32 is a multiple of
                                // 4096.
                                for (size_t i = 0; i < static_cast<size_t> (n); ++i)
                                    waveRing[index++ & (waveRingSize - 1)].store (average[i],
                                                                                  std::memory_order_relaxed);
                            });
    // The display reads up to the index it sees, so the index moves once the samples are in.
    waveWriteIndex.store (index, std::memory_order_release);
}

bool TharnMachineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    // Allows mono to mono, mono to stereo and stereo to stereo. Stereo to mono is refused, as is a
    // disabled input or output. runWetChain relies on this limit of two channels.
    return monoOrStereo (input) && monoOrStereo (output) && output.size() >= input.size();
}

// A fixed length, whatever the decay and feedback are set to, that tells the host how long sound
// may go on after the input ends.
double TharnMachineAudioProcessor::getTailLengthSeconds() const
{
    return 20.0;
}
juce::AudioProcessorParameter* TharnMachineAudioProcessor::getBypassParameter() const
{
    return parameters.getParameter (tharn::ParamID::bypass);
}
bool TharnMachineAudioProcessor::acceptsMidi() const
{
    return false;
}
bool TharnMachineAudioProcessor::producesMidi() const
{
    return false;
}
bool TharnMachineAudioProcessor::isMidiEffect() const
{
    return false;
}

bool TharnMachineAudioProcessor::hasEditor() const
{
    return true;
}

// The host takes ownership of the editor.
juce::AudioProcessorEditor* TharnMachineAudioProcessor::createEditor()
{
    return new TharnMachineAudioProcessorEditor (*this);
}

// The host's programs are the factory presets, in their table order.
int TharnMachineAudioProcessor::getNumPrograms()
{
    return static_cast<int> (tharn::getFactoryPresets().size());
}
int TharnMachineAudioProcessor::getCurrentProgram()
{
    return presetManager.currentFactoryIndex;
}
void TharnMachineAudioProcessor::setCurrentProgram (int index)
{
    presetManager.loadFactoryPreset (index);
}
const juce::String TharnMachineAudioProcessor::getProgramName (int index)
{
    const auto& presets = tharn::getFactoryPresets();
    // The range is checked while the index is still signed; cast first, -1 would become a huge
    // position.
    if (index < 0 || index >= static_cast<int> (presets.size()))
        return {};
    return presets[static_cast<size_t> (index)].name;
}
// Names come from the factory table, so a host's request to rename a program is ignored.
void TharnMachineAudioProcessor::changeProgramName (int, const juce::String&) {}

namespace
{
// These names are part of the saved format, so a changed one would no longer match projects
// already stored. The parameter tree's name also has to equal the one given to the parameters in
// the constructor, because copyState yields a tree of that type. restoreType is the exception: it
// labels a temporary copy and is not saved.
const juce::Identifier stateType{"TharnMachineState"};
const juce::Identifier parameterTreeType{"PARAMETERS"};
const juce::Identifier slotAType{"ABSlotA"};
const juce::Identifier slotBType{"ABSlotB"};
const juce::Identifier restoreType{"ABRestore"};
const juce::Identifier versionProperty{"version"};
const juce::Identifier activeSlotProperty{"activeABSlot"};
} // namespace

juce::ValueTree TharnMachineAudioProcessor::makeSlot (const juce::Identifier& type)
{
    auto slot = tharn::makeABSlot (parameters, type);
    presetManager.describeCurrentPresetIn (slot);
    return slot;
}

void TharnMachineAudioProcessor::saveCurrentToActiveABSlot()
{
    if (activeABSlot == ABSlot::A)
        abSlotA = makeSlot (slotAType);
    else
        abSlotB = makeSlot (slotBType);
}

void TharnMachineAudioProcessor::switchABSlot()
{
    // The slot being left is saved before the switch; afterwards the same call would write the
    // present values into the other slot.
    saveCurrentToActiveABSlot();
    activeABSlot = activeABSlot == ABSlot::A ? ABSlot::B : ABSlot::A;

    // A slot that was never filled changes nothing: neither the parameters nor the preset they belong to.
    const auto& slot = activeABSlot == ABSlot::A ? abSlotA : abSlotB;
    if (!slot.isValid())
        return;

    for (const auto& entry : tharn::copyABSlotAs (slot, restoreType))
        tharn::setParameterPlainValue (parameters, entry[tharn::ParameterEntry::id].toString(),
                                       static_cast<float> (entry[tharn::ParameterEntry::value]));
    // Comes after the values, because a slot that names no preset is matched against the factory
    // presets by the values now set.
    presetManager.takeCurrentPresetFrom (slot);
}

void TharnMachineAudioProcessor::copyABSlotAToB()
{
    // Only while A is active do the parameters hold A's values; with B active the stored A is
    // already the latest.
    if (activeABSlot == ABSlot::A)
        abSlotA = makeSlot (slotAType);
    abSlotB = tharn::copyABSlotAs (abSlotA, slotBType);
    // B's values are A's, and so is the preset they belong to.
    abSlotB.copyPropertiesFrom (abSlotA, nullptr);
}

void TharnMachineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Refreshing the active slot first makes it agree with the parameters saved beside it, which
    // setStateInformation counts on when it takes the preset from that slot.
    saveCurrentToActiveABSlot();

    juce::ValueTree state (stateType);
    state.setProperty (versionProperty, THARN_VERSION_STRING, nullptr);
    state.setProperty (activeSlotProperty, activeABSlot == ABSlot::B ? "B" : "A", nullptr);
    state.appendChild (parameters.copyState(), nullptr);
    // Copies are appended because a tree can have only one parent, and the live slots have to stay
    // independent of the saved state.
    state.appendChild (abSlotA.createCopy(), nullptr);
    state.appendChild (abSlotB.createCopy(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

// All checks come before the first change, so a state that is refused leaves parameters, slots and
// preset as they were.
void TharnMachineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The text of a blob sits after the four-byte magic and the four-byte length; malformed text is ignored
    // like any other unreadable state.
    if (sizeInBytes > 8)
    {
        const auto storedLength =
            static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
        // The stored length is not taken at its word: in a blob of 108 bytes that claims 500, only
        // 100 are examined. A length of zero or less skips the text checks and is left to
        // getXmlFromBinary, which also tests the magic.
        const auto textLength = std::min (sizeInBytes - 8, storedLength);
        const auto* text = static_cast<const char*> (juce::addBytesToPointer (data, 8));
        // The encoding is tested first, so a string is made only from bytes that are well-formed
        // UTF-8.
        if (textLength > 0 &&
            (!tharn::isWellFormedUtf8 (text, static_cast<size_t> (textLength)) ||
             !tharn::hasNoInnerProcessingInstruction (juce::String::fromUTF8 (text, textLength))))
            return;
    }

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const auto state = juce::ValueTree::fromXml (*xml);
    if (!tharn::hasUniquePropertyNames (state))
        return;

    // Older hosts' projects may hold only the parameter tree; the A/B slots then stay as they are, and the
    // values are named after the factory preset they match, if any.
    if (state.hasType (parameterTreeType))
    {
        parameters.replaceState (state);
        presetManager.takeCurrentPresetFrom ({});
        return;
    }

    if (!state.hasType (stateType))
        return;

    // Each part is optional, and one that is absent leaves its present counterpart alone.
    const auto savedParameters = state.getChildWithName (parameterTreeType);
    const auto savedSlotA = state.getChildWithName (slotAType);
    const auto savedSlotB = state.getChildWithName (slotBType);
    if (savedParameters.isValid())
        parameters.replaceState (savedParameters);
    if (savedSlotA.isValid())
        abSlotA = savedSlotA.createCopy();
    if (savedSlotB.isValid())
        abSlotB = savedSlotB.createCopy();
    // Anything but "B", including a missing property, selects slot A.
    activeABSlot = state[activeSlotProperty].toString() == "B" ? ABSlot::B : ABSlot::A;

    // The active slot was saved together with the parameters, so it names the preset they belong to. A
    // state without that slot, or from before slots carried the name, is matched against the factory
    // presets instead.
    if (savedParameters.isValid())
        presetManager.takeCurrentPresetFrom (activeABSlot == ABSlot::A ? savedSlotA : savedSlotB);
}

// The plug-in wrapper calls this for each new instance and owns the processor it returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TharnMachineAudioProcessor();
}
