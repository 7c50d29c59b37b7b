#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace tharn::render
{
/** A decimal number that uses the whole text and is finite. Stricter than juce::String::getDoubleValue,
    which reads "12abc" as 12 and "" as 0. */
std::optional<double> parseNumber (const juce::String& text);

/** A plain value as the user would type it: "550", "6.2", "-24". */
juce::String formatPlainValue (float value);

/** "start .. end unit", followed for choices and switches by their names: "0 .. 5 (Confession, ...)". */
juce::String describeRange (const juce::RangedAudioParameter& parameter);

/** The plain value named by text: a number, or for a choice or switch one of its names (any case).
    Out-of-range numbers are returned as they are; nothing when the text names no value. */
std::optional<double> parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text);
} // namespace tharn::render
