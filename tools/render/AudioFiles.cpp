#include "AudioFiles.h"

#include "RenderError.h"

namespace tharn::render
{
namespace
{
constexpr int outputChannels = 2;

/** The output format of an extension and the bit depth written in it. */
struct OutputFormat
{
    std::unique_ptr<juce::AudioFormat> format;
    int bitsPerSample = 0;
};

OutputFormat outputFormatFor (const juce::File& file)
{
    if (file.hasFileExtension ("wav"))
        return {std::make_unique<juce::WavAudioFormat>(), 32}; // JUCE writes 32-bit WAV as IEEE float
    if (file.hasFileExtension ("aiff;aif"))
        return {std::make_unique<juce::AiffAudioFormat>(), 24};
    if (file.hasFileExtension ("flac"))
        return {std::make_unique<juce::FlacAudioFormat>(), 24};
    return {};
}
} // namespace

void requireSupportedOutputFile (const juce::File& file)
{
    if (outputFormatFor (file).format == nullptr)
        throw RenderError (ExitCode::usage, "cannot write " + file.getFullPathName() +
                                                ": the extension must be .wav, .aiff, .aif or .flac");
}

std::unique_ptr<juce::AudioFormatReader> openInputFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
        throw RenderError (ExitCode::unreadableInput, "cannot read " + path + ": it is a folder");
    if (!file.existsAsFile())
        throw RenderError (ExitCode::unreadableInput, "cannot read " + path + ": no such file");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw RenderError (ExitCode::unreadableInput,
                           "cannot read " + path + ": not a WAV, AIFF or FLAC file");
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw RenderError (ExitCode::unreadableInput, path + " has " + juce::String (reader->numChannels) +
                                                          " channels; only mono and stereo can be rendered");
    if (reader->sampleRate <= 0.0)
        throw RenderError (ExitCode::unreadableInput, path + " has no valid sample rate");
    return reader;
}

std::unique_ptr<juce::AudioFormatWriter>
createOutputWriter (const juce::File& target, std::unique_ptr<juce::OutputStream> stream, double sampleRate)
{
    requireSupportedOutputFile (target);
    auto [format, bitsPerSample] = outputFormatFor (target);

    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, outputChannels, bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw RenderError (ExitCode::unwritableOutput, "cannot write " + target.getFullPathName() + ": " +
                                                           format->getFormatName() + " cannot store " +
                                                           juce::String (sampleRate) + " Hz audio");
    stream.release(); // now owned by the writer
    return writer;
}
} // namespace tharn::render
