#include "PresetManager.h"

#include "WellFormedText.h"

#include "ABSlots.h"
#include "FactoryPresets.h"
#include "Parameters.h"

namespace tharn
{
namespace
{
const juce::Identifier presetType{"TharnMachinePreset"};
const juce::Identifier parameterListType{"Parameters"};
const juce::Identifier presetNameAttribute{"presetName"};
const juce::String presetExtension{".tmpreset"};
const juce::String untitledName{"Untitled Memory"};
const juce::Identifier presetValuesType{"PresetValues"};

// Properties of an A/B slot tree that name the preset its values belong to. The kind is absent for values
// that are stored in no preset.
const juce::Identifier slotPresetName{"presetName"};
const juce::Identifier slotPresetKind{"presetKind"};
const juce::Identifier slotPresetFile{"presetFile"};
const juce::Identifier slotPresetEdited{"presetEdited"};
const juce::String factoryKind{"factory"};
const juce::String userKind{"user"};

juce::File defaultUserPresetDirectory()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile (JucePlugin_Manufacturer)
        .getChildFile (JucePlugin_Name)
        .getChildFile ("Presets");
}

std::unique_ptr<juce::XmlElement> createPresetXml (juce::AudioProcessorValueTreeState& parameters,
                                                   const juce::String& name)
{
    auto root = std::make_unique<juce::XmlElement> (presetType);
    root->setAttribute ("plugin", JucePlugin_Name);
    root->setAttribute ("version", THARN_VERSION_STRING);
    root->setAttribute (presetNameAttribute, name);
    root->setAttribute ("category", "User");
    root->setAttribute ("author", "User");
    root->setAttribute ("description", "User preset saved from " JucePlugin_Name ".");

    // The entries are those of an A/B slot, so user presets and slots carry the same sixteen parameters.
    root->addChildElement (makeABSlot (parameters, parameterListType).createXml().release());
    return root;
}
} // namespace

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parametersToControl)
    : parameters (parametersToControl)
    , currentPresetName (getFactoryPresets().front().name)
    , userPresetDirectory (defaultUserPresetDirectory())
{
}

void PresetManager::loadFactoryPreset (int index)
{
    const auto& presets = getFactoryPresets();
    if (presets.empty())
        return;

    index = juce::jlimit (0, static_cast<int> (presets.size()) - 1, index);
    const auto& preset = presets[static_cast<size_t> (index)];

    currentFactoryIndex = index;
    for (const auto& presetValue : preset.values)
        setParameterPlainValue (parameters, presetValue.id, presetValue.value);

    currentPresetName = preset.name;
    currentUserPresetFile = juce::File();
    isFactoryPreset = true;
    presetValues = makeABSlot (parameters, presetValuesType);
}

juce::File PresetManager::getUserPresetDirectory() const
{
    return userPresetDirectory;
}

void PresetManager::setUserPresetDirectory (const juce::File& directory)
{
    userPresetDirectory = directory;
}

juce::Array<juce::File> PresetManager::getUserPresetFiles() const
{
    auto files = userPresetDirectory.findChildFiles (juce::File::findFiles, false, "*" + presetExtension);
    files.sort();
    return files;
}

juce::String PresetManager::proposedUserPresetName() const
{
    auto name = currentPresetName.isEmpty() ? untitledName : currentPresetName;
    if (isFactoryPreset)
        name << " User";
    return name;
}

juce::File PresetManager::userPresetFileFor (const juce::String& name) const
{
    const auto folder = getUserPresetDirectory();
    // withFileExtension drops anything after the base name's last dot: "Take 2.5" is saved as "Take 2".
    const auto file =
        folder.getChildFile (juce::File::createLegalFileName (name)).withFileExtension (presetExtension);

    // A name with nothing legal left in it (or just dots) would resolve outside the folder.
    return file.getParentDirectory() == folder ? file : juce::File();
}

PresetManager::SaveResult PresetManager::saveUserPreset (const juce::String& requestedName,
                                                         bool replaceExisting)
{
    const auto name = requestedName.trim().isEmpty() ? untitledName : requestedName.trim();

    if (getUserPresetDirectory().createDirectory().failed())
        return SaveResult::failed;

    const auto target = userPresetFileFor (name);
    if (target == juce::File())
        return SaveResult::failed;
    if (target.exists() && !replaceExisting)
        return SaveResult::nameTaken;

    // Written to a temporary file first, so a failed write never damages an existing preset.
    if (!createPresetXml (parameters, name)->writeTo (target))
        return SaveResult::failed;

    currentPresetName = name;
    currentUserPresetFile = target;
    isFactoryPreset = false;
    presetValues = makeABSlot (parameters, presetValuesType);
    return SaveResult::saved;
}

bool PresetManager::deleteCurrentUserPreset()
{
    const auto file = currentUserPresetFile;
    if (!isUserPresetCurrent() || !file.existsAsFile() || !file.hasFileExtension (presetExtension))
        return false;

    if (!file.deleteFile())
        return false;

    // The values stay loaded; they are no longer stored anywhere.
    currentUserPresetFile = juce::File();
    presetValues = juce::ValueTree();
    return true;
}

