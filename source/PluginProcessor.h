#pragma once

#include "Parameters.h"
#include "TharnMacroMapper.h"
#include "dsp/CollapseEngine.h"
#include "dsp/DarkChamberEngine.h"
#include "dsp/DegradationEngine.h"
#include "dsp/EmotionalVoicingEngine.h"
#include "dsp/FeedbackMatrix.h"
#include "dsp/GranularSmearEngine.h"
#include "dsp/InputStage.h"
#include "dsp/MeterProcessor.h"
#include "dsp/MixStage.h"
#include "dsp/PitchDriftEngine.h"
#include "dsp/PreampStage.h"
#include "dsp/ReverseDelayEngine.h"
#include "dsp/SafetyLimiter.h"
#include "dsp/ShameFilter.h"
#include "presets/PresetManager.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

/** The plug-in's audio processor: parameters, engines, scratch buffers, processor smoothers and the feeds
    that the editor polls. A dry copy of each block is mixed back with the wet chain's result. */
class TharnMachineAudioProcessor : public juce::AudioProcessor,
                                   private juce::AudioProcessorValueTreeState::Listener
{
public:
    TharnMachineAudioProcessor();
    ~TharnMachineAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** The "bypass" parameter, so that a host's own bypass switch is the plug-in's 25 ms crossfade. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    static constexpr int waveRingSize = 4096;

    juce::AudioProcessorValueTreeState parameters;
    tharn::PresetManager presetManager;

    /** Which A/B slot is being edited. Message thread only, like the slots themselves. */
    enum class ABSlot
    {
        A,
        B
    };

    juce::ValueTree abSlotA{"ABSlotA"}, abSlotB{"ABSlotB"};
    ABSlot activeABSlot = ABSlot::A;

    /** The active slot captures the present A/B parameter values. */
    void saveCurrentToActiveABSlot();
    /** The "A / B" button: the slot being left keeps the present values; the other slot's are applied. */
    void switchABSlot();
    /** Slot B becomes a copy of slot A (refreshed first when A is active); the parameters do not change. */
    void copyABSlotAToB();

    std::array<std::atomic<float>, 2> inputLevelDb;
    std::array<std::atomic<float>, 2> outputLevelDb;
    std::array<std::atomic<int>, 2> inputClipHold;
    std::array<std::atomic<int>, 2> outputClipHold;

    std::atomic<float> wetPeakDisplay{0.0f};
    /** The master macro, collapse and erase amounts (0..1) for the displays. They follow the parameters as
        they change, so the displays show the controls also while no audio flows. */
    std::atomic<float> tharnDisplay{0.0f};
    std::atomic<float> collapseDisplay{0.0f};
    std::atomic<float> eraseDisplay{0.0f};

    /** Mono history of the processed output for the wave display; the slot written is the counter's low
        twelve bits, and the counter wraps modulo 2^32. */
    std::array<std::atomic<float>, waveRingSize> waveRing;
    std::atomic<std::uint32_t> waveWriteIndex{0};

private:
    /** Publishes a display amount; called on whichever thread changed the parameter. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    /** A slot tree of the present A/B values that also names the preset they belong to. */
    juce::ValueTree makeSlot (const juce::Identifier& type);
    /** One host block, or one slice of an over-long host block, up to but not including the output meter. */
    void processSlice (juce::AudioBuffer<float>& buffer);
    void restoreDrySignal (juce::AudioBuffer<float>& buffer);
    int sliceCapacity() const noexcept;
    void snapSmoothersToParameters();
    /** The twelve processor smoothers in table order: the first eleven step together at the top of every
        sample of the wet chain, the bypass crossfade steps on its own. */
    std::array<juce::SmoothedValue<float>*, 12> processorSmoothers() noexcept;
    void copyDryInput (juce::AudioBuffer<float>& buffer, int numChannels);
    void runWetChain (juce::AudioBuffer<float>& buffer, int numChannels, const tharn::MacroTargets& targets,
                      float tharnAmount);
    void applyBypassCrossfade (juce::AudioBuffer<float>& buffer, int numChannels);
    void appendWaveHistory (const juce::AudioBuffer<float>& buffer);

    tharn::dsp::InputStage inputStage;
    tharn::dsp::PreampStage preamp;
    tharn::dsp::PitchDriftEngine pitchDrift;
    tharn::dsp::ReverseDelayEngine reverseDelay;
    tharn::dsp::GranularSmearEngine granularSmear;
    tharn::dsp::ShameFilter shameFilter;
    tharn::dsp::DarkChamberEngine darkChamber;
    tharn::dsp::FeedbackMatrix feedbackMatrix;
    tharn::dsp::DegradationEngine degradation;
    tharn::dsp::CollapseEngine collapse;
    tharn::dsp::EmotionalVoicingEngine emotionalVoicing;
    tharn::dsp::MixStage mixStage;
    tharn::dsp::SafetyLimiter safetyLimiter;
    tharn::dsp::MeterProcessor meterProcessor;

    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> wetBuffer;

    juce::SmoothedValue<float> memorySmoothed;
    juce::SmoothedValue<float> reverseMixSmoothed;
    juce::SmoothedValue<float> feedbackSmoothed;
    juce::SmoothedValue<float> shameCutoffSmoothed;
    juce::SmoothedValue<float> smearSmoothed;
    juce::SmoothedValue<float> scatterSmoothed;
    juce::SmoothedValue<float> degradationSmoothed;
    juce::SmoothedValue<float> chaosSmoothed;
    juce::SmoothedValue<float> weightSmoothed;
    juce::SmoothedValue<float> chamberSmoothed;
    juce::SmoothedValue<float> decaySmoothed;
    juce::SmoothedValue<float> bypassMixSmoothed;
    tharn::dsp::KeptSmootherRun bypassMixRun; // kept from run to run while the crossfade holds

    /** The engines' controls for the wet chain's runs, and the smoothed values and block drift they were
        worked out from. Kept across blocks: while the smoothers hold, every block would work out the same. */
    struct WetRunControls
    {
        /** Whether these were worked out from values with exactly these bits. */
        bool holdFor (const std::array<float, 11>& values, float blockDrift) const noexcept
        {
            return valid && std::memcmp (values.data(), from.data(), sizeof (from)) == 0 &&
                   std::memcmp (&blockDrift, &drift, sizeof (drift)) == 0;
        }

        bool valid = false;
        std::array<float, 11> from{};
        float drift = 0.0f;
        tharn::dsp::GranularSmearControls smear{};
        float bodyGain = 0.0f;
        tharn::dsp::DarkChamberControls chamber{};
        tharn::dsp::DegradationControls degradation;
        tharn::dsp::CollapseEngine::CollapseControls collapse{};
        tharn::dsp::FeedbackMatrix::FeedbackControls feedback{};
    };
    WetRunControls wetRunControls;

    tharn::ParameterReader parameterReader{parameters};
    tharn::TharnMacroMapper mapper;
    /** The targets mapped from the latest snapshot, and whether they (and the voicing engine's settings)
        follow it: the first block after preparing works them out again. */
    tharn::MacroTargets mappedTargets;
    bool targetsCurrent = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TharnMachineAudioProcessor)
};
