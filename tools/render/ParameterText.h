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

/** "0 Confession, 1 Buried, ...": each value of a choice or switch with its name. */
juce::String describeChoices (const juce::RangedAudioParameter& parameter);

/** The plain value named by text, as a user types it or a host shows it. A float parameter takes a number,
    optionally followed by its unit with a k or m before it ("5200", "5.2k", "5.2 kHz", "50%"); a choice
    or switch takes one of its names in any case ("relapse", "On"; a switch also true/false or yes/no) or
    a number, which may be fractional: the caller decides. Out-of-range numbers are returned as they are;
    nothing when the text names no value. */
std::optional<double> parsePlainValue (const juce::RangedAudioParameter& parameter, const juce::String& text);
} // namespace tharn::render
