/*
 * Keeps the best real-time factor of each benchmark while Google Benchmark reports its runs, then
 * stores the measured figures as a JSON baseline or prints them beside a stored one. ReportRuns
 * fills a map during the run, and figures() reads it afterwards in the caller's order of names, so
 * it has to be called once the benchmarks have finished. Writing and comparing share the same two
 * section keys, so a file from writeBaseline can be looked up by printComparison.
 */
#include "BaselineReport.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

namespace tharn::bench
{
void RealTimeFactorReporter::ReportRuns (const std::vector<Run>& runs)
{
    for (const auto& run : runs)
    {
        const auto counter = run.counters.find (realTimeFactorCounter);
        // Aggregate rows such as a mean or median are not measurements of their own, and a failed
        // run has no usable figure; neither may enter the maximum.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || counter == run.counters.end())
            continue;

        // The name as registered, without what options such as a fixed iteration count append to it.
        const auto [entry, isFirst] = bestFigures.emplace (run.run_name.function_name, counter->second.value);
        // emplace leaves an existing entry alone, so a repetition has to be merged by hand: 40.0,
        // then 42.5, then 41.0 ends at 42.5.
        if (!isFirst)
            entry->second = std::max (entry->second, counter->second.value);
    }
    // The console gets every run, including those skipped above.
    ConsoleReporter::ReportRuns (runs);
}

Figures RealTimeFactorReporter::figures (const std::vector<std::string>& names) const
{
    // A name without an entry is left out, so the result can be shorter than names.
    Figures result;
    for (const auto& name : names)
        if (const auto entry = bestFigures.find (name); entry != bestFigures.end())
            result.emplace_back (name, entry->second);
    return result;
}

namespace
{
constexpr const char* heapBytesKey = "heap_bytes_per_instance";

/** A JSON object of the figures, each written with the given number of decimals: further digits are
    noise, and JUCE's own writer gives every double seventeen significant digits. */
juce::String figuresObject (const Figures& figures, int decimals)
{
    juce::StringArray members;
    for (const auto& [name, figure] : figures)
    {
        std::ostringstream number;
        number << std::fixed << std::setprecision (decimals) << figure;
        // JSON::toString quotes and escapes the name; the number goes in as bare text to keep its
        // fixed decimals.
        members.add ("    " + juce::JSON::toString (juce::String (name)) + ": " + number.str());
    }
    return "{\n" + members.joinIntoString (",\n") + "\n  }";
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
        // When the section is absent, the lookup yields a void value and the row falls through to
        // "new".
        const auto& stored = baseline[juce::Identifier (name)];
        // Stream formatting persists, so each row restores the alignment and precision that the
        // header or the previous row's ratio changed.
        out << std::left << std::setw (64) << name << std::right << std::fixed
            << std::setprecision (decimals);
        // Heap bytes are written without decimals and parse as integers, real-time factors as
        // doubles, so both kinds count as a stored figure.
        if (stored.isDouble() || stored.isInt() || stored.isInt64())
        {
            const auto reference = static_cast<double> (stored);
            // The ratio is now over baseline: 50 against a stored 40 prints 1.25.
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
    const juce::String description =
        "Real-time factor (seconds of audio per CPU second) of processBlock, stereo, per setting (sample "
        "rate, "
        "block size, input) and case, ours and the peer reverb's; heap bytes held by one instance after "
        "construction and prepareToPlay. Remeasure with scripts/bench --update-baseline.";
    const auto text = "{\n  \"description\": " + juce::JSON::toString (description) +
                      ",\n  \"cpu\": " + juce::JSON::toString (juce::SystemStats::getCpuModel()) + ",\n  \"" +
                      realTimeFactorCounter + "\": " + figuresObject (measured.realTimeFactors, 2) +
                      ",\n  \"" + heapBytesKey + "\": " + figuresObject (measured.heapBytes, 0) + "\n}\n";
    return file.replaceWithText (text);
}

void printComparison (const juce::File& baselineFile, const Measured& measured, std::ostream& out)
{
    // A missing or malformed file parses to a void value, which makes every row "new" instead of
    // stopping the report.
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
