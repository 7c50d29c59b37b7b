#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tharn
{
/** Applies factory presets, saves, lists, loads and deletes user preset files, and remembers which preset
    is current for the preset browser, and whether the present values are still that preset's. Message
    thread only; every file problem ends an operation and leaves the fields as they were. */
class PresetManager
{
public:
    /** What saving under a name came to. */
    enum class SaveResult
    {
        saved,
        nameTaken, // a preset file of that name exists and replacing it was not asked for
        failed
    };

    explicit PresetManager (juce::AudioProcessorValueTreeState& parametersToControl);

    /** Applies factory preset index, clamped to the table. */
    void loadFactoryPreset (int index);

    /** The folder of the user preset files; it is created only when a preset is saved. */
    juce::File getUserPresetDirectory() const;
    /** Points the user preset folder elsewhere, e.g. at a scratch folder in tests. */
    void setUserPresetDirectory (const juce::File& directory);

    /** The "*.tmpreset" files directly in the user folder, sorted by path. */
    juce::Array<juce::File> getUserPresetFiles() const;

    /** The name offered when saving: the current preset's, with " User" added to a factory preset's, so
        that a copy never takes a factory name; "Untitled Memory" when the values have no name. */
    juce::String proposedUserPresetName() const;

    /** The file a user preset of that name is saved in: the legal characters of the name, anything after
        its last dot dropped. None when nothing usable is left. */
    juce::File userPresetFileFor (const juce::String& name) const;

    /** Writes the current A/B parameters as a user preset of that name and makes it the current preset.
        An existing file of that name is replaced only when replaceExisting is set, so callers ask first. */
    SaveResult saveUserPreset (const juce::String& name, bool replaceExisting);

    /** Deletes the current user preset's file. The values stay as they are and keep the name, now marked
        as unsaved, so saving again brings the preset back. False when no user preset file is current or
        it cannot be deleted. */
    bool deleteCurrentUserPreset();

    /** Applies a user preset file; a missing, unreadable or foreign file changes nothing. */
    void loadUserPreset (const juce::File& file);

    /** Whether the current preset is a user preset file (the one delete would remove). */
    bool isUserPresetCurrent() const;

    /** Whether the present A/B values are not what the current preset holds: changed since it was loaded
        or saved, or not stored as a preset at all. */
    bool hasUnsavedChanges() const;

    /** The name the preset bar shows: the current preset's, marked " *" while it has unsaved changes. */
    juce::String displayName() const;

    /** Notes in a slot tree, as properties, which preset its values belong to, so that A/B switches and
        restored projects bring the name back with the values. */
    void describeCurrentPresetIn (juce::ValueTree& slot) const;

    /** Makes the preset a slot describes current, for the values just applied from that slot. A factory
        preset is found by name; a user preset by its file name in the user folder, and only while that
        file exists. A slot from an older state, which describes nothing, is matched against the factory
        presets by value; with no match the values are unnamed. */
    void takeCurrentPresetFrom (const juce::ValueTree& slot);

private:
    juce::File userPresetFileNamed (const juce::String& fileName) const;
    bool factoryPresetMatchesParameters (int index) const;

    juce::AudioProcessorValueTreeState& parameters;

public:
    // Read by the preset browser; changed only by the operations above.
    int currentFactoryIndex = 0;
    juce::String currentPresetName;
    juce::File currentUserPresetFile;
    bool isFactoryPreset = true;

private:
    juce::File userPresetDirectory;
    // The A/B values as the current preset left them when it was loaded, saved or restored unchanged;
    // invalid while the values are not known to be a stored preset's.
    juce::ValueTree presetValues;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace tharn
