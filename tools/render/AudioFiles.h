#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tharn::render
{
/** Throws RenderError (usage) unless the file's extension names an output format: .wav, .aiff, .aif or
    .flac, in any case. */
void requireSupportedOutputFile (const juce::File& file);

/** Opens a mono or stereo WAV, AIFF or FLAC file. Throws RenderError (unreadableInput) naming the problem. */
std::unique_ptr<juce::AudioFormatReader> openInputFile (const juce::File& file);

/** A stereo writer into stream, in the format that target's extension names: 32-bit float WAV, 24-bit
    AIFF or 24-bit FLAC. Takes the stream on success. Throws RenderError (unwritableOutput). */
std::unique_ptr<juce::AudioFormatWriter>
createOutputWriter (const juce::File& target, std::unique_ptr<juce::OutputStream> stream, double sampleRate);
} // namespace tharn::render
