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
}

void ReverseDelayEngine::beginSample (float memoryMs, float reverseMix) noexcept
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

    // The heads' phases and windows are the same for every channel.
    headPhase2 = phase + 0.5f * chunkLength;
    if (headPhase2 >= chunkLength)
        headPhase2 -= chunkLength;

    const float windowSpan = std::max (chunkLength, 1.0f);
    window1 = fast::sin (pi * phase / windowSpan);
    window2 = fast::sin (pi * headPhase2 / windowSpan);
    windowSum = window1 + window2 + 0.0001f;
}

float ReverseDelayEngine::processSample (int channel, float dry, float feedback) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= buffers.size())
        return 0.0f;

    auto& buffer = buffers[c];
    int& write = writeIndex[c];

    buffer[static_cast<size_t> (write)] = softLimit (finiteOrZero (dry) + finiteOrZero (feedback), 0.98f);

    // Both the write index and the phase advance by one per sample, so each head stays on one cell
    // for its whole chunk and jumps forward by a chunk when its phase wraps.
    const float base = static_cast<float> (write) - delaySamples;
    const int length = static_cast<int> (buffer.size());
    float head1 = 0.0f;
    float head2 = 0.0f;
    if (length >= 2)
    {
        head1 = readFractional (buffer.data(), length, (chunkLength - phase) + base);
        head2 = readFractional (buffer.data(), length, (chunkLength - headPhase2) + base);
    }

    write = nextIndex (write, bufferLength);

    return finiteOrZero ((head1 * window1 + head2 * window2) / windowSum * amount);
}

void ReverseDelayEngine::endSample() noexcept
{
    phase += 1.0f;
    if (phase >= chunkLength)
        phase -= chunkLength;
}
} // namespace tharn::dsp
