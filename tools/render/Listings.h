#pragma once

#include "PluginProcessor.h"

#include <ostream>

namespace tharn::render
{
/** One line per parameter in host order: index, ID, name, range and default in plain units. */
void printParameterList (TharnMachineAudioProcessor& processor, std::ostream& out);

/** One line per factory preset: its index (the host's program number) and name. */
void printPresetList (std::ostream& out);
} // namespace tharn::render
