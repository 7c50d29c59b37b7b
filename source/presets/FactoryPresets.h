#pragma once

#include "Parameters.h"

#include <vector>

namespace tharn
{
/** One parameter value set by a preset, in plain units (choices as their index). */
struct PresetValue
{
    juce::String id;
    float value = 0.0f;
};

/** A built-in preset. It sets the mode, the eleven knobs and the oversample choice, and leaves the gains,
    sync, bypass, theme and UI size alone so that browsing presets never changes levels or the window. */
struct FactoryPreset
{
    juce::String name;
    juce::String category;
    juce::String author;
    juce::String description;
    std::vector<PresetValue> values;
};

FactoryPreset makePreset (juce::String name, juce::String category, TharnMode mode, float memory,
                          float confession, float burden, float tharn, float shame, float spiral, float erase,
                          float punishment, float decay, float collapse, float mix, OversampleMode oversample,
                          juce::String description);

/** The nine factory presets; their indices are the host's program numbers. Built once, shared by all. */
const std::vector<FactoryPreset>& getFactoryPresets();
} // namespace tharn
