#pragma once

#include "DspPrimitives.h"
#include "Parameters.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tharn::dsp
{
/** A small choir of pitch-shifted, delayed copies of the signal. Each channel is recorded into a 4.5 s buffer
    and read by four voices, each a two-head delay-line pitch shifter; the mode chooses their intervals,
   delays, windows and levels and the knobs tilt them. Around the voices sit a low body band, an air band, a
   fast tremolo and a slow random offset, and the sum is soft-limited. */
class EmotionalVoicingEngine
{
public:
    struct ChannelState
    {
        int writeIndex = 0;
        std::array<float, 4> phase{}; // window phase of each voice, in [0, 1)
        float bodyState = 0.0f;
        float airState = 0.0f; // the air band is the input minus this low-pass
        float wander = 0.0f;
        float lfoPhase = 0.0f;     // radians
        float lfoIncrement = 0.0f; // radians per sample, from the configuration and the channel
        std::uint32_t rngState = 0;
    };

    struct Voice
    {
        float semitones = 0.0f;
        float gain = 0.0f;
        float delayMs = 0.0f;
        float windowMs = 0.0f;
    };

    static constexpr size_t voiceCount = 4;
    using VoiceLanes = std::array<float, voiceCount>;

    /** What the voices' read heads use every sample, derived from the Voices and the sample rate; one lane
        per voice. */
    struct VoiceHeads
    {
        VoiceLanes glide{};         // pitch ratio − 1
        VoiceLanes delaySamples{};  // distance of the heads' centre behind the write position
        VoiceLanes windowSamples{}; // window length
        VoiceLanes phaseStep{};     // window phase advance per sample
        VoiceLanes wrapFrom{};      // the lowest phase that a step takes to 1 or beyond
        VoiceLanes gain{};
    };

    /** Everything `configure` derives from the mode and the knobs; rebuilt every block. Until the first
        `configure` all of it is 0 and the engine is silent. */
    struct Configuration
    {
        std::array<Voice, 4> voices{};
        float modeIndex = 0.0f; // offsets the tremolo rate by 0.53 Hz per mode
        float inputDrive = 0.0f;
        float bodyHz = 0.0f;
        float airHz = 0.0f;
        float dryWeight = 0.0f;
        float voiceMix = 0.0f;
        float bodyWeight = 0.0f;
        float airWeight = 0.0f;
        float tremoloWeight = 0.0f;
        float wanderWeight = 0.0f;
        float lfoRate = 0.0f;
    };

    /** Clears the recordings, write positions, voice phases and generators; the band filters, the wander and
        the tremolo phase of channels that already existed ring on. */
    void prepare (double newSampleRate, int numChannels);

    /** Once per block. The knob values are the block's tharn, confession, burden, spiral, erase and collapse
        amounts in [0, 1] (beyond it, the nearer end; NaN, 0); an unknown mode gives four silent voices. */
    void configure (TharnMode mode, float tharnAmount, float confession, float burden, float spiral,
                    float erase, float collapse, float voicing) noexcept;

    /** A run of one channel's samples in place. Channels that were not prepared pass through untouched. */
    void process (int channel, float* samples, int numSamples) noexcept;

    float processSample (int channel, float input) noexcept
    {
        process (channel, &input, 1);
        return input;
    }

    const Configuration& getConfiguration() const noexcept { return configuration; }

    /** The state of a prepared channel. */
    const ChannelState& getChannelState (int channel) const noexcept
    {
        return states[static_cast<size_t> (channel)];
    }

    /** What the engine is fed: the chamber blend and the channel's dry chain input. */
    static float inputBlend (float chamberBlend, float dry, float smoothedReverseMix,
                             float tharnAmount) noexcept
    {
        return chamberBlend * (0.42f + 0.18f * smoothedReverseMix) + dry * (0.34f + 0.26f * tharnAmount);
    }

    /** What the chain carries on with: the chamber blend and the voiced signal. */
    static float outputBlend (float chamberBlend, float voiced, float smoothedReverseMix, float tharnAmount,
                              float voicing) noexcept
    {
        return chamberBlend * (0.5f + 0.42f * smoothedReverseMix) +
               voiced * (0.66f + 0.48f * tharnAmount + 0.3f * voicing);
    }

private:
    /** Recomputes everything derived from the configuration and the sample rate. */
    void deriveSampleValues() noexcept;

    using Run = std::array<float, blockRunLength>;
    using IndexRun = std::array<int, blockRunLength>;

    /** One head of one voice over a run: the two recorded samples around its position (read as one pair)
        and the fraction between them. */
    struct HeadRun
    {
        IndexRun index{};
        Run fraction{};
        std::array<std::array<float, 2>, blockRunLength> cells{};
    };

    /** One voice over a run: the window phase, and each head's read and window. */
    struct VoiceRun
    {
        Run phase{};
        HeadRun head1;
        HeadRun head2;
        Run window1{};
        Run window2{};
    };

    /** The working space of a run, one entry per sample: the stages of `processRun` hand their results on
        through it. Voice by voice, so that the stages over a voice's samples run as vector lanes. */
    struct RunScratch
    {
        Run recorded{};
        Run write{};
        std::array<VoiceRun, voiceCount> voices;
        // Each holds its recursion's input term first, then the recursion's state after each sample.
        Run body{};
        Run air{}; // the air band's low-pass
        Run wander{};
        Run lfoPhase{};
    };

    /** Up to blockRunLength samples of a channel whose state and recording are `s` and `buffer`, in place:
        they come in driven and soft-limited and leave voiced, before the output's soft limit. */
    void processRun (ChannelState& s, float* buffer, float* samples, size_t numSamples) noexcept;

    double sampleRate = 44100.0;
    int bufferLength = 1;
    VoiceHeads heads;
    float bodyCoefficient = 0.0f;
    float airCoefficient = 0.0f;
    std::vector<std::vector<float>> buffers;
    std::vector<ChannelState> states;
    Configuration configuration;
    RunScratch scratch;
};
} // namespace tharn::dsp
