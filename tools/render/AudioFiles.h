#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tharn::render
{
/** Throws RenderError (usage) unless the file's extension names an output format: .wav, .aiff, .aif or
    .flac, in any case. */
void requireSupportedOutputFile (const juce::File& file);

/** An input ready to render: its reader and how many frames to take from it. */
struct InputAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 length = 0; // the frames the file really holds; at most what its header says
};

/** Opens a mono or stereo WAV, AIFF or FLAC file, recognised by its content whatever its name. Warns
    when the file ends before the audio its header announces, and renders what is there. Throws
    RenderError (unreadableInput) naming the problem: an unsupported WAV encoding, a damaged file, or a
    file with no audio data at all. */
InputAudio openInputFile (const juce::File& file);

/** A stereo writer into stream, in the format that target's extension names: 32-bit float WAV, 24-bit
    AIFF or 24-bit FLAC. Takes the stream on success. Throws RenderError (unwritableOutput). */
std::unique_ptr<juce::AudioFormatWriter>
createOutputWriter (const juce::File& target, std::unique_ptr<juce::OutputStream> stream, double sampleRate);
} // namespace tharn::render
