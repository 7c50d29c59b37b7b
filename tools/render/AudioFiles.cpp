/*
 * Opens audio files for rendering and creates the writers for the results. An input is recognised
 * by its content through JUCE's readers; its headers are then parsed a second time here, to
 * explain a refusal and to find out how many frames the file really holds. What the caller gets is
 * the reader together with the shorter of that count and the header's length. Outputs are chosen
 * by file extension. Failures are thrown as RenderError with an exit code, while a truncated input
 * that still holds audio just causes a warning.
 */
#include "AudioFiles.h"

#include "FloatWavWriter.h"
#include "RenderError.h"

#include <FLAC/stream_decoder.h>

#include <string>

namespace tharn::render
{
namespace
{
// Output files have two channels even when the input is mono.
constexpr int outputChannels = 2;

/** The output format of an extension and the bit depth written in it. */
struct OutputFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 0;
};

// A null format in the result means that the extension isn't supported. For WAV the entry mainly
// marks the extension as known, since createOutputWriter builds a FloatWavWriter instead of asking
// this format.
OutputFormat outputFormatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return {std::make_unique<juce::WavAudioFormat>(), 32};
    if (file.hasFileExtension ("aiff;aif"))
        return {std::make_unique<juce::AiffAudioFormat>(), 24};
    if (file.hasFileExtension ("flac"))
        return {std::make_unique<juce::FlacAudioFormat>(), 24};
    return {};
}

//==============================================================================
// What a file's own bytes say about it, read without JUCE's readers: they neither name what they refuse
// nor notice a file that ends before its audio does.

enum class Container
{
    unknown,
    wav,
    aiff,
    flac
};

constexpr int wavPcm = 1;
constexpr int wavIeeeFloat = 3;
constexpr int wavExtensible = 0xfffe;

// The defaults stand for "not found", and the readers below fill in what they come across.
// framesHeld and describeRefusal rely on telling a missing chunk from a present one.
struct ContainerLayout
{
    Container container = Container::unknown;
    int wavFormatTag = -1; // WAV: the format tag, or an extensible file's sub-format; -1 without one
    int bitsPerSample = 0;
    std::string aiffCompression; // AIFF-C only
    juce::int64 audioStart = -1; // offset of the first frame; -1 without an audio data chunk
    // Stays 0 when no format chunk gave it, and framesHeld then can't check the header's length.
    int bytesPerFrame = 0;
};

std::string readId (juce::InputStream& in)
{
    // Fewer than four bytes give an empty ID, which forEachChunk takes as the end of the file.
    char id[4] = {};
    return in.read (id, 4) == 4 ? std::string (id, 4) : std::string();
}

/** Walks the chunks from the stream's position to its end; visit sees each chunk's ID, size and start. */
template <typename Visit>
void forEachChunk (juce::InputStream& in, bool bigEndian, Visit&& visit)
{
    while (!in.isExhausted())
    {
        const auto chunkStart = in.getPosition();
        const auto id = readId (in);
        const auto size = static_cast<juce::uint32> (bigEndian ? in.readIntBigEndian() : in.readInt());
        if (id.empty())
            return;
        visit (id, size, chunkStart);
        // The next position is worked out from the chunk's start, so visit may read as much or as
        // little as it likes. A chunk of 5 bytes is followed by one pad byte, which puts the next
        // one 14 bytes on. The sum is 64-bit, so a huge size can't wrap round and send the walk
        // backwards.
        in.setPosition (chunkStart + 8 + size + (size & 1)); // chunks keep an even length
    }
}

