/*
 * Turns the command-line options into a ProcessorSetup once, then replays that setup onto any
 * number of processors. The resolving half does the checking: it looks IDs and ranges up in the
 * reference processor without setting anything there, and throws at the first problem. The
 * applying half checks nothing, so it relies on a setup that came from the resolving half. File
 * problems and usage problems leave through two small helpers, which fix the exit code for each
 * kind.
 */
#include "ProcessorSetup.h"

#include "ParameterText.h"
#include "RenderError.h"
#include "presets/FactoryPresets.h"

#include <cmath>

namespace tharn::render
{
namespace
{
[[noreturn]] void failUsage (const juce::String& reason)
{
    throw RenderError (ExitCode::usage, reason);
}

[[noreturn]] void failInput (const juce::String& reason)
{
    throw RenderError (ExitCode::unreadableInput, reason);
}

// A folder would also fail the existsAsFile test, so it is tested first to get a message of its
// own.
void requireExistingFile (const juce::File& file, const juce::String& what)
{
    if (file.isDirectory())
        failInput ("cannot read " + what + " " + file.getFullPathName() + ": it is a folder");
    if (!file.existsAsFile())
        failInput ("cannot read " + what + " " + file.getFullPathName() + ": no such file");
}

// The plug-in ignores a state it cannot read, so a damaged file would silently render with the
// construction settings; here it is an error.
juce::MemoryBlock readStateFile (const juce::File& file)
{
    requireExistingFile (file, "state file");
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        failInput ("cannot read state file " + file.getFullPathName());

    // The XML is decoded only to check it. The setup keeps the raw bytes, because
    // setStateInformation takes the binary form.
    const auto xml =
        juce::AudioProcessor::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));
    if (xml == nullptr)
        failInput (file.getFullPathName() + " is not a saved plug-in state");
    // Either of the two root tags is accepted; a state that decodes properly but has another root,
    // such as one from a different plug-in, is refused by name.
    if (!xml->hasTagName ("TharnMachineState") && !xml->hasTagName ("PARAMETERS"))
        failInput (file.getFullPathName() + " holds a <" + xml->getTagName() +
                   "> document, not a state of The Tharn Device");
    return data;
}

// Like the state, a user preset the plug-in cannot use is ignored by it without a word.
void checkUserPresetFile (const juce::File& file)
{
    requireExistingFile (file, "user preset");
    juce::XmlDocument document (file);
    const auto xml = document.getDocumentElement();
    if (xml == nullptr)
    {
        // The parser has an error to report only after getDocumentElement has run, and the text
        // may be empty, hence the fallback wording.
        const auto parseError = document.getLastParseError();
        failInput (file.getFullPathName() + " is not a preset: " +
                   (parseError.isNotEmpty() ? parseError : juce::String ("not an XML document")));
    }
    if (!xml->hasTagName ("TharnMachinePreset"))
        failInput (file.getFullPathName() + " is not a preset: its root is <" + xml->getTagName() +
                   ">, not <TharnMachinePreset>");
    if (xml->getChildByName ("Parameters") == nullptr)
        failInput (file.getFullPathName() + " is not a preset: it has no <Parameters> element");
}

int findFactoryPreset (const juce::String& nameOrIndex)
{
    const auto& presets = getFactoryPresets();
    const int count = static_cast<int> (presets.size());

    // Digits name an index; four are plenty and cannot overflow.
    if (nameOrIndex.containsOnly ("0123456789") && nameOrIndex.length() <= 4)
        if (const int index = nameOrIndex.getIntValue(); index < count)
            return index;
    // A number outside the list ends up here too, so a preset whose name is all digits can still
    // be found. With 10 presets, "3" returns index 3 above, while "12" is compared with the names.
    // If two names match, the lower index wins.
    for (int index = 0; index < count; ++index)
        if (presets[static_cast<size_t> (index)].name.equalsIgnoreCase (nameOrIndex))
            return index;

    failUsage ("unknown preset '" + nameOrIndex + "' (see --list-presets)");
}

ParameterChange checkAssignment (juce::AudioProcessorValueTreeState& parameters,
                                 const ParameterAssignment& assignment)
{
    const auto* parameter = parameters.getParameter (assignment.id);
    if (parameter == nullptr)
        failUsage ("unknown parameter ID '" + assignment.id + "' (see --list-params)");

    // The text may carry a unit or a choice name; what comes back is in plain units and not yet
    // limited to the range.
    const auto value = parsePlainValue (*parameter, assignment.valueText);
    if (!value)
        failUsage ("malformed value '" + assignment.valueText + "' for " + assignment.id + " (expected " +
                   describeRange (*parameter) + ")");

    // A choice or switch has no value between its steps; rounding 2.6 to a mode would guess.
    if (!parameter->getAllValueStrings().isEmpty() && *value != std::floor (*value))
        failUsage ("malformed value '" + assignment.valueText + "' for " + assignment.id +
                   " (expected a whole number or a name: " + describeChoices (*parameter) + ")");

    const auto& range = parameter->getNormalisableRange();
    // Out-of-range numbers are warned about and limited, not refused: in a range of 0 to 10, "12"
    // becomes 10. This follows the whole-number check, so for a choice with values 0 to 5, "7"
    // becomes 5 but "7.5" is an error.
    const auto clamped =
        juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *value);
    if (clamped != *value)
        printWarning (assignment.id + "=" + assignment.valueText + " is outside " +
                      describeRange (*parameter) + "; using " +
                      formatPlainValue (static_cast<float> (clamped)));

    return {assignment.id, static_cast<float> (clamped)};
}
} // namespace

ProcessorSetup resolveProcessorSetup (const RenderOptions& options, TharnMachineAudioProcessor& reference)
{
    ProcessorSetup setup;
    // Presets and assignments are checked before the files below are opened, so a command line
    // with both kinds of mistake exits with the usage code.
    if (options.preset.isNotEmpty())
        setup.factoryPreset = findFactoryPreset (options.preset);
    for (const auto& assignment : options.assignments)
        setup.changes.push_back (checkAssignment (reference.parameters, assignment));

    // A default-constructed File means the option was not given.
    if (options.stateFile != juce::File())
        setup.state = readStateFile (options.stateFile);
    if (options.userPreset != juce::File())
    {
        checkUserPresetFile (options.userPreset);
        setup.userPreset = options.userPreset;
    }
    return setup;
}

// Later steps win over earlier ones. The parameter changes come last so that neither the state nor
// a preset can overwrite them, and if an ID is repeated its last value stands.
void applyProcessorSetup (const ProcessorSetup& setup, TharnMachineAudioProcessor& processor)
{
    if (!setup.state.isEmpty())
        processor.setStateInformation (setup.state.getData(), static_cast<int> (setup.state.getSize()));
    if (setup.factoryPreset)
        processor.presetManager.loadFactoryPreset (*setup.factoryPreset);
    // With both kinds of preset in the setup, the user preset is loaded on top of the factory one.
    if (setup.userPreset != juce::File())
        processor.presetManager.loadUserPreset (setup.userPreset);
    for (const auto& change : setup.changes)
        setParameterPlainValue (processor.parameters, change.id, change.value);
}
} // namespace tharn::render
