#pragma once

#include <cstdint>
#include <vector>

namespace tharn::dsp
{
/** The granular smear's per-sample controls, computed once per sample and shared by every channel. */
struct GranularSmearControls
{
    float grainMs;       // base tap distance
    float scatter;       // random jitter of the tap distances, 0..1
    float flipThreshold; // a draw below it mirrors the outer taps to the far end of the buffer
    float wet;           // share of the three-tap average in the output
};

/** Blurs the reverse delay's output in time: records it into a 1.1 s buffer per channel and on every sample
    averages three taps at freshly jittered distances behind the write position. With a probability set by the
    reverse amount the first and third taps are mirrored to the far end of the buffer, pulling in older
    material. There is no grain envelope; the jitter itself is the smear. */
class GranularSmearEngine
{
public:
    void prepare (double newSampleRate, int numChannels);

    /** The controls for the processor's smoothed smear, scatter and reverse amounts. */
    static GranularSmearControls controlsFor (float smoothedSmear, float smoothedScatter,
                                              float smoothedReverseMix) noexcept;

    /** A run of one channel's samples in place, at steady controls. Channels that were not prepared pass
        through untouched. */
    void process (int channel, float* samples, int numSamples,
                  const GranularSmearControls& controls) noexcept;

    float processSample (int channel, float input, const GranularSmearControls& controls) noexcept
    {
        process (channel, &input, 1, controls);
        return input;
    }

    int getBufferLength() const noexcept { return bufferLength; }
    std::uint32_t getGeneratorState (int channel) const noexcept;

private:
    double sampleRate = 44100.0;
    int bufferLength = 1;
    std::vector<std::vector<float>> buffers;
    std::vector<int> writeIndex;
    std::vector<std::uint32_t> rngState;
};
} // namespace tharn::dsp
