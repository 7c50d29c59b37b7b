/*
 * Writes two plain-text tables, parameters and factory presets, to a stream the caller picks; the
 * index at the start of a row is padded to two columns.
 */
#include "Listings.h"

#include "ParameterText.h"
#include "presets/FactoryPresets.h"

namespace tharn::render
{
void printParameterList (TharnMachineAudioProcessor& processor, std::ostream& out)
{
    const auto& hostOrder = processor.getParameters();
    for (int index = 0; index < hostOrder.size(); ++index)
    {
        // Skipping an entry does not renumber the rest, so the printed index stays the host's own.
        const auto* parameter = dynamic_cast<const juce::RangedAudioParameter*> (hostOrder[index]);
        if (parameter == nullptr)
            continue;

        // The stored default is a proportion from 0 to 1; in a linear range of 0 to 10, 0.5 prints
        // as 5.
        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        out << juce::String (index).paddedLeft (' ', 2) << "  "
            << parameter->getParameterID().paddedRight (' ', 12) << "  "
            << parameter->getName (64).paddedRight (' ', 12) << "  " << describeRange (*parameter)
            << "  default " << formatPlainValue (defaultValue) << "\n";
    }
}

void printPresetList (std::ostream& out)
{
    const auto& presets = getFactoryPresets();
    for (size_t index = 0; index < presets.size(); ++index)
        out << juce::String (static_cast<int> (index)).paddedLeft (' ', 2) << "  " << presets[index].name
            << "\n";
}
} // namespace tharn::render
