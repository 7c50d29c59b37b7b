/*
 * Turns named benchmark figures into plain-text tables and compares them with the targets. Both
 * reports load their figures into a FigureTable and look them up by a composed name, so a figure
 * that was not measured comes back as an empty optional rather than zero. The ratio table and the
 * block-cost table each gather their counted rows in a Worst, and printTargetReport turns those
 * two results into verdict lines. The outcome exists only in the printed text; nothing is returned
 * as pass or fail.
 */
#include "TargetReport.h"

#include "PeerReverb.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <optional>

namespace tharn::bench
{
namespace
{
class FigureTable
{
public:
    explicit FigureTable (const Figures& figures)
        : values (figures.begin(), figures.end())
    {
    }

    std::optional<double> find (const std::string& name) const
    {
        const auto entry = values.find (name);
        return entry == values.end() ? std::nullopt : std::optional<double> (entry->second);
    }

private:
    std::map<std::string, double> values;
};

/** The worst value seen so far of a figure that has a target, and where it was seen. */
struct Worst
{
    explicit Worst (bool lowerIsWorseToUse)
        : lowerIsWorse (lowerIsWorseToUse)
    {
    }

    void offer (double candidate, const std::string& place)
    {
        // An empty value means nothing has been offered yet, so the first candidate is taken
        // whatever it is. The comparison is strict, so a tie keeps the place seen first: offering
        // 1.8, 2.4 and 1.8 with lowerIsWorse set keeps the first 1.8.
        if (!value || (lowerIsWorse ? candidate < *value : candidate > *value))
        {
            value = candidate;
            where = place;
        }
    }

