#pragma once

#include "ProcessorSetup.h"
#include "ProgressBar.h"
#include "RenderError.h"

#include <functional>
#include <optional>
#include <vector>

namespace tharn::render
{
/** One file to render: where its audio comes from and where the result goes. */
struct RenderJob
{
    juce::File input; // unset: the built-in demo phrase
    juce::File output;
    juce::File saveStateFile; // set on the one job whose processor state is saved after rendering
};

/** What every job of a run shares. */
struct RenderSettings
{
    ProcessorSetup setup;
    int blockSize = 512;
    std::optional<double> tailSeconds; // unset: ring out until quiet (see renderJob)
};

/** Renders one job through a processor of its own, driven as a host drives it: bus layout, setup,
    prepareToPlay with the block size, then processBlock block by block over the input and the tail.
    The tail is the given length of silence; without one it lasts until the output has stayed below
    -90 dBFS for one second, and at most the tail length the effect reports. progress hears the fraction
    done after every block. The audio and the saved state are written to temporary files that replace
    their targets together only at the end, so a failure or an interruption leaves neither. Throws
    RenderError. */
void renderJob (const RenderJob& job, const RenderSettings& settings,
                const std::function<void (double)>& progress);

/** Renders the jobs on up to numThreads threads, one processor per file, and reports each failure on a
    line of its own in job order. Returns the exit code of the first failed job, or success. */
ExitCode runJobs (const std::vector<RenderJob>& jobs, const RenderSettings& settings, int numThreads,
                  ProgressBar& progress);
} // namespace tharn::render
