#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace tharn
{
/** The sixteen sound-shaping parameters carried by A/B slots and user presets, in stored order. Bypass,
    theme and UI size stay out, so comparing or loading settings never flips them. */
const std::array<juce::String, 16>& getABParameterIDs();

/** Names of one stored parameter entry: a "Parameter" element with "id" and "value". */
namespace ParameterEntry
{
inline const juce::Identifier type{"Parameter"};
inline const juce::Identifier id{"id"};
inline const juce::Identifier value{"value"};
} // namespace ParameterEntry

/** A tree of the given type with one entry per A/B parameter that exists, holding its current plain value. */
juce::ValueTree makeABSlot (juce::AudioProcessorValueTreeState& parameters, const juce::Identifier& type);

/** A tree of the given type with deep copies of the parameter entries of source, which may be a slot, a
    value tree state's "PARAMETERS" tree or a tree holding one. */
juce::ValueTree copyABSlotAs (const juce::ValueTree& source, const juce::Identifier& type);
} // namespace tharn
