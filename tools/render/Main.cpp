#include "CommandLine.h"
#include "JobPlan.h"
#include "Listings.h"
#include "ProcessorSetup.h"
#include "Renderer.h"

#include <iostream>
#include <unistd.h>

namespace
{
using namespace tharn::render;

bool showsProgress (const RenderOptions& options)
{
    return !options.quiet && (options.progress || isatty (STDERR_FILENO) != 0);
}

ExitCode run (const juce::StringArray& arguments)
{
    const auto options = parseCommandLine (arguments);
    if (options.help)
    {
        std::cout << usageText();
        return ExitCode::success;
    }

    TharnMachineAudioProcessor reference;
    if (options.listParams)
        printParameterList (reference, std::cout);
    if (options.listPresets)
        printPresetList (std::cout);
    if (options.onlyLists())
        return ExitCode::success;

    // Every mistake on the command line (exit 2) is reported before any file is read (3) or written (4).
    const auto jobs = planJobs (options);
    const RenderSettings settings{resolveProcessorSetup (options, reference), options.blockSize,
                                  options.tailSeconds};
    prepareDestinations (options, jobs);
    ProgressBar progress (showsProgress (options), static_cast<int> (jobs.size()));
    const int numThreads = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    return runJobs (jobs, settings, numThreads, progress);
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree expects JUCE's message manager to exist.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    try
    {
        return static_cast<int> (run (juce::StringArray (argv + 1, argc - 1)));
    }
    catch (const RenderError& error)
    {
        printError (error.what());
        return static_cast<int> (error.exitCode);
    }
}
