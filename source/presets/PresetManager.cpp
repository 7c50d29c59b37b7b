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

void PresetManager::saveCurrentAsUserPreset()
{
    auto name = currentPresetName.isEmpty() ? juce::String ("Untitled Memory") : currentPresetName;
    if (isFactoryPreset)
        name << " User";

    const auto folder = getUserPresetDirectory();
    if (folder.createDirectory().failed())
        return;

    // withFileExtension drops anything after the base name's last dot: "Take 2.5" is saved as "Take 2".
    const auto target =
        folder.getChildFile (juce::File::createLegalFileName (name)).withFileExtension (presetExtension);

    // A name with nothing legal left in it (or just dots) would resolve outside the folder.
    if (target.getParentDirectory() != folder)
        return;

    // Written to a temporary file first, so a failed write never damages an existing preset.
    if (!createPresetXml (parameters, name)->writeTo (target))
        return;

    currentPresetName = name;
    currentUserPresetFile = target;
    isFactoryPreset = false;
}

bool PresetManager::deleteCurrentUserPreset()
{
    const auto file = currentUserPresetFile;
    if (isFactoryPreset || !file.existsAsFile() || !file.hasFileExtension (presetExtension))
        return false;

    if (!file.deleteFile())
        return false;

    loadFactoryPreset (currentFactoryIndex);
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
}
} // namespace tharn
