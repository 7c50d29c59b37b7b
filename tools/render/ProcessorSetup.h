#pragma once

#include "CommandLine.h"
#include "PluginProcessor.h"

#include <optional>
#include <vector>

namespace tharn::render
{
/** One checked --set: a known parameter ID and a plain value (clamped by setParameterPlainValue). */
struct ParameterChange
{
    juce::String id;
    float value = 0.0f;
};

/** Everything that sets up a processor before playback, checked once and then applied to the processor
    of every file, so a batch fails before its first render rather than in the middle. */
struct ProcessorSetup
{
    juce::MemoryBlock state; // empty: keep the construction state
    std::optional<int> factoryPreset;
    juce::File userPreset; // unset: no user preset
    std::vector<ParameterChange> changes;
};

/** Checks the options against the processor's parameters, the factory presets and the files named;
    prints a warning for each out-of-range value. Throws RenderError (usage for unknown IDs, presets and
    malformed values; unreadableInput for missing or invalid state and preset files). */
ProcessorSetup resolveProcessorSetup (const RenderOptions& options, TharnMachineAudioProcessor& reference);

/** Applies the setup as a host session would: state, then preset, then each parameter change in order. */
void applyProcessorSetup (const ProcessorSetup& setup, TharnMachineAudioProcessor& processor);
} // namespace tharn::render
