#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace tharn::render
{
/** 32-bit float WAV as common readers expect it: a WAVE_FORMAT_IEEE_FLOAT format chunk that states its
    (empty) extension, a fact chunk with the frame count, and a JUNK chunk reserved for the ds64 chunk
    that an RF64 header needs once the audio passes 4 GiB. The stream must be able to seek back to its
    start, where the header is completed on destruction. */
class FloatWavWriter final : public juce::AudioFormatWriter
{
public:
    FloatWavWriter (juce::OutputStream* stream, double sampleRate, unsigned int numChannels);
    ~FloatWavWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;

private:
    void writeHeader();

    juce::uint64 framesWritten = 0;
    std::vector<float> interleaved;
};
} // namespace tharn::render
