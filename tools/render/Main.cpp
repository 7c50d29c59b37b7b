#include "CommandLine.h"
#include "JobPlan.h"
#include "Listings.h"
#include "ProcessorSetup.h"
#include "Renderer.h"
#include "UnfinishedFiles.h"

#include <iostream>
#include <limits>
#include <unistd.h>

namespace
{
using namespace tharn::render;

bool showsProgress (const RenderOptions& options)
{
    return !options.quiet && (options.progress || isatty (STDERR_FILENO) != 0);
}

/** The arguments after the program name, read as UTF-8 whatever the locale says. */
juce::StringArray argumentsOf (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        if (!juce::CharPointer_UTF8::isValidString (argv[i], std::numeric_limits<int>::max()))
            throw RenderError (ExitCode::usage, "argument " + juce::String (i) + " is not valid UTF-8");
        arguments.add (juce::String::fromUTF8 (argv[i]));
    }
    return arguments;
}

ExitCode run (const juce::StringArray& arguments)
{
    const auto options = parseCommandLine (arguments);
    if (options.help)
    {
        std::cout << usageText();
        return ExitCode::success;
    }
    if (options.version)
    {
        std::cout << versionText();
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
    setProgressBarShown (showsProgress (options));
    const int numThreads = options.jobs > 0 ? options.jobs : juce::SystemStats::getNumCpus();
    return runJobs (jobs, settings, numThreads, progress);
}
} // namespace

int main (int argc, char* argv[])
{
    watchForInterruptions(); // before any other thread starts
    // The processor's parameter tree expects JUCE's message manager to exist.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    auto exitCode = ExitCode::success;
    try
    {
        exitCode = run (argumentsOf (argc, argv));
    }
    catch (const RenderError& error)
    {
        printError (error.reason());
        exitCode = error.exitCode;
    }
    // Takes away an --out-dir that the run created but rendered nothing into.
    unfinishedFiles().removeAll();
    return static_cast<int> (exitCode);
}
