#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tharn
{
/** Applies factory presets, saves, lists, loads and deletes user preset files, and remembers which preset
    is current for the preset browser. Message thread only; every file problem ends an operation silently
    and leaves the fields as they were. */
class PresetManager
{
public:
    explicit PresetManager (juce::AudioProcessorValueTreeState& parametersToControl);

    /** Applies factory preset index, clamped to the table. */
    void loadFactoryPreset (int index);

    /** The folder of the user preset files; it is created only when a preset is saved. */
    juce::File getUserPresetDirectory() const;
    /** Points the user preset folder elsewhere, e.g. at a scratch folder in tests. */
    void setUserPresetDirectory (const juce::File& directory);

    /** The "*.tmpreset" files directly in the user folder, sorted by path. */
    juce::Array<juce::File> getUserPresetFiles() const;

    /** Writes the current A/B parameters to a file named after the current preset; a factory preset's
        copy gets " User" appended. An existing file of that name is replaced. */
    void saveCurrentAsUserPreset();

    /** Deletes the current user preset's file and applies the factory preset loaded last. False when a
        factory preset is current or the file cannot be deleted. */
    bool deleteCurrentUserPreset();

    /** Applies a user preset file; a missing, unreadable or foreign file changes nothing. */
    void loadUserPreset (const juce::File& file);

private:
    juce::AudioProcessorValueTreeState& parameters;

public:
    // Read by the preset browser; changed only by the operations above.
    int currentFactoryIndex = 0;
    juce::String currentPresetName;
    juce::File currentUserPresetFile;
    bool isFactoryPreset = true;

private:
    juce::File userPresetDirectory;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace tharn
