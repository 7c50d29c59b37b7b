#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace tharn::render
{
constexpr double demoSampleRate = 48000.0;
constexpr double demoLengthSeconds = 8.0;
constexpr double demoSilenceSeconds = 1.0; // the phrase's final second is exact silence

/** The built-in phrase: plucked strings (Karplus-Strong) playing a slow figure in A minor, panned across
    the stereo field, then silence. Stereo, 48 kHz, eight seconds; the same samples on every run. */
juce::AudioBuffer<float> synthesiseDemoPhrase();

/** The phrase behind the reader interface that input files use. */
std::unique_ptr<juce::AudioFormatReader> createDemoPhraseReader();
} // namespace tharn::render
