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

        // The name as registered, without what options such as a fixed iteration count append to it.
        const auto [entry, isFirst] = bestFigures.emplace (run.run_name.function_name, counter->second.value);
        if (!isFirst)
            entry->second = std::max (entry->second, counter->second.value);
    }
    ConsoleReporter::ReportRuns (runs);
}

Figures RealTimeFactorReporter::figures (const std::vector<std::string>& names) const
{
    Figures result;
    for (const auto& name : names)
        if (const auto entry = bestFigures.find (name); entry != bestFigures.end())
            result.emplace_back (name, entry->second);
    return result;
}

namespace
{
constexpr const char* heapBytesKey = "heap_bytes_per_instance";

/** The figures rounded to 1 / steps: further digits are noise. */
juce::var figuresObject (const Figures& figures, double steps)
{
    auto* values = new juce::DynamicObject();
    for (const auto& [name, figure] : figures)
        values->setProperty (juce::Identifier (name), std::round (figure * steps) / steps);
    return juce::var (values);
}

void printSection (const juce::var& baseline, const std::string& title, const Figures& figures, int decimals,
                   std::ostream& out)
{
    out << "\n" << title << "\n";
    out << std::left << std::setw (64) << "name" << std::right << std::setw (12) << "baseline"
        << std::setw (12) << "now" << std::setw (8) << "ratio"
        << "\n";

    for (const auto& [name, figure] : figures)
    {
        const auto& stored = baseline[juce::Identifier (name)];
        out << std::left << std::setw (64) << name << std::right << std::fixed
            << std::setprecision (decimals);
        if (stored.isDouble() || stored.isInt() || stored.isInt64())
        {
            const auto reference = static_cast<double> (stored);
            out << std::setw (12) << reference << std::setw (12) << figure << std::setw (8)
                << std::setprecision (2) << figure / reference << "\n";
        }
        else
        {
            out << std::setw (12) << "-" << std::setw (12) << figure << std::setw (8) << "new"
                << "\n";
        }
    }
}
} // namespace

bool writeBaseline (const juce::File& file, const Measured& measured)
{
    auto* root = new juce::DynamicObject();
    root->setProperty (
        "description",
        "Real-time factor (seconds of audio per CPU second) of processBlock, stereo, per setting "
        "(sample rate, block size, input) and case, ours and the peer reverb's; heap bytes held "
        "by one instance after construction and prepareToPlay. Remeasure with scripts/bench "
        "--update-baseline.");
    root->setProperty ("cpu", juce::SystemStats::getCpuModel());
    root->setProperty (realTimeFactorCounter, figuresObject (measured.realTimeFactors, 100.0));
    root->setProperty (heapBytesKey, figuresObject (measured.heapBytes, 1.0));

    return file.replaceWithText (juce::JSON::toString (juce::var (root)) + "\n");
}

void printComparison (const juce::File& baselineFile, const Measured& measured, std::ostream& out)
{
    const auto baseline = juce::JSON::parse (baselineFile);
    printSection (baseline[realTimeFactorCounter],
                  "Real-time factor against " + baselineFile.getFileName().toStdString() +
                      " (ratio above 1: faster)",
                  measured.realTimeFactors, 2, out);
    printSection (baseline[heapBytesKey],
                  "Heap bytes per instance against " + baselineFile.getFileName().toStdString() +
                      " (ratio above 1: more memory)",
                  measured.heapBytes, 0, out);
}
} // namespace tharn::bench
