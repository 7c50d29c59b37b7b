/*
 * Starts the peer program as a child process for each measurement and turns the JSON file it
 * writes into figures. Both memory() and measure() name a temporary file on the command line, wait
 * in run() for the program to end, and only then parse that file. Failures come back as an empty
 * optional with the reason in error.
 */
#include "PeerRun.h"

#include <algorithm>
#include <utility>

namespace tharn::bench
{
PeerRun::PeerRun (juce::File peerProgram, std::vector<std::string> peerFlags)
    : program (std::move (peerProgram))
    , flags (std::move (peerFlags))
{
}

std::optional<std::map<int, double>> PeerRun::memory (juce::String& error) const
{
    // The temporary file is deleted with this object, so it has to live until the parse below is
    // done.
    const juce::TemporaryFile output;
    if (!run ({program.getFullPathName(), "--memory=" + output.getFile().getFullPathName()}, error))
        return std::nullopt;

    const auto parsed = juce::JSON::parse (output.getFile());
    auto* figures = parsed.getDynamicObject();
    if (figures == nullptr)
    {
        error = program.getFileName() + " wrote no memory figures";
        return std::nullopt;
    }
    std::map<int, double> bytes;
    // The property names are sample rates in text, so "48000" becomes the key 48000.
    for (const auto& property : figures->getProperties())
        bytes[property.name.toString().getIntValue()] = static_cast<double> (property.value);
    return bytes;
}

std::optional<PeerRun::Measurement> PeerRun::measure (const Setting& setting, juce::String& error) const
{
    const juce::TemporaryFile output;
    // The anchors limit the run to the one benchmark whose whole name matches the setting's.
    juce::StringArray arguments{program.getFullPathName(),
                                "--benchmark_filter=^" + juce::String (peerBenchmarkName (setting)) + "$",
                                "--benchmark_repetitions=1", "--benchmark_out_format=json",
                                "--benchmark_out=" + output.getFile().getFullPathName()};
    for (const auto& flag : flags)
        arguments.add (flag);
    if (!run (arguments, error))
        return std::nullopt;

    double realTimeFactor = 0.0;
    const auto runs = juce::JSON::parse (output.getFile())["benchmarks"];
    for (int index = 0; index < runs.size(); ++index)
    {
        const auto& entry = runs[index];
        if (static_cast<bool> (entry["error_occurred"]))
        {
            error = entry["error_message"].toString();
            return std::nullopt;
        }
        if (entry["run_type"].toString() == "iteration")
            realTimeFactor = std::max (realTimeFactor, static_cast<double> (entry[realTimeFactorCounter]));
    }
    // Zero also covers a file without a benchmarks array or without the counter, since the maximum
    // then never rises.
    if (realTimeFactor <= 0.0)
    {
        error = "no figure from " + program.getFileName();
        return std::nullopt;
    }
    // A block's audio time over the factor is its CPU time: 512 / 48000 is about 10.67 ms, and at
    // a factor of 40 that costs about 0.27 ms.
    return Measurement{realTimeFactor, setting.blockSize / setting.sampleRate / realTimeFactor};
}

std::optional<juce::String> PeerRun::run (const juce::StringArray& arguments, juce::String& error) const
{
    juce::ChildProcess process;
    if (!process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        error = "cannot start " + program.getFullPathName();
        return std::nullopt;
    }
    // Reading until the output ends comes before the wait, because a child blocked on a full pipe
    // would never finish.
    auto output = process.readAllProcessOutput();
    // The exit code reads as 0 until the process has ended, and the output ends just before that.
    process.waitForProcessToFinish (-1);
    if (process.getExitCode() == 0)
        return output;

    juce::StringArray lines;
    lines.addLines (output.trim());
    const auto ownPrefix = program.getFileName() + ": ";
    // The last line printed is taken as the reason, without the program's own prefix:
    // "tharn-peer-bench: cannot write x" becomes "cannot write x", ready for the caller's prefix.
    const auto& reason = lines.isEmpty() ? program.getFileName() + " failed" : lines[lines.size() - 1];
    error = reason.startsWith (ownPrefix) ? reason.substring (ownPrefix.length()) : reason;
    return std::nullopt;
}
} // namespace tharn::bench
