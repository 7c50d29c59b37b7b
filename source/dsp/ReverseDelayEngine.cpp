#include "ReverseDelayEngine.h"

#include "DspPrimitives.h"

#include <algorithm>

namespace tharn::dsp
{
namespace
{
constexpr double bufferSeconds = 4.25;
constexpr double longestChunkSeconds = 2.0;

// A head reads at its offset ahead of the delayed write position: the offset, the chunk less the head's
// phase, lies within (0, chunk] and the delayed write position, the write index less a delay of 1 to buffer −
// 4 cells, within (−buffer, buffer). With the chunk shorter than the buffer every read position lies in
// [−buffer, 2 × buffer), where one conditional step wraps it.
static_assert (longestChunkSeconds < bufferSeconds);
} // namespace

void ReverseDelayEngine::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    // Never shorter than a run, so a run's write indices wrap at most once.
    bufferLength = std::max (static_cast<int> (std::ceil (bufferSeconds * sampleRate)) + 8, maxRunLength);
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
    locatedWrite = -1;
}

int ReverseDelayEngine::beginRun (float memoryMs, float reverseMix, int maxLength) noexcept
{
    // Written so that NaN takes the shortest delay: every read position then stays finite.
    const float requested = memoryMs * static_cast<float> (sampleRate) * 0.001f;
    delaySamples = requested >= 1.0f ? std::min (requested, static_cast<float> (bufferLength - 4)) : 1.0f;

    // The chunk limits are rounded from double so they are exact whole-sample counts at common rates.
    const auto shortestChunk = static_cast<float> (sampleRate * 0.1);
    const auto longestChunk = static_cast<float> (sampleRate * longestChunkSeconds);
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
    auto& [first, second] = heads;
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

        first.phase[static_cast<size_t> (length)] = p;
        second.phase[static_cast<size_t> (length)] = p2;
        p += 1.0f;
        if (p >= chunkLength)
            p -= chunkLength;
    }

    // No sample depends on another here, so these run as vector lanes.
    const float windowSpan = std::max (chunkLength, 1.0f);
    withWidestVectors (
        [&]
        {
            for (auto& head : heads)
                for (size_t i = 0; i < static_cast<size_t> (length); ++i)
                {
                    head.offset[i] = chunkLength - head.phase[i];
                    head.window[i] = fast::sin (pi * head.phase[i] / windowSpan);
                }
            for (size_t i = 0; i < static_cast<size_t> (length); ++i)
                windowSum[i] = heads[0].window[i] + heads[1].window[i] + 0.0001f;
        });
    runLength = length;
    phaseAfterRun = p;
    locatedWrite = -1;
    return length;
}

void ReverseDelayEngine::locateHeads (int write) noexcept
{
    // No sample depends on another here, so these run as vector lanes; the members they read are copied
    // first, since the compiler cannot tell that the stores into the heads leave them alone.
    const int cells = bufferLength;
    const float span = static_cast<float> (cells);
    const float delay = delaySamples;
    const auto length = static_cast<size_t> (runLength);
    withWidestVectors (
        [&]
        {
            for (auto& head : heads)
                for (size_t i = 0; i < length; ++i)
                {
                    // The write index moves on by one cell per sample, so each head stays on one cell for its
                    // whole chunk and jumps forward by a chunk when its phase wraps.
                    const int cellWritten = write + static_cast<int> (i);
                    const float base =
                        static_cast<float> (cellWritten < cells ? cellWritten : cellWritten - cells) - delay;
                    const float position = wrapWithinOneLength (head.offset[i] + base, span);
                    const int cell = static_cast<int> (position);
                    head.cell[i] = cell;
                    head.nextCell[i] = cell + 1 < cells ? cell + 1 : 0;
                    head.fraction[i] = position - static_cast<float> (cell);
                }
        });
    locatedWrite = write;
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
    const int write = writeIndex[c];
    buffer[write] = softLimit (finiteOrZero (dry[0]) + finiteOrZero (feedback), 0.98f);

    if (write != locatedWrite)
        locateHeads (write);

    // Only this gather reads the buffer at cells that vary from sample to sample; around it, whole vectors.
    const auto& [first, second] = heads;
    const auto length = static_cast<size_t> (runLength);
    const float gain = amount;
    RunValues firstFrom, firstTo, secondFrom, secondTo;
    for (size_t i = 0; i < length; ++i)
    {
        firstFrom[i] = buffer[first.cell[i]];
        firstTo[i] = buffer[first.nextCell[i]];
        secondFrom[i] = buffer[second.cell[i]];
        secondTo[i] = buffer[second.nextCell[i]];
    }
    for (size_t i = 0; i < length; ++i)
    {
        const float firstHead = firstFrom[i] + first.fraction[i] * (firstTo[i] - firstFrom[i]);
        const float secondHead = secondFrom[i] + second.fraction[i] * (secondTo[i] - secondFrom[i]);
        out[i] = finiteOrZero ((firstHead * first.window[i] + secondHead * second.window[i]) / windowSum[i] *
                               gain);
    }
}

void ReverseDelayEngine::record (int channel, const float* dry, const float* feedbackAfter) noexcept
{
    const auto c = static_cast<size_t> (channel);
    if (c >= buffers.size())
        return;

    // Stages over the run: the soft limit in vector lanes, then the cells after the one play recorded, going
    // round the end of the buffer at most once.
    RunValues recorded;
    const auto count = static_cast<size_t> (runLength - 1);
    for (size_t i = 0; i < count; ++i)
        recorded[i] = finiteOrZero (dry[i + 1]) + finiteOrZero (feedbackAfter[i]);
    softLimit (recorded.data(), static_cast<int> (count), 0.98f);

    float* const buffer = buffers[c].data();
    const int write = writeIndex[c];
    const size_t beforeEnd = std::min (count, static_cast<size_t> (bufferLength - 1 - write));
    std::copy_n (recorded.data(), beforeEnd, buffer + write + 1);
    std::copy_n (recorded.data() + beforeEnd, count - beforeEnd, buffer);
    const int nextRun = write + runLength;
    writeIndex[c] = nextRun < bufferLength ? nextRun : nextRun - bufferLength;
}
} // namespace tharn::dsp
