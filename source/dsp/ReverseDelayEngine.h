#pragma once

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

    /** Once per sample, before the channels: delay from the smoothed memory time, output gain from the
        smoothed reverse amount. */
    void beginSample (float memoryMs, float reverseMix) noexcept;

    /** One sample of one channel. Channels that were not prepared return 0. */
    float processSample (int channel, float dry, float feedback) noexcept;

    /** Once per sample, after the channels: advances the chunk phase shared by all channels. */
    void endSample() noexcept;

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
    // Set by beginSample for every channel of the sample: the second head's phase and both heads' windows.
    float headPhase2 = 0.0f;
    float window1 = 0.0f;
    float window2 = 0.0f;
    float windowSum = 0.0001f;
    std::vector<std::vector<float>> buffers;
    std::vector<int> writeIndex;
};
} // namespace tharn::dsp
