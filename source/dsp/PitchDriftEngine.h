#pragma once

#include "DspPrimitives.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace tharn::dsp
{
/** Slow, unsteady pitch wobble: every channel runs through a short delay line (about 8 ms) swept by a slow
    sine, a faster sine and a per-channel random wander. The output replaces the input completely. Channels
    after the first run their oscillators shifted and slightly faster, so a stereo image drifts apart. */
class PitchDriftEngine
{
public:
    void prepare (double newSampleRate, int numChannels);
    void setTargets (float drift, float flutter, float chaos) noexcept;
    void process (juce::AudioBuffer<float>& buffer) noexcept;

private:
    /** The controls every channel shares, one value per sample of a run. */
    struct RunControls
    {
        RunValues slowIncrement; // radians per sample
        RunValues fastRateHz;    // before each channel's own offset
        RunValues fastDepthMs;
        RunValues slowDepthMs;
        RunValues chaos;
    };

    /** One channel's values over a run, from its own increments and steps to its recursions' states. */
    struct ChannelRun
    {
        RunValues fastIncrement;
        RunValues wanderStep;
        RunValues wander;
        RunValues slowAngle;
        RunValues fastAngle;
        /** The controls' version and the run length the increments were last worked out for. */
        std::uint64_t incrementsFrom = 0;
        size_t incrementsLength = 0;
    };

    void nextControls (RunControls& controls, int numSamples) noexcept;
    void beginRun (int channel, int numSamples, const RunControls& controls) noexcept;
    template <size_t channels>
    void advanceRecursions (int firstChannel, int numSamples, const RunControls& controls) noexcept;
    void finishRun (int channel, float* samples, int numSamples, const RunControls& controls) noexcept;

    double sampleRate = 44100.0;
    int bufferLength = 1;
    std::vector<std::vector<float>> buffers;
    std::vector<int> writeIndex;
    std::vector<float> slowPhase; // radians
    std::vector<float> fastPhase; // radians
    std::vector<float> wander;    // smoothed random walk in [−1, 1]
    std::vector<std::uint32_t> rngState;
    std::vector<ChannelRun> runs;
    RunControls runControls;
    std::uint64_t controlsVersion = 1; // counts every time the run controls are worked out
    KeptSmootherRun driftRun, flutterRun, chaosRun;
    juce::SmoothedValue<float> driftAmount;
    juce::SmoothedValue<float> flutterAmount;
    juce::SmoothedValue<float> chaosAmount;
};
} // namespace tharn::dsp
