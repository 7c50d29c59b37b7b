// Arbitrary bytes as a user preset file, as a damaged file or one from another program would be. Nothing
// may crash or hang. A file that is not a preset document changes neither the parameters nor the current
// preset; a preset changes only the parameters it names, keeps every parameter within its range and becomes
// the current preset under the name it carries.
#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "WellFormedText.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
using tharn::fuzz::require;

struct Session
{
    Session()
    {
        folder.createDirectory();
        processor.presetManager.setUserPresetDirectory (folder);
        processor.getStateInformation (initialState);
    }

    ~Session() { folder.deleteRecursively(); }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    TharnMachineAudioProcessor processor;
    const juce::File folder{juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getNonexistentChildFile ("tharn-fuzz-presets", {}, false)};
    const juce::File file{folder.getChildFile ("input.tmpreset")};
    juce::MemoryBlock initialState;
};

// Tag names are compared exactly, as value tree types are; JUCE's XmlElement::hasTagName ignores case.
bool isPresetDocument (const juce::XmlElement* document)
{
    return document != nullptr && document->getTagName() == "TharnMachinePreset";
}

/** The IDs of the entries in a preset document's first parameter list, which the loader applies. */
juce::StringArray namedParameters (const juce::XmlElement& preset)
{
    juce::StringArray ids;
    for (const auto* list : preset.getChildIterator())
        if (list->getTagName() == "Parameters")
        {
            for (const auto* entry : list->getChildIterator())
                ids.add (entry->getStringAttribute ("id"));
            break;
        }
    return ids;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static Session session;
    auto& processor = session.processor;
    auto& presets = processor.presetManager;

    // Every input starts from the same parameters and the first factory preset.
    processor.setStateInformation (session.initialState.getData(),
                                   static_cast<int> (session.initialState.getSize()));
    presets.loadFactoryPreset (0);
    require (session.file.replaceWithData (data, size), "could not write the input file");

    std::vector<float> before;
    for (auto* parameter : processor.getParameters())
        before.push_back (parameter->getValue());

    presets.loadUserPreset (session.file);

    for (auto* parameter : processor.getParameters())
        require (std::isfinite (parameter->getValue()) && parameter->getValue() >= 0.0f &&
                     parameter->getValue() <= 1.0f,
                 "a parameter left its range");

    // Text that is not well-formed UTF-8, or holds an inner processing instruction, is no preset; it is not
    // handed to the XML reader here either.
    std::unique_ptr<juce::XmlElement> document;
    if (tharn::isWellFormedUtf8 (data, size))
        if (const auto text = juce::String::createStringFromData (data, static_cast<int> (size));
            tharn::hasNoInnerProcessingInstruction (text))
            document = juce::parseXML (text);
    if (!isPresetDocument (document.get()))
    {
        for (size_t index = 0; index < before.size(); ++index)
            require (processor.getParameters()[static_cast<int> (index)]->getValue() == before[index],
                     "a file that is no preset changed a parameter");
        require (presets.isFactoryPreset && presets.currentFactoryIndex == 0 &&
                     presets.currentPresetName == "Ghost Behind Each Note" &&
                     presets.currentUserPresetFile == juce::File(),
                 "a file that is no preset changed the current preset");
        return 0;
    }

    const auto named = namedParameters (*document);
    for (size_t index = 0; index < before.size(); ++index)
    {
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[static_cast<int> (index)]);
        require (parameter != nullptr, "a parameter without an ID");
        if (!named.contains (parameter->getParameterID()))
            require (parameter->getValue() == before[index], "a preset changed a parameter it does not name");
    }
    require (!presets.isFactoryPreset && presets.currentFactoryIndex == 0 &&
                 presets.currentUserPresetFile == session.file &&
                 presets.currentPresetName == document->getStringAttribute ("presetName"),
             "a loaded preset did not become the current one");
    return 0;
}
