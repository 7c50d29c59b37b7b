#include "ReverseDelayEngine.h"

#include "DspPrimitives.h"

#include <algorithm>

namespace tharn::dsp
{
void ReverseDelayEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    bufferLength = static_cast<int> (std::ceil (4.25 * sampleRate)) + 8;
    const auto size = static_cast<size_t> (std::max (0, numChannels));
    buffers.assign (size, std::vector<float> (static_cast<size_t> (bufferLength), 0.0f));
    writeIndex.assign (size, 0);
    reset();
}

void ReverseDelayEngine::reset() noexcept
{
    for (auto& buffer : buffers)
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    std::fill (writeIndex.begin(), writeIndex.end(), 0);
    phase = 0.0f;
    phaseAfterRun = 0.0f;
}

int ReverseDelayEngine::beginRun (float memoryMs, float reverseMix, int maxLength) noexcept
{
    const float requested = memoryMs * static_cast<float> (sampleRate) * 0.001f;
    delaySamples = requested < 1.0f ? 1.0f : std::min (requested, static_cast<float> (bufferLength - 4));

    // The chunk limits are rounded from double so they are exact whole-sample counts at common rates.
    const auto shortestChunk = static_cast<float> (sampleRate * 0.1);
    const auto longestChunk = static_cast<float> (sampleRate * 2.0);
    chunkLength = 0.75f * delaySamples;
    if (chunkLength < shortestChunk)
        chunkLength = shortestChunk;
    else if (chunkLength > longestChunk)
        chunkLength = longestChunk;

    amount = reverseMix < 0.0f ? 0.0f : std::min (reverseMix, 1.0f);

    // A shorter delay shrinks the chunk under the running phase.
    if (phase >= chunkLength)
        phase = std::fmod (phase, chunkLength);

    // The heads' phases and windows are the same for every channel. A head reads the cell at its offset
    // from the delayed write position and the next one; within a few cells of the write position it may
    // read what this run records after its first sample, so the run stops before that sample. The margin
    // of a few cells covers the rounding of the read position.
    const int longest = std::clamp (maxLength, 1, maxRunLength);
    float p = phase;
    int length = 0;
    for (; length < longest; ++length)
    {
        float p2 = p + 0.5f * chunkLength;
        if (p2 >= chunkLength)
            p2 -= chunkLength;

        const auto recordedInRun = static_cast<float> (length);
        const auto readsInRun = [&] (float headPhase)
        {
            const float ahead = (chunkLength - headPhase) - delaySamples;
            return ahead > -(recordedInRun + 3.0f) && ahead < 3.0f;
        };
        if (length > 0 && (readsInRun (p) || readsInRun (p2)))
            break;

        headPhase1[static_cast<size_t> (length)] = p;
        headPhase2[static_cast<size_t> (length)] = p2;
        p += 1.0f;
        if (p >= chunkLength)
            p -= chunkLength;
    }

    // No sample depends on another here, so these run as vector lanes.
    const float windowSpan = std::max (chunkLength, 1.0f);
    withWidestVectors (
        [&]
        {
            for (size_t i = 0; i < static_cast<size_t> (length); ++i)
            {
                headOffset1[i] = chunkLength - headPhase1[i];
                headOffset2[i] = chunkLength - headPhase2[i];
                window1[i] = fast::sin (pi * headPhase1[i] / windowSpan);
                window2[i] = fast::sin (pi * headPhase2[i] / windowSpan);
                windowSum[i] = window1[i] + window2[i] + 0.0001f;
            }
        });
    runLength = length;
    phaseAfterRun = p;
    return length;
}

void ReverseDelayEngine::play (int channel, const float* dry, float feedback, float* out) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= buffers.size())
    {
        std::fill (out, out + runLength, 0.0f);
        return;
    }

    float* const buffer = buffers[c].data();
    const int length = static_cast<int> (buffers[c].size());
    int write = writeIndex[c];
    buffer[write] = softLimit (finiteOrZero (dry[0]) + finiteOrZero (feedback), 0.98f);

    // Both the write index and the phase advance by one per sample, so each head stays on one cell
    // for its whole chunk and jumps forward by a chunk when its phase wraps.
    for (size_t i = 0; i < static_cast<size_t> (runLength); ++i)
    {
        const float base = static_cast<float> (write) - delaySamples;
        float head1 = 0.0f;
        float head2 = 0.0f;
        if (length >= 2)
        {
            head1 = readFractional (buffer, length, headOffset1[i] + base);
            head2 = readFractional (buffer, length, headOffset2[i] + base);
        }
        out[i] = finiteOrZero ((head1 * window1[i] + head2 * window2[i]) / windowSum[i] * amount);
        write = nextIndex (write, bufferLength);
    }
}

void ReverseDelayEngine::record (int channel, const float* dry, const float* feedbackAfter) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= buffers.size())
        return;

    std::array<float, maxRunLength> recorded;
    for (int i = 1; i < runLength; ++i)
        recorded[static_cast<size_t> (i)] =
            softLimit (finiteOrZero (dry[i]) + finiteOrZero (feedbackAfter[i - 1]), 0.98f);

    float* const buffer = buffers[c].data();
    int write = writeIndex[c];
    for (int i = 1; i < runLength; ++i)
    {
        write = nextIndex (write, bufferLength);
        buffer[write] = recorded[static_cast<size_t> (i)];
    }
    writeIndex[c] = nextIndex (write, bufferLength);
}
} // namespace tharn::dsp
