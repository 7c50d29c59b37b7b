// Arbitrary bytes given to setStateInformation, as a damaged or foreign host project would give them.
// Nothing may crash or hang. Data that does not hold the plug-in's state document or a bare parameter tree
// changes nothing at all; whatever is restored keeps every parameter within its range, saves and restores to
// itself, and plays a block that stays finite and within the output ceiling.
#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "WellFormedText.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using tharn::fuzz::require;

constexpr float outputCeiling = 0.94406086f;

struct Session
{
    Session()
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
        processor.getStateInformation (initialState);
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    TharnMachineAudioProcessor processor;
    juce::MemoryBlock initialState;
};

juce::MemoryBlock savedState (TharnMachineAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

void restore (TharnMachineAudioProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
}

std::vector<float> parameterValues (TharnMachineAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** Whether JUCE's binary XML wrapper ("VC2!", a positive little-endian length, the text) holds a document
    of one of the two kinds the plug-in restores. */
bool holdsRestorableDocument (const std::uint8_t* data, size_t size)
{
    constexpr size_t headerSize = 8;
    if (size <= headerSize || std::memcmp (data, "VC2!", 4) != 0)
        return false;
    const auto storedLength = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (data + 4));
    if (storedLength <= 0)
        return false;
    const auto length = std::min (static_cast<size_t> (storedLength), size - headerSize);
    if (!tharn::isWellFormedUtf8 (data + headerSize, length))
        return false;
    const auto text =
        juce::String::fromUTF8 (reinterpret_cast<const char*> (data + headerSize), static_cast<int> (length));
    if (!tharn::hasNoInnerProcessingInstruction (text))
        return false;
    const auto document = juce::parseXML (text);
    // Compared exactly, as value tree types are; JUCE's XmlElement::hasTagName ignores case.
    return document != nullptr && tharn::hasUniquePropertyNames (juce::ValueTree::fromXml (*document)) &&
           (document->getTagName() == "TharnMachineState" || document->getTagName() == "PARAMETERS");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static Session session;
    auto& processor = session.processor;

    // Every input starts from the same state, so that a finding replays on its own.
    restore (processor, session.initialState);
    const auto before = savedState (processor);

    processor.setStateInformation (data, static_cast<int> (size));
    const auto after = savedState (processor);
    if (!holdsRestorableDocument (data, size))
        require (after == before, "data that holds no state document changed the state");

    const auto values = parameterValues (processor);
    for (const float value : values)
        require (std::isfinite (value) && value >= 0.0f && value <= 1.0f, "a parameter left its range");

    restore (processor, after);
    require (parameterValues (processor) == values, "restoring a saved state changed a parameter");
    require (savedState (processor) == after, "a saved state did not restore to itself");

    juce::AudioBuffer<float> block (2, 64);
    for (int n = 0; n < block.getNumSamples(); ++n)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, n, 0.5f * std::sin (0.1f * static_cast<float> (n)));
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < block.getNumSamples(); ++n)
        {
            const float v = block.getSample (ch, n);
            require (std::isfinite (v) && std::abs (v) <= outputCeiling, "the output left its bounds");
        }
    return 0;
}