    bool lowerIsWorse;
    std::optional<double> value;
    std::string where;
};

void printFigure (std::ostream& out, std::optional<double> figure, int width)
{
    if (figure)
        out << std::setw (width) << *figure;
    else
        out << std::setw (width) << "-";
}

// Needs a non-empty worst.value, which the callers check first. They also work out met, because
// one target is a minimum and the other a maximum.
void printVerdict (std::ostream& out, const char* what, const Worst& worst, double target, bool met)
{
    out << what << ": " << *worst.value << " (" << worst.where << "); target " << target << ": "
        << (met ? "met" : "NOT met") << "\n";
}

Worst printRatiosToPeer (const std::vector<std::string>& caseNames, const FigureTable& table,
                         std::ostream& out)
{
    out << "\nOur real-time factor against the peer's, " << peerName
        << " at its defaults, measured in this run (target: ratio at least " << targetRatioToPeer
        << " with noise in)\n";
    out << std::left << std::setw (20) << "setting" << std::setw (30) << "case" << std::right
        << std::setw (10) << "ours" << std::setw (10) << "peer" << std::setw (8) << "ratio"
        << "\n";

    Worst lowest (true);
    for (const auto& setting : measuredSettings())
    {
        // The peer's name has no case in it, so one lookup serves the rows of this setting.
        const auto peer = table.find (peerBenchmarkName (setting));
        for (const auto& caseName : caseNames)
        {
            const auto ours = table.find (processorBenchmarkName (setting, caseName));
            if (!ours)
                continue;
            // Without a peer figure the row is still printed, with dashes for the peer and the
            // ratio. Ours at 50 against a peer at 20 gives 2.5; ours at 30 gives 1.5, below the
            // target of 2.
            const auto ratio = peer ? std::optional<double> (*ours / *peer) : std::nullopt;
            out << std::left << std::setw (20) << settingName (setting) << std::setw (30) << caseName
                << std::right;
            printFigure (out, ours, 10);
            printFigure (out, peer, 10);
            printFigure (out, ratio, 8);
            // Rows with another input are printed for information, but are neither marked nor
            // offered to the verdict.
            const bool counts = ratio && setting.input == Input::noise;
            // The unrounded ratio is compared, so 1.996 prints as 2.00 and is still marked as
            // below target.
            out << (counts && *ratio < targetRatioToPeer ? "  below target" : "") << "\n";
            if (counts)
                lowest.offer (*ratio, settingName (setting) + ", " + caseName);
        }
    }
    return lowest;
}

Worst printSmallBlockCosts (const std::vector<std::string>& caseNames, const FigureTable& table,
                            std::ostream& out)
{
    out << "\nCost per sample at blocks of " << smallBlockSetting.blockSize << " against blocks of "
        << referenceSetting.blockSize << " at " << sampleRateName (referenceSetting.sampleRate)
        << " with noise in (target: at most " << targetSmallBlockCost << ")\n";
    out << std::left << std::setw (30) << "case" << std::right << std::setw (10) << referenceSetting.blockSize
        << std::setw (10) << smallBlockSetting.blockSize << std::setw (12) << "cost ratio"
        << "\n";

    Worst highest (false);
    // Updates highest through the reference capture. A row needs both figures; with one missing it
    // prints nothing and offers nothing.
    const auto printRow = [&] (const std::string& label, const std::string& referenceName,
                               const std::string& smallBlockName, bool counts)
    {
        const auto atReference = table.find (referenceName);
        const auto atSmallBlocks = table.find (smallBlockName);
        if (!atReference || !atSmallBlocks)
            return;
        // Real-time factors are samples per second, so the cost per sample is their inverse.
        const auto costRatio = *atReference / *atSmallBlocks;
        // The two middle columns are real-time factors, not costs: 60 at the reference blocks and
        // 40 at the small ones give a cost ratio of 1.5, above the target of 1.3.
        out << std::left << std::setw (30) << label << std::right << std::setw (10) << *atReference
            << std::setw (10) << *atSmallBlocks << std::setw (12) << costRatio
            << (counts && costRatio > targetSmallBlockCost ? "  above target" : "") << "\n";
        if (counts)
            highest.offer (costRatio, label);
    };

    for (const auto& caseName : caseNames)
        printRow (caseName, processorBenchmarkName (referenceSetting, caseName),
                  processorBenchmarkName (smallBlockSetting, caseName), true);
    // Passing false for counts means the peer's row can neither be marked nor change the verdict
    // on our own cost.
    printRow (std::string ("peer (for reference)"), peerBenchmarkName (referenceSetting),
              peerBenchmarkName (smallBlockSetting), false);
    return highest;
}
} // namespace

// The result is a lookup key, so a figure must be recorded under exactly this text; a mismatch
// leaves its row out without an error.
std::string processorBenchmarkName (const Setting& setting, const std::string& caseName)
{
    return "processBlock/" + settingName (setting) + "/" + caseName;
}

std::string memoryFigureName (const std::string& processor, double sampleRate)
{
    return processor + "/" + sampleRateName (sampleRate);
}

void printTargetReport (const std::vector<std::string>& caseNames, const Figures& realTimeFactors,
                        std::ostream& out)
{
    const FigureTable table (realTimeFactors);
    // Set before the tables because the helpers rely on it for two decimals. Both settings stay on
    // the stream after the return.
    out << std::fixed << std::setprecision (2);
    const auto lowestRatio = printRatiosToPeer (caseNames, table, out);
    const auto highestCost = printSmallBlockCosts (caseNames, table, out);

    out << "\n";
    if (lowestRatio.value)
        printVerdict (out, "Lowest ratio to the peer with noise in", lowestRatio, targetRatioToPeer,
                      *lowestRatio.value >= targetRatioToPeer);
    else
        out << "No ratio to the peer: the peer was not measured\n";
    if (highestCost.value)
        printVerdict (out, "Highest cost per sample at short blocks", highestCost, targetSmallBlockCost,
                      *highestCost.value <= targetSmallBlockCost);
}

void printMemoryReport (const Figures& heapBytes, std::ostream& out)
{
    const FigureTable table (heapBytes);
    out << "\nHeap held by one instance after construction and prepareToPlay at blocks of " << memoryBlockSize
        << ", in MiB (the difference in heap bytes in use, mallinfo2 on Linux)\n";
    out << std::left << std::setw (30) << "instance" << std::right;
    for (const double sampleRate : memorySampleRates)
        out << std::setw (12) << sampleRateName (sampleRate);
    out << "\n" << std::fixed << std::setprecision (2);

    for (const auto& [processor, label] : {std::pair<std::string, std::string> ("processor", "ours"),
                                           std::pair<std::string, std::string> ("peer", peerName)})
    {
        // One element per sample rate, empty where there is no figure, so that positions keep
        // matching the header's columns. 52428800 bytes become 50.00.
        std::vector<std::optional<double>> mebibytes;
        for (const double sampleRate : memorySampleRates)
            if (const auto bytes = table.find (memoryFigureName (processor, sampleRate)))
                mebibytes.push_back (*bytes / (1024.0 * 1024.0));
            else
                mebibytes.push_back (std::nullopt);
        if (std::none_of (mebibytes.begin(), mebibytes.end(),
                          [] (const auto& figure) { return figure.has_value(); }))
            continue;

        out << std::left << std::setw (30) << label << std::right;
        for (const auto& figure : mebibytes)
            printFigure (out, figure, 12);
        out << "\n";
    }
}
} // namespace tharn::bench
