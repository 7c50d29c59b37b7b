#pragma once

#include "BlockBenchmark.h"

#include <map>
#include <string>
#include <vector>

namespace tharn::bench
{
/** Name and figure, in the order they were measured. */
using Figures = std::vector<std::pair<std::string, double>>;

/** The console report, plus each benchmark's real-time factor kept for the comparisons: the best of its
    repetitions, the one least disturbed by other work on the machine. */
class RealTimeFactorReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override;

    /** The figures of the named benchmarks that ran, in the order of the names: with the repetitions in
        random order, benchmarks finish in no particular order. */
    Figures figures (const std::vector<std::string>& names) const;

private:
    std::map<std::string, double> bestFigures;
};

/** What one run of the benchmark measured. */
struct Measured
{
    Figures realTimeFactors;
    /** Heap bytes held by one prepared instance, named "processor/48000Hz", "peer/48000Hz" and so on. */
    Figures heapBytes;
};

/** Writes the figures as the new baseline file. False when it cannot be written. */
bool writeBaseline (const juce::File& file, const Measured& measured);

/** Prints baseline, measured figure and their ratio per benchmark and per memory figure. */
void printComparison (const juce::File& baselineFile, const Measured& measured, std::ostream& out);
} // namespace tharn::bench
