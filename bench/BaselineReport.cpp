#include "BaselineReport.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

namespace tharn::bench
{
void RealTimeFactorReporter::ReportRuns (const std::vector<Run>& runs)
{
    for (const auto& run : runs)
    {
        const auto counter = run.counters.find (realTimeFactorCounter);
        if (run.run_type != Run::RT_Iteration || run.error_occurred || counter == run.counters.end())
            continue;

        const auto [entry, isFirst] = bestFigures.emplace (run.run_name.str(), counter->second.value);
        if (isFirst)
            order.push_back (entry->first);
        else
            entry->second = std::max (entry->second, counter->second.value);
    }
    ConsoleReporter::ReportRuns (runs);
}

Figures RealTimeFactorReporter::figures() const
{
    Figures result;
    for (const auto& name : order)
        result.emplace_back (name, bestFigures.at (name));
    return result;
}

bool writeBaseline (const juce::File& file, const Figures& figures)
{
    auto* values = new juce::DynamicObject();
    for (const auto& [name, figure] : figures)
        values->setProperty (juce::Identifier (name),
                             std::round (figure * 100.0) / 100.0); // further digits are noise

    auto* root = new juce::DynamicObject();
    root->setProperty ("description", "Real-time factor (seconds of audio per CPU second) of processBlock, "
                                      "stereo, block 512. Remeasure with scripts/bench --update-baseline.");
    root->setProperty ("cpu", juce::SystemStats::getCpuModel());
    root->setProperty (realTimeFactorCounter, juce::var (values));

    return file.replaceWithText (juce::JSON::toString (juce::var (root)) + "\n");
}

void printComparison (const juce::File& baselineFile, const Figures& figures, std::ostream& out)
{
    const auto baseline = juce::JSON::parse (baselineFile)[realTimeFactorCounter];

    out << "\nReal-time factor against " << baselineFile.getFileName() << " (ratio above 1: faster)\n";
    out << std::left << std::setw (52) << "benchmark" << std::right << std::setw (10) << "baseline"
        << std::setw (10) << "now" << std::setw (8) << "ratio"
        << "\n";

    out << std::fixed << std::setprecision (2);
    for (const auto& [name, figure] : figures)
    {
        const auto& stored = baseline[juce::Identifier (name)];
        out << std::left << std::setw (52) << name << std::right;
        if (stored.isDouble() || stored.isInt())
        {
            const auto reference = static_cast<double> (stored);
            out << std::setw (10) << reference << std::setw (10) << figure << std::setw (8)
                << figure / reference << "\n";
        }
        else
        {
            out << std::setw (10) << "-" << std::setw (10) << figure << std::setw (8) << "new"
                << "\n";
        }
    }
}
} // namespace tharn::bench
