/*
 * Hosts the built VST3 or LV2 bundle inside the test process, plays a fixed scenario through it
 * and compares the audio with a reference from a separate program. A BundleHost scans, loads and
 * prepares an instance. Parameter lookups then translate between the format's parameter IDs and
 * the plug-in's own, and the state helpers peel off the format's wrapping until the plug-in's XML
 * is left. Parameters reach the plug-in only with a processed block, so they are set and delivered
 * before the scenario is rendered. Sessions share one temporary home folder that lasts until the
 * process ends.
 */
#include "HostedPlugin.h"

#include "PluginContract.h"
#include "WindowManagerAtoms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace tharn::hosttest
{
namespace
{
/** A home folder for the whole test process whose ".lv2" folder links to the built LV2 bundle. */
class TemporaryHome
{
public:
    TemporaryHome()
        // Named uniquely: test processes run in parallel, and each removes its own home when it ends.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("tharn-host-home-" + juce::Uuid().toString()))
    {
        const juce::File bundle (THARN_LV2_BUNDLE);
        // The folder must exist before the link is made in it. The link keeps the bundle's own
        // folder name and replaces a link of that name.
        const auto lv2Folder = folder.getChildFile (".lv2");
        lv2Folder.createDirectory();
        bundle.createSymbolicLink (lv2Folder.getChildFile (bundle.getFileName()), true);
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    // Passing false keeps the deletion from following symbolic links, so the link goes and the
    // built bundle behind it stays.
    ~TemporaryHome() { folder.deleteRecursively (false); }

private:
    juce::File folder;
};

void useTemporaryHome()
{
    // A function-local static is built on the first call and destroyed at process exit, so later
    // sessions reuse the same folder and HOME is set once.
    static const TemporaryHome home;
}

juce::String bundleIdentifier (Format format)
{
    // The VST3 format is asked by file path, the LV2 format by plug-in URI.
    return format == Format::vst3 ? juce::String (THARN_VST3_BUNDLE) : juce::String (THARN_LV2_URI);
}

// JUCE's VST3 wrapper numbers each parameter by the hash of its string ID with the sign bit cleared; hosts
// store these numbers in their projects.
juce::String vst3ParameterNumber (const juce::String& id)
{
    // The cast to unsigned comes first so that a negative hash is masked as plain bits: -1 becomes
    // 0xffffffff, then 0x7fffffff, and is written as "2147483647".
    return juce::String (static_cast<juce::uint32> (id.hashCode()) & 0x7fffffffu);
}

// JUCE's LV2 wrapper names each parameter "<plug-in URI>:<parameter ID>", and JUCE's LV2 host marks such
// parameter URIs with "des:".
const juce::String lv2ParameterPrefix = "des:" + juce::String (THARN_LV2_URI) + ":";

/** JUCE's binary XML wrapper: "VC2!", a little-endian length, then the XML text. */
std::unique_ptr<juce::XmlElement> readBinaryXml (const void* data, size_t size)
{
    constexpr size_t headerSize = 8;
    // The size test runs first, so the comparison never reads past a short block. A block with a
    // header but no text counts as unreadable too.
    if (size <= headerSize || std::memcmp (data, "VC2!", 4) != 0)
        return nullptr;
    const auto* bytes = static_cast<const char*> (data);
    const auto storedLength = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    // The length is capped by the bytes present: a block of 20 bytes that claims 100 yields 12. A
    // smaller stored length cuts off whatever follows the XML, which VST3 state depends on.
    const auto length = std::min (storedLength, size - headerSize);
    return juce::parseXML (juce::String::fromUTF8 (bytes + headerSize, static_cast<int> (length)));
}

std::unique_ptr<juce::XmlElement> readBinaryXml (const juce::MemoryBlock& block)
{
    return readBinaryXml (block.getData(), block.getSize());
}

/** JUCE's LV2 wrapper saves the plug-in's state data base64-encoded in one string property of the LV2
    state, which JUCE's LV2 host hands out as Turtle text. */
juce::MemoryBlock pluginDataInLv2State (const juce::String& turtle)
{
    // The closing bracket belongs to the search text, so that a longer property name beginning the
    // same way does not match. The value is then the text between the next two quotes. Without the
    // property the result is an empty block, which readBinaryXml turns into null.
    const auto property = juce::String (THARN_LV2_URI) + ":StateString>";
    const auto afterProperty = turtle.fromFirstOccurrenceOf (property, false, false);
    const auto literal =
        afterProperty.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock data;
    data.fromBase64Encoding (literal.trim());
    return data;
}
} // namespace

const char* formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

// GoogleTest finds this function through the namespace of its argument, so it has to stay beside
// Format for test parameters to print as names.
void PrintTo (Format format, std::ostream* stream)
{
    *stream << formatName (format);
}

BundleHost::BundleHost (Format formatUnderTest)
    : format (formatUnderTest)
{
    // HOME has to point at the temporary folder before the LV2 format is created and looks for
    // bundles there.
    useTemporaryHome();
    provideWindowManagerAtoms();
    if (format == Format::vst3)
        formatManager.addFormat (new juce::VST3PluginFormat());
    else
        formatManager.addFormat (new juce::LV2PluginFormat());
}

BundleHost::~BundleHost() = default;

juce::File BundleHost::pluginBinary() const
{
    const juce::File bundle (format == Format::vst3 ? THARN_VST3_BUNDLE : THARN_LV2_BUNDLE);
    // The search is recursive because the binary may lie in a subfolder of the bundle. If there is
    // no match, getFirst gives a default, empty File.
    return bundle.findChildFiles (juce::File::findFiles, true, "*.so").getFirst();
}

juce::OwnedArray<juce::PluginDescription> BundleHost::scan()
{
    juce::OwnedArray<juce::PluginDescription> found;
    formatManager.getFormat (0)->findAllTypesForFile (found, bundleIdentifier (format));
    return found;
}

std::unique_ptr<juce::AudioPluginInstance> BundleHost::load (double sampleRate, int blockSize)
{
    const auto found = scan();
    // ADD_FAILURE records the failure without leaving the function, so each error path returns
    // null itself and callers must check for it.
    if (found.isEmpty())
    {
        ADD_FAILURE() << formatName (format) << " scan found nothing at " << bundleIdentifier (format);
        return nullptr;
    }

    juce::String error;
    auto instance = formatManager.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
    if (instance == nullptr)
    {
        ADD_FAILURE() << formatName (format) << " instantiation failed: " << error;
        return nullptr;
    }

    // prepareToPlay does not by itself store the rate and block size in JUCE's processor base
    // class. This call does, so it comes first.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}

juce::String BundleHost::pluginParameterId (const juce::AudioProcessorParameter& parameter) const
{
    const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    if (hosted == nullptr)
        return {};

    const auto formatId = hosted->getParameterID();
    // Stripping the prefix leaves the plug-in's ID. A parameter URI without the prefix is not the
    // plug-in's own and gives an empty string.
    if (format == Format::lv2)
        return formatId.startsWith (lv2ParameterPrefix) ? formatId.substring (lv2ParameterPrefix.length())
                                                        : juce::String();

    // A hash cannot be turned back into an ID, so the number is compared with that of each
    // contract in the table. A number that matches none gives an empty string.
    for (const auto& contract : parameterContracts())
        if (formatId == vst3ParameterNumber (contract.id))
            return contract.id;
    return {};
}

std::vector<juce::AudioProcessorParameter*>
BundleHost::pluginParameters (juce::AudioPluginInstance& instance) const
{
    // The pointers belong to the instance and must not be used after it is destroyed.
    std::vector<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (pluginParameterId (*parameter).isNotEmpty())
            result.push_back (parameter);
    return result;
}

juce::AudioProcessorParameter* BundleHost::findParameter (juce::AudioPluginInstance& instance,
                                                          const juce::String& id) const
{
    // The ID must not be empty, because parameters without a plug-in ID report an empty one and
    // the first of them would match.
    for (auto* parameter : instance.getParameters())
        if (pluginParameterId (*parameter) == id)
            return parameter;
    return nullptr;
}

std::unique_ptr<juce::XmlElement> BundleHost::savedPluginState (juce::AudioPluginInstance& instance) const
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);
    return pluginStateFrom (hostState);
}

std::unique_ptr<juce::XmlElement> BundleHost::pluginStateFrom (const juce::MemoryBlock& hostState) const
{
    // LV2 has one layer to remove: the string property holds the plug-in's binary XML directly.
    if (format == Format::lv2)
        return readBinaryXml (pluginDataInLv2State (hostState.toString()));

    // JUCE's VST3 host keeps the component's state base64-encoded in its own binary XML; the wrapper
    // writes the plug-in's data first and its private data after it.
    const auto hostDocument = readBinaryXml (hostState);
    if (hostDocument == nullptr)
        return nullptr;
    const auto* component = hostDocument->getChildByName ("IComponent");
    if (component == nullptr)
        return nullptr;
    // The second layer is binary XML again. Its stored length ends the plug-in's document, so the
    // wrapper's private data after it is not parsed.
    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    return readBinaryXml (componentState);
}

float BundleHost::plainValue (const juce::AudioProcessorParameter& parameter) const
{
    // A parameter outside the contract table has no known range, so its normalised value is
    // returned as it is.
    const auto* contract = findContract (pluginParameterId (parameter));
    if (contract == nullptr)
        return parameter.getValue();
    if (format == Format::vst3)
        return contract->range.convertFrom0to1 (parameter.getValue());
    // With a range from 2 to 10, a held value of 0.25 gives 2 + 0.25 * 8 = 4.
    return contract->range.start + parameter.getValue() * (contract->range.end - contract->range.start);
}

void BundleHost::setParameterFromText (juce::AudioProcessorParameter& parameter,
                                       const juce::String& text) const
{
    const auto* contract = findContract (pluginParameterId (parameter));
    // Choices are spread evenly from 0 to 1: the second of three has index 1 and becomes 1 / 2 =
    // 0.5. The division relies on a choice list having at least two entries. Text that is not a
    // listed choice gives -1 and goes to the parameter's own parser.
    const int choice = contract != nullptr ? contract->choices.indexOf (text) : -1;
    const float value = choice >= 0
                            ? static_cast<float> (choice) / static_cast<float> (contract->choices.size() - 1)
                            : parameter.getValueForText (text);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

void BundleHost::applyScenarioParameters (juce::AudioPluginInstance& instance) const
{
    for (const auto& setting : scenarioParameters)
    {
        auto* parameter = findParameter (instance, setting.id);
        if (parameter == nullptr)
        {
            ADD_FAILURE() << "no parameter " << setting.id;
            // Carrying on after a missing parameter lets one run report all that are missing.
            continue;
        }
        setParameterFromText (*parameter, setting.text);
    }
    deliverParameterChanges (instance);
}

juce::AudioBuffer<float> BundleHost::playScenario (juce::AudioPluginInstance& instance,
                                                   BlockSchedule schedule) const
{
    // Rendering prepares the instance again afterwards, so the silence that carried the changes
    // does not become part of the scenario.
    applyScenarioParameters (instance);
    return renderScenarioInput (instance, schedule);
}

juce::AudioBuffer<float> renderScenarioInput (juce::AudioPluginInstance& instance, BlockSchedule schedule)
{
    instance.releaseResources();
    instance.prepareToPlay (scenarioSampleRate, scenarioMaxBlockSize);

    auto audio = makeScenarioInput();
    juce::MidiBuffer midi;
    int start = 0;
    for (const int size : blockSizesFor (schedule))
    {
        // The block is a view into audio, not a copy, so processing replaces the input in place.
        // Sizes of 64 and 32 would cover samples 0 to 63 and 64 to 95. Together the sizes must not
        // exceed the input's length.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), scenarioChannels, start, size);
        instance.processBlock (block, midi);
        start += size;
    }
    return audio;
}

void dispatchMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool dispatchMessagesUntil (const std::function<bool()>& condition)
{
    // The limit is ten seconds. The condition is tested before any dispatching, so one that
    // already holds returns at once; otherwise it is tested about every 10 ms.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        dispatchMessagesFor (10);
    }
    return true;
}

void deliverParameterChanges (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> silence (scenarioChannels, primingLength);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
}

std::optional<double> storedParameterValue (const juce::XmlElement& pluginState, const juce::String& id)
{
    // An empty result means the tree or the entry is absent, which keeps it apart from a stored
    // value of 0.
    if (const auto* tree = pluginState.getChildByName ("PARAMETERS"))
        if (const auto* entry = tree->getChildByAttribute ("id", id))
            return entry->getDoubleAttribute ("value");
    return std::nullopt;
}

Repreparation repreparationOf (Format format)
{
    return format == Format::vst3 ? Repreparation::sameInstance : Repreparation::newInstanceFromState;
}

juce::AudioBuffer<float> renderReference (BlockSchedule schedule, Repreparation repreparation)
{
    // The temporary file is deleted when this object goes out of scope, so it must live until the
    // data has been loaded.
    const juce::TemporaryFile output;
    juce::ChildProcess renderer;
    const juce::StringArray command{THARN_REFERENCE_RENDERER, scheduleName (schedule),
                                    repreparationName (repreparation), output.getFile().getFullPathName()};
    if (!renderer.start (command))
    {
        ADD_FAILURE() << "could not start " << THARN_REFERENCE_RENDERER;
        return {};
    }
    // Reading all output waits for the renderer to finish, so the exit code is asked for
    // afterwards. The text also explains a failure.
    const auto messages = renderer.readAllProcessOutput();
    if (renderer.getExitCode() != 0)
    {
        ADD_FAILURE() << "reference renderer failed: " << messages;
        return {};
    }

    juce::MemoryBlock data;
    output.getFile().loadFileAsData (data);
    // The exact size is checked because the copy below reads this many bytes without further
    // tests.
    const auto expectedBytes = sizeof (float) * static_cast<size_t> (scenarioChannels * scenarioLength);
    if (data.getSize() != expectedBytes)
    {
        ADD_FAILURE() << "reference output has " << data.getSize() << " bytes, expected " << expectedBytes;
        return {};
    }

    juce::AudioBuffer<float> result (scenarioChannels, scenarioLength);
    // The file holds whole channels one after another, not interleaved samples, so channel 1
    // starts scenarioLength floats in.
    for (int ch = 0; ch < scenarioChannels; ++ch)
        std::memcpy (result.getWritePointer (ch),
                     static_cast<const float*> (data.getData()) + ch * scenarioLength,
                     sizeof (float) * static_cast<size_t> (scenarioLength));
    return result;
}

int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const int channels = std::min (a.getNumChannels(), b.getNumChannels());
    const int length = std::min (a.getNumSamples(), b.getNumSamples());
    // Samples form the outer loop so that the earliest difference on any channel is found.
    // Comparing bytes tells 0.0 from -0.0 and treats NaNs with equal bits as the same.
    for (int n = 0; n < length; ++n)
        for (int ch = 0; ch < channels; ++ch)
            if (std::memcmp (a.getReadPointer (ch, n), b.getReadPointer (ch, n), sizeof (float)) != 0)
                return n;
    // Buffers of different shape never count as identical: if 100 and 90 samples agree as far as
    // both go, the result is 90. An empty buffer from a failed reference render gives 0 against
    // real audio.
    return a.getNumSamples() == b.getNumSamples() && a.getNumChannels() == b.getNumChannels() ? -1 : length;
}
} // namespace tharn::hosttest