void PresetManager::loadUserPreset (const juce::File& file)
{
    if (!file.existsAsFile())
        return;

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes) || !isWellFormedUtf8 (bytes.getData(), bytes.getSize()))
        return;

    const auto text =
        juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
    if (!hasNoInnerProcessingInstruction (text))
        return;

    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return;

    const auto preset = juce::ValueTree::fromXml (*xml);
    if (!preset.hasType (presetType))
        return;

    // A missing "value" reads as 0, which lands on the range value nearest 0.
    for (const auto& entry : preset.getChildWithName (parameterListType))
        setParameterPlainValue (parameters, entry[ParameterEntry::id].toString(),
                                static_cast<float> (entry[ParameterEntry::value]));

    currentPresetName = preset[presetNameAttribute].toString();
    currentUserPresetFile = file;
    isFactoryPreset = false;
    presetValues = makeABSlot (parameters, presetValuesType);
}

bool PresetManager::isUserPresetCurrent() const
{
    return !isFactoryPreset && currentUserPresetFile != juce::File();
}

bool PresetManager::hasUnsavedChanges() const
{
    if (!presetValues.isValid())
        return true;

    // Both sides are the parameters' own float values, so an untouched control compares equal exactly.
    for (const auto& entry : presetValues)
    {
        const auto stored = static_cast<float> (static_cast<double> (entry[ParameterEntry::value]));
        const auto present = getParameterPlainValue (parameters, entry[ParameterEntry::id].toString());
        if (stored < present || stored > present)
            return true;
    }
    return false;
}

juce::String PresetManager::displayName() const
{
    const auto name = currentPresetName.isEmpty() ? untitledName : currentPresetName;
    return hasUnsavedChanges() ? name + " *" : name;
}

void PresetManager::describeCurrentPresetIn (juce::ValueTree& slot) const
{
    slot.setProperty (slotPresetName, currentPresetName, nullptr);
    if (isFactoryPreset)
        slot.setProperty (slotPresetKind, factoryKind, nullptr);
    else if (isUserPresetCurrent())
    {
        slot.setProperty (slotPresetKind, userKind, nullptr);
        slot.setProperty (slotPresetFile, currentUserPresetFile.getFileName(), nullptr);
    }
    slot.setProperty (slotPresetEdited, hasUnsavedChanges(), nullptr);
}

void PresetManager::takeCurrentPresetFrom (const juce::ValueTree& slot)
{
    const auto& factoryPresets = getFactoryPresets();
    const bool described = slot.hasProperty (slotPresetName);
    const auto kind = slot[slotPresetKind].toString();
    const bool edited = slot[slotPresetEdited];

    // Whatever is not found below stays under its name, marked as unsaved: a factory preset this version
    // does not have, a user preset file that is gone, or values that never were a preset.
    currentPresetName = slot[slotPresetName].toString();
    currentUserPresetFile = juce::File();
    isFactoryPreset = false;
    bool unchanged = false;

    if (!described || kind == factoryKind)
    {
        for (int index = 0; index < static_cast<int> (factoryPresets.size()); ++index)
        {
            const auto& preset = factoryPresets[static_cast<size_t> (index)];
            const bool matches =
                described ? preset.name == currentPresetName : factoryPresetMatchesParameters (index);
            if (matches)
            {
                currentFactoryIndex = index;
                currentPresetName = preset.name;
                isFactoryPreset = true;
                unchanged = !edited && factoryPresetMatchesParameters (index);
                break;
            }
        }
    }
    else if (kind == userKind)
    {
        currentUserPresetFile = userPresetFileNamed (slot[slotPresetFile].toString());
        unchanged = currentUserPresetFile != juce::File() && !edited;
    }

    presetValues = unchanged ? makeABSlot (parameters, presetValuesType) : juce::ValueTree();
}

juce::File PresetManager::userPresetFileNamed (const juce::String& fileName) const
{
    // Only an existing preset file directly in the user folder: a project must not be able to point the
    // delete action at any other file.
    const auto folder = getUserPresetDirectory();
    const auto file = folder.getChildFile (fileName);
    const bool plainName = fileName.isNotEmpty() && juce::File::createLegalFileName (fileName) == fileName;
    return plainName && file.getParentDirectory() == folder && file.hasFileExtension (presetExtension) &&
                   file.existsAsFile()
               ? file
               : juce::File();
}

bool PresetManager::factoryPresetMatchesParameters (int index) const
{
    // Compared in normalised units as the preset would set them; factory values lie on their ranges'
    // steps, so only rounding separates an untouched control from the preset's value.
    constexpr float tolerance = 1.0e-5f;
    for (const auto& presetValue : getFactoryPresets()[static_cast<size_t> (index)].values)
        if (auto* parameter = parameters.getParameter (presetValue.id))
        {
            const auto& range = parameter->getNormalisableRange();
            const auto expected = juce::jlimit (
                0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, presetValue.value)));
            if (std::abs (parameter->getValue() - expected) > tolerance)
                return false;
        }
    return true;
}
} // namespace tharn
