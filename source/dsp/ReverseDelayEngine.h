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
        play. */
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
    double sampleRate = 44100.0;
    int bufferLength = 1;
    float phase = 0.0f;
    float delaySamples = 1.0f;
    float chunkLength = 4410.0f;
    float amount = 1.0f;
    float phaseAfterRun = 0.0f;
    // Set by beginRun for every channel of the run: per sample, both heads' phases, their distance ahead of
    // the delayed write position, and their windows.
    int runLength = 1;
    std::array<float, maxRunLength> headPhase1{};
    std::array<float, maxRunLength> headPhase2{};
    std::array<float, maxRunLength> headOffset1{};
    std::array<float, maxRunLength> headOffset2{};
    std::array<float, maxRunLength> window1{};
    std::array<float, maxRunLength> window2{};
    std::array<float, maxRunLength> windowSum{};
    std::vector<std::vector<float>> buffers;
    std::vector<int> writeIndex;
};
} // namespace tharn::dsp