void readWavLayout (juce::InputStream& in, ContainerLayout& layout)
{
    forEachChunk (in, false,
                  [&] (const std::string& id, juce::uint32 size, juce::int64 chunkStart)
                  {
                      // The first format chunk and the first data chunk count; later ones are
                      // ignored.
                      if (id == "fmt " && layout.wavFormatTag < 0)
                      {
                          // The cast through an unsigned type keeps 0xfffe from being read as -2,
                          // which would never equal wavExtensible.
                          layout.wavFormatTag = static_cast<juce::uint16> (in.readShort());
                          in.skipNextBytes (10); // channels, frame rate, byte rate
                          layout.bytesPerFrame = static_cast<juce::uint16> (in.readShort());
                          layout.bitsPerSample = static_cast<juce::uint16> (in.readShort());
                          // An extensible format chunk is 40 bytes long. With 16 read and 8
                          // skipped, the stream stands at the sub-format GUID, whose first two
                          // bytes hold the actual format tag.
                          if (layout.wavFormatTag == wavExtensible && size >= 40)
                          {
                              in.skipNextBytes (8); // extension size, valid bits, channel mask
                              layout.wavFormatTag =
                                  static_cast<juce::uint16> (in.readShort()); // GUID's start
                          }
                      }
                      else if (id == "data" && layout.audioStart < 0)
                      {
                          // The 8 bytes are the chunk's ID and size.
                          layout.audioStart = chunkStart + 8;
                      }
                  });
}

void readAiffLayout (juce::InputStream& in, bool isAiffC, ContainerLayout& layout)
{
    forEachChunk (in, true,
                  [&] (const std::string& id, juce::uint32 size, juce::int64 chunkStart)
                  {
                      if (id == "COMM")
                      {
                          const int channels = static_cast<juce::uint16> (in.readShortBigEndian());
                          in.skipNextBytes (4); // frame count: the reader has it
                          const int bits = static_cast<juce::uint16> (in.readShortBigEndian());
                          // Samples take whole bytes, so 12-bit stereo comes to 2 × 2 = 4 bytes
                          // per frame.
                          layout.bytesPerFrame = channels * ((bits + 7) / 8);
                          in.skipNextBytes (10); // frame rate
                          // The fields up to here take 18 bytes, and the compression ID needs 4
                          // more.
                          if (isAiffC && size >= 22)
                              layout.aiffCompression = readId (in);
                      }
                      else if (id == "SSND" && layout.audioStart < 0)
                      {
                          // The audio follows the 8-byte chunk header and two 4-byte fields,
                          // offset and block size. The offset, read here, moves the first frame
                          // further back.
                          layout.audioStart = chunkStart + 16 + in.readIntBigEndian();
                      }
                  });
}

// Opens the file afresh by its path, apart from the stream that JUCE's reader uses. If that fails,
// the container stays unknown.
ContainerLayout readContainerLayout (const juce::File& file)
{
    ContainerLayout layout;
    juce::FileInputStream in (file);
    if (!in.openedOk())
        return layout;

    const auto magic = readId (in);
    // Skips the size field between the container's ID and its form type. For FLAC these bytes mean
    // something else, but there the magic alone decides.
    in.skipNextBytes (4);
    const auto form = readId (in);

    if ((magic == "RIFF" || magic == "RF64" || magic == "BW64") && form == "WAVE")
    {
        layout.container = Container::wav;
        readWavLayout (in, layout);
    }
    else if (magic == "FORM" && (form == "AIFF" || form == "AIFC"))
    {
        layout.container = Container::aiff;
        readAiffLayout (in, form == "AIFC", layout);
    }
    else if (magic == "fLaC")
    {
        layout.container = Container::flac;
    }
    return layout;
}

juce::String describeWavEncoding (int formatTag, int bitsPerSample)
{
    struct Encoding
    {
        int tag;
        const char* name;
    };
    static const Encoding encodings[]{
        {wavPcm, "PCM"},    {2, "Microsoft ADPCM"}, {wavIeeeFloat, "IEEE float"},
        {6, "A-law"},       {7, "\xce\xbc-law"},    {0x11, "IMA ADPCM"},
        {0x31, "GSM 6.10"}, {0x50, "MPEG"},         {0x55, "MPEG layer 3"},
    };
    // PCM and float are named with their depth, as in "24-bit PCM", because the depth may be the
    // reason for the refusal. A tag that isn't in the table is shown as four hex digits: 0x92
    // becomes "format tag 0x0092".
    for (const auto& encoding : encodings)
        if (encoding.tag == formatTag)
            return formatTag == wavPcm || formatTag == wavIeeeFloat
                       ? juce::String (bitsPerSample) + "-bit " + encoding.name
                       : juce::String::fromUTF8 (encoding.name);
    return "format tag 0x" + juce::String::toHexString (formatTag).paddedLeft ('0', 4);
}

