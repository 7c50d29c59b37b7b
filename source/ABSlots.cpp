/*
 * Captures the sound parameters into a value tree and copies such entries from one tree to
 * another. One ID list decides which parameters a new slot holds and in what order. Slots hold
 * plain values rather than normalised ones, and the trees are edited with a null undo manager, so
 * building them leaves no undo steps.
 */
#include "ABSlots.h"

#include "Parameters.h"

namespace tharn
{
namespace
{
const juce::Identifier parameterTreeType{"PARAMETERS"};
}

const std::array<juce::String, 16>& getABParameterIDs()
{
    static const std::array<juce::String, 16> ids{
        ParamID::inputGain, ParamID::outputGain, ParamID::memory,     ParamID::confession,
        ParamID::burden,    ParamID::tharn,      ParamID::shame,      ParamID::spiral,
        ParamID::erase,     ParamID::punishment, ParamID::decay,      ParamID::collapse,
        ParamID::mix,       ParamID::mode,       ParamID::oversample, ParamID::sync};
    return ids;
}

juce::ValueTree makeABSlot (juce::AudioProcessorValueTreeState& parameters, const juce::Identifier& type)
{
    juce::ValueTree slot (type);
    for (const auto& id : getABParameterIDs())
    {
        // Checked here because getParameterPlainValue returns 0 for an unknown ID, which would be
        // stored like a real value.
        if (parameters.getParameter (id) == nullptr)
            continue;

        juce::ValueTree entry (ParameterEntry::type);
        entry.setProperty (ParameterEntry::id, id, nullptr);
        entry.setProperty (ParameterEntry::value,
                           static_cast<double> (getParameterPlainValue (parameters, id)), nullptr);
        slot.appendChild (entry, nullptr);
    }
    return slot;
}

juce::ValueTree copyABSlotAs (const juce::ValueTree& source, const juce::Identifier& type)
{
    juce::ValueTree copy (type);

    if (source.hasType (parameterTreeType))
    {
        // A value tree state keeps its own entry format; only the A/B parameters are taken, in list order.
        for (const auto& id : getABParameterIDs())
        {
            const auto entry = source.getChildWithProperty (ParameterEntry::id, id);
            // A tree can have only one parent, hence the copy.
            if (entry.isValid())
                copy.appendChild (entry.createCopy(), nullptr);
        }
        return copy;
    }

    // The tree found has the type tested above, so this recursion goes one level deep.
    if (const auto parameterTree = source.getChildWithName (parameterTreeType); parameterTree.isValid())
        return copyABSlotAs (parameterTree, type);

    for (const auto& entry : source)
        if (entry.hasType (ParameterEntry::type))
            copy.appendChild (entry.createCopy(), nullptr);
    return copy;
}
} // namespace tharn
