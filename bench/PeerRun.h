#pragma once

#include "BlockBenchmark.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tharn::bench
{
/** Runs tharn-peer-bench, the program that hosts the peer reverb, one measurement at a time. The peer is
    hosted in a process of its own because hosting LV2 plug-ins needs a JUCE built with LV2 hosting, and
    our processor links the JUCE configuration of the plug-in. */
class PeerRun
{
public:
    /** flags go to every measurement, e.g. "--benchmark_min_time=0.2". */
    PeerRun (juce::File program, std::vector<std::string> flags);

    /** The heap bytes of one peer instance, keyed by sample rate; nothing, with the reason, when the peer
        cannot be loaded. */
    std::optional<std::map<int, double>> memory (juce::String& error) const;

    struct Measurement
    {
        double realTimeFactor = 0.0;
        double cpuSecondsPerBlock = 0.0;
    };

    /** One run of the peer's benchmark in a setting; nothing, with the reason, when it fails. */
    std::optional<Measurement> measure (const Setting& setting, juce::String& error) const;

private:
    /** Runs the program; its output (stdout and stderr) on success, nothing with the last line it printed
        as the reason otherwise. */
    std::optional<juce::String> run (const juce::StringArray& arguments, juce::String& error) const;

    juce::File program;
    std::vector<std::string> flags;
};
} // namespace tharn::bench
