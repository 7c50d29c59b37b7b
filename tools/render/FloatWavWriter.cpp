/*
 * Writes interleaved 32-bit float audio behind a header of fixed length. The header is written
 * twice: by the constructor with zero sizes, and by the destructor from the frame count that write
 * has built up. Both the RIFF and the RF64 form take the same space, so the second pass never
 * touches the audio. The file is complete only once the writer has been destroyed.
 */
#include "FloatWavWriter.h"

#include <cmath>
#include <limits>

namespace tharn::render
{
namespace
{
constexpr int bitsPerFloat = 32;
constexpr int formatIeeeFloat = 3;

// RIFF header (12), JUNK or ds64 (8 + 28), fmt (8 + 18), fact (8 + 4), data chunk header (8).
constexpr int ds64Size = 28;
constexpr int formatChunkSize = 18;
// Comes to 94 bytes. It must match what writeHeader emits, since the RIFF size is worked out from
// it.
constexpr juce::uint64 headerSize = 12 + 8 + ds64Size + 8 + formatChunkSize + 8 + 4 + 8;
constexpr juce::uint64 largestRiffSize = std::numeric_limits<juce::uint32>::max();

/** A 32-bit size field: the stream writes it as an int, with the same bytes. */
int asUint32 (juce::uint64 value)
{
    return static_cast<int> (static_cast<juce::uint32> (value));
}

void writeId (juce::OutputStream& out, const char* id)
{
    out.write (id, 4);
}
} // namespace

FloatWavWriter::FloatWavWriter (juce::OutputStream* stream, double rate, unsigned int channels)
    : juce::AudioFormatWriter (stream, "WAV file", rate, channels, bitsPerFloat)
{
    usesFloatingPointData = true;
    writeHeader(); // sizes of zero until the destructor knows them
}

FloatWavWriter::~FloatWavWriter()
{
    // Must happen here, while the base class still holds the stream. If the stream cannot seek,
    // the first header stays as it is.
    if (output->setPosition (0))
        writeHeader();
    output->flush();
}

bool FloatWavWriter::write (const int** samplesToWrite, int numSamples)
{
    const auto channels = static_cast<size_t> (numChannels);
    interleaved.resize (static_cast<size_t> (numSamples) * channels);
    for (size_t ch = 0; ch < channels; ++ch)
    {
        // The float data arrives behind int pointers; a missing channel is silence.
        const auto* source = reinterpret_cast<const float*> (samplesToWrite[ch]);
        for (size_t n = 0; n < static_cast<size_t> (numSamples); ++n)
        {
            const float sample = source != nullptr ? source[n] : 0.0f;
            // Frames are stored one after another, so in stereo the right sample of frame 3 lands
            // at index 7. WAV data is little-endian on every platform.
            interleaved[n * channels + ch] = juce::ByteOrder::swapIfBigEndian (sample);
        }
    }

    framesWritten += static_cast<juce::uint64> (numSamples);
    return output->write (interleaved.data(), interleaved.size() * sizeof (float));
}

void FloatWavWriter::writeHeader()
{
    const auto bytesPerFrame = static_cast<int> (numChannels) * bitsPerFloat / 8;
    const auto dataSize = framesWritten * static_cast<juce::uint64> (bytesPerFrame);
    // The RIFF size leaves out its own first 8 bytes, so it is 86 plus the audio. In stereo, at 8
    // bytes a frame, it outgrows 32 bits after about 536.9 million frames, roughly 3.1 hours at 48
    // kHz.
    const auto riffSize = headerSize - 8 + dataSize;
    const bool isRf64 = riffSize > largestRiffSize;

    writeId (*output, isRf64 ? "RF64" : "RIFF");
    // In RF64, -1 sets all 32 bits, which tells readers to take the real size from the ds64 chunk.
    output->writeInt (isRf64 ? -1 : asUint32 (riffSize));
    writeId (*output, "WAVE");

    if (isRf64)
    {
        writeId (*output, "ds64");
        output->writeInt (ds64Size);
        output->writeInt64 (static_cast<juce::int64> (riffSize));
        output->writeInt64 (static_cast<juce::int64> (dataSize));
        output->writeInt64 (static_cast<juce::int64> (framesWritten));
        output->writeInt (0); // no table of other large chunks
    }
    else
    {
        // Fills exactly the room of the ds64 chunk, so the chunks after it keep their offsets in
        // both forms.
        writeId (*output, "JUNK");
        output->writeInt (ds64Size);
        output->writeRepeatedByte (0, ds64Size);
    }

    writeId (*output, "fmt ");
    output->writeInt (formatChunkSize);
    output->writeShort (formatIeeeFloat);
    output->writeShort (static_cast<short> (numChannels));
    output->writeInt (static_cast<int> (std::lround (sampleRate)));
    output->writeInt (static_cast<int> (std::lround (sampleRate)) * bytesPerFrame);
    output->writeShort (static_cast<short> (bytesPerFrame));
    output->writeShort (bitsPerFloat);
    output->writeShort (0); // no extension follows

    writeId (*output, "fact");
    output->writeInt (4);
    output->writeInt (isRf64 ? -1 : asUint32 (framesWritten));

    writeId (*output, "data");
    output->writeInt (isRf64 ? -1 : asUint32 (dataSize));
}
} // namespace tharn::render