/** Why JUCE's readers refused a file, from what its bytes say. */
juce::String describeRefusal (const ContainerLayout& layout)
{
    switch (layout.container)
    {
        case Container::wav:
            if (layout.wavFormatTag < 0)
                return "damaged WAV file: it has no format chunk";
            // PCM or float of at most 32 bits isn't refused for its encoding, so such a file is
            // reported as damaged; 64-bit float is named as unsupported.
            if ((layout.wavFormatTag != wavPcm && layout.wavFormatTag != wavIeeeFloat) ||
                layout.bitsPerSample > 32)
                return "unsupported WAV encoding: " +
                       describeWavEncoding (layout.wavFormatTag, layout.bitsPerSample);
            return "damaged WAV file";
        case Container::aiff:
            if (!layout.aiffCompression.empty())
                return "unsupported AIFF-C compression '" + juce::String (layout.aiffCompression) + "'";
            return "damaged AIFF file";
        case Container::flac:
            return "damaged FLAC file";
        case Container::unknown:
            break;
    }
    return "not a WAV, AIFF or FLAC file";
}

/** Decodes the whole stream: a FLAC file's header gives its length, but only decoding tells how much of
    it a cut file still holds. Decoding is far faster than rendering. */
juce::int64 countDecodableFlacFrames (const juce::File& file)
{
    const std::unique_ptr<FLAC__StreamDecoder, decltype (&FLAC__stream_decoder_delete)> decoder (
        FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
    if (decoder == nullptr)
        return 0;

    // The callbacks are plain function pointers and can't capture, so the counter travels as the
    // client data pointer. It must outlive the decoding.
    juce::int64 frames = 0;
    const auto countFrame =
        [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* count)
    {
        *static_cast<juce::int64*> (count) += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    // libFLAC refuses to start without an error callback. This one does nothing, because the count
    // of decoded frames already shows what is lost.
    const auto ignoreError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    // A failure to start counts as no frames, which openInputFile then reports as a file without
    // audio data.
    if (FLAC__stream_decoder_init_file (decoder.get(), file.getFullPathName().toRawUTF8(), countFrame,
                                        nullptr, ignoreError, &frames) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return 0;
    FLAC__stream_decoder_process_until_end_of_stream (decoder.get());
    FLAC__stream_decoder_finish (decoder.get());
    return frames;
}

/** The frames that the file really holds, up to the length its header gives. */
juce::int64 framesHeld (const juce::File& file, const ContainerLayout& layout, juce::int64 headerLength)
{
    if (layout.container == Container::flac)
        return std::min (headerLength, countDecodableFlacFrames (file));
    // Without a frame size there is nothing to divide by, so the header's length is returned
    // unchecked.
    if (layout.container == Container::unknown || layout.bytesPerFrame <= 0)
        return headerLength;
    // A known frame size but no audio chunk means that the file was cut before its audio.
    if (layout.audioStart < 0)
        return 0;
    // Bytes after the audio, such as trailing chunks, are counted too, but the header's length
    // caps the result. With audio from byte 44 of a 1044-byte file and 4 bytes per frame, 250
    // frames fit; a header that says 400 is cut to 250. A partial last frame is dropped by the
    // division.
    const auto audioBytes = std::max<juce::int64> (0, file.getSize() - layout.audioStart);
    return std::min (headerLength, audioBytes / layout.bytesPerFrame);
}

juce::String seconds (juce::int64 frames, double sampleRate)
{
    return juce::String::formatted ("%.2f s", static_cast<double> (frames) / sampleRate);
}

// Marked noreturn and throwing, so callers need no return after it and may go on as if the
// condition had been ruled out.
[[noreturn]] void failInput (const juce::File& file, const juce::String& reason)
{
    throw RenderError (ExitCode::unreadableInput, "cannot read " + file.getFullPathName() + ": " + reason);
}
} // namespace

// Can be called before any rendering, so that a wrong extension fails early as a usage error.
void requireSupportedOutputFile (const juce::File& file)
{
    if (outputFormatFor (file).format == nullptr)
        throw RenderError (ExitCode::usage, "cannot write " + file.getFullPathName() +
                                                ": the extension must be .wav, .aiff, .aif or .flac");
}

InputAudio openInputFile (const juce::File& file)
{
    const auto path = file.getFullPathName();

    // Tested before existsAsFile, which is false for a folder too and would report it as missing.
    if (file.isDirectory())
        failInput (file, "it is a folder");
    if (!file.existsAsFile())
        failInput (file, "no such file");

    auto stream = std::make_unique<juce::FileInputStream> (file);
    if (!stream->openedOk())
        failInput (file, stream->getStatus().getErrorMessage());

    // By content, not by name: every format is offered the stream in turn.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream moves into createReaderFor and can't be used afterwards, even when no format
    // accepts it.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    // Read before the null check, because a refusal needs the layout for its message and an
    // accepted file needs it for its length.
    const auto layout = readContainerLayout (file);
    if (reader == nullptr)
        failInput (file, describeRefusal (layout));
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderError (ExitCode::unreadableInput, path + " has " + juce::String (reader->numChannels) +
                                                          " channels; only mono and stereo can be rendered");
    // Must come before the lengths are put into words, since seconds divides by this rate.
    if (reader->sampleRate <= 0.0)
        throw RenderError (ExitCode::unreadableInput, path + " has no valid sample rate");

    const auto headerLength = reader->lengthInSamples;
    const auto length = framesHeld (file, layout, headerLength);
    if (length <= 0)
        failInput (file,
                   "it holds no audio data" +
                       (headerLength > 0 ? " (header says " + seconds (headerLength, reader->sampleRate) + ")"
                                         : juce::String()));
    if (length < headerLength)
        printWarning (path + ": input is truncated: header says " +
                      seconds (headerLength, reader->sampleRate) + ", file holds " +
                      seconds (length, reader->sampleRate));
    // The length can be smaller than the reader's own lengthInSamples, so callers should go by
    // this one.
    return {std::move (reader), length};
}

std::unique_ptr<juce::AudioFormatWriter>
createOutputWriter (const juce::File& target, std::unique_ptr<juce::OutputStream> stream, double sampleRate)
{
    requireSupportedOutputFile (target);
    // The check above has thrown for unknown extensions, so format isn't null from here on.
    auto [format, bitsPerSample] = outputFormatFor (target);

    std::unique_ptr<juce::AudioFormatWriter> writer;
    // WAV goes through its own float writer; AIFF and FLAC use JUCE's at the 24 bits given by
    // outputFormatFor.
    if (target.hasFileExtension ("wav"))
        writer = std::make_unique<FloatWavWriter> (stream.get(), sampleRate, outputChannels);
    else
        writer.reset (
            format->createWriterFor (stream.get(), sampleRate, outputChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw RenderError (ExitCode::unwritableOutput, "cannot write " + target.getFullPathName() + ": " +
                                                           format->getFormatName() + " cannot store " +
                                                           juce::String (sampleRate) + " Hz audio");
    // Given up only after the null check: when no writer was made, the unique_ptr still owns the
    // stream and closes it as the exception leaves. Without this release the stream would be
    // deleted twice.
    stream.release(); // now owned by the writer
    return writer;
}
} // namespace tharn::render
