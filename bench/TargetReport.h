#pragma once

#include "BaselineReport.h"

#include <ostream>
#include <string>
#include <vector>

// The performance target: in every setting with noise in, our real-time factor is at least twice the peer
// reverb's, measured in the same run; at blocks of 32 a sample costs at most 1.3 times what it costs at
// blocks of 512.
namespace tharn::bench
{
inline constexpr double targetRatioToPeer = 2.0;
inline constexpr double targetSmallBlockCost = 1.3;

/** "processBlock/48000Hz/512/noise/Tape Grief": our processor in a setting and one case of its
    parameters. */
std::string processorBenchmarkName (const Setting& setting, const std::string& caseName);

/** Prints, per setting and case, our real-time factor, the peer's and their ratio; then the cost per
    sample at blocks of 32 against blocks of 512 per case; then each target against the worst case
    measured. Settings and cases without a figure (left out by a filter, or the peer missing) are
    skipped. */
void printTargetReport (const std::vector<std::string>& caseNames, const Figures& realTimeFactors,
                        std::ostream& out);

/** Prints the heap bytes held by one instance, ours and the peer's, per memory sample rate. */
void printMemoryReport (const Figures& heapBytes, std::ostream& out);

/** "processor/48000Hz" or "peer/48000Hz": the name of a memory figure. */
std::string memoryFigureName (const std::string& processor, double sampleRate);
} // namespace tharn::bench
