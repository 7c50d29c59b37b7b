#pragma once

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace tharn::bench
{
/** The counter every benchmark reports: seconds of audio processed per CPU second. */
inline constexpr const char* realTimeFactorCounter = "realtime_factor";

/** Benchmark name and real-time factor, in the order the benchmarks ran. */
using Figures = std::vector<std::pair<std::string, double>>;

/** The console report, plus each benchmark's real-time factor kept for the baseline comparison: the best
    of its repetitions, the one least disturbed by other work on the machine. */
class RealTimeFactorReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override;

    Figures figures() const;

private:
    std::vector<std::string> order;
    std::map<std::string, double> bestFigures;
};

/** Writes the figures as the new baseline file. False when it cannot be written. */
bool writeBaseline (const juce::File& file, const Figures& figures);

/** Prints baseline, measured figure and their ratio (above 1: faster than the baseline) per benchmark. */
void printComparison (const juce::File& baselineFile, const Figures& figures, std::ostream& out);
} // namespace tharn::bench
