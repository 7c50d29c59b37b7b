#pragma once

#include "DspPrimitives.h"

#include <array>
#include <vector>

namespace tharn::dsp
{
/** Records each channel, softly limited, into a 4.25 s circular buffer and plays it back through two
    half-sine windowed read heads half a chunk apart. Each head holds one recorded cell for a whole chunk and
    then jumps a chunk forward, so the cross-fade between them smears memories in slow steps. This is where
    the feedback loop's return enters the wet chain. */
class ReverseDelayEngine
{
public:
    void prepare (double newSampleRate, int numChannels);

    /** Clears the recordings and the chunk phase without reallocating. */
    void reset() noexcept;

    /** The most samples one run may hold. */
    static constexpr int maxRunLength = blockRunLength;

    /** Starts a run of up to maxLength (at most maxRunLength) samples at steady controls: the delay from the
        memory time, the output gain from the reverse amount. Returns the run's length, at least 1: the run
        ends before a sample whose heads would read a cell the run itself records after its first sample, so
        the chain can feed the run's returns back afterwards and still play exactly what single samples
        play. A memory time that is not a number gives the shortest delay. */
    int beginRun (float memoryMs, float reverseMix, int maxLength) noexcept;

    /** Records the run's first input, `dry[0]` plus `feedback`, and plays the whole run of one channel into
        `out`. Channels that were not prepared play 0. */
    void play (int channel, const float* dry, float feedback, float* out) noexcept;

    /** Records the rest of the run of one channel: each `dry[i]` plus the return that followed sample i − 1,
        `feedbackAfter[i − 1]`. */
    void record (int channel, const float* dry, const float* feedbackAfter) noexcept;

    /** After every channel: advances the chunk phase, shared by all channels, past the run. */
    void endRun() noexcept { phase = phaseAfterRun; }

    /** The same, one sample at a time. */
    void beginSample (float memoryMs, float reverseMix) noexcept { beginRun (memoryMs, reverseMix, 1); }

    float processSample (int channel, float dry, float feedback) noexcept
    {
        float out = 0.0f;
        play (channel, &dry, feedback, &out);
        record (channel, &dry, nullptr);
        return out;
    }

    void endSample() noexcept { endRun(); }

    float getDelaySamples() const noexcept { return delaySamples; }
    float getChunkLength() const noexcept { return chunkLength; }
    int getBufferLength() const noexcept { return bufferLength; }

private:
    using RunCells = std::array<int, maxRunLength>;

    /** One read head over a run. beginRun sets its phase, its distance ahead of the delayed write position
        and its window for every channel; play sets where it reads for the channels at locatedWrite. */
    struct Head
    {
        RunValues phase{};
        RunValues offset{};
        RunValues window{};
        RunCells cell{};
        RunCells nextCell{};
        RunValues fraction{};
    };

    /** Finds the cells both heads read, and how far between them, for a channel whose run starts writing at
        `write`. */
    void locateHeads (int write) noexcept;

    double sampleRate = 44100.0;
    int bufferLength = 1;
    float phase = 0.0f;
    float delaySamples = 1.0f;
    float chunkLength = 4410.0f;
    float amount = 1.0f;
    float phaseAfterRun = 0.0f;
    int runLength = 1;
    std::array<Head, 2> heads;
    RunValues windowSum{};
    // Every channel plays and records each run, so all of them usually start the run at the same write
    // index and read the same cells; the cells are then found once per run rather than once per channel.
    int locatedWrite = -1;
    std::vector<std::vector<float>> buffers;
    std::vector<int> writeIndex;
};
} // namespace tharn::dsp
