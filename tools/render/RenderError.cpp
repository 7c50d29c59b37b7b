/*
 * Writes one-line messages to stderr, flushed at once, which keeps them out of listings on stdout.
 */
#include "RenderError.h"

#include <iostream>

namespace tharn::render
{
void printError (const juce::String& reason)
{
    std::cerr << "tharn-render: " << reason << std::endl;
}

void printWarning (const juce::String& reason)
{
    std::cerr << "tharn-render: warning: " << reason << std::endl;
}
} // namespace tharn::render
