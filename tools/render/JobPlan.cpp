/*
 * Turns the parsed options into a list of render jobs and checks their destinations in two stages.
 * planJobs builds the list and refuses conflicting paths without creating anything;
 * prepareDestinations then takes that list, creates the batch folder if needed and checks that
 * each target can be written. Conflicts between paths are usage errors, while unsuitable
 * destinations are output errors.
 */
#include "JobPlan.h"

#include "AudioFiles.h"
#include "UnfinishedFiles.h"

#include <filesystem>

namespace tharn::render
{
namespace
{
[[noreturn]] void failUsage (const juce::String& reason)
{
    throw RenderError (ExitCode::usage, reason);
}

[[noreturn]] void failOutput (const juce::File& file, const juce::String& reason)
{
    throw RenderError (ExitCode::unwritableOutput, "cannot write " + file.getFullPathName() + ": " + reason);
}

/** Also true for two names of one file: through "..", symbolic links or hard links. */
bool isSameFile (const juce::File& a, const juce::File& b)
{
    namespace fs = std::filesystem;
    const fs::path pathA (a.getFullPathName().toStdString());
    const fs::path pathB (b.getFullPathName().toStdString());

    std::error_code error;
    // Sees through links but needs existing files, and an output often does not exist yet. Its
    // error is therefore ignored and the resolved paths are compared instead.
    if (fs::equivalent (pathA, pathB, error))
        return true;
    std::error_code errorA, errorB;
    // Resolves the part of the path that exists and tidies the rest as text. If either path cannot
    // be resolved, the files count as different.
    const auto canonicalA = fs::weakly_canonical (pathA, errorA);
    const auto canonicalB = fs::weakly_canonical (pathB, errorB);
    return !errorA && !errorB && canonicalA == canonicalB;
}

void refuseInputPath (const juce::File& destination, const std::vector<juce::File>& inputs)
{
    for (const auto& input : inputs)
        if (isSameFile (destination, input))
            failUsage ("refusing to write " + destination.getFullPathName() + ": it is also an input");
}

void requireWritableDestination (const juce::File& file)
{
    if (file.isDirectory())
        failOutput (file, "it is a folder");
    if (!file.getParentDirectory().isDirectory())
        failOutput (file, "the folder " + file.getParentDirectory().getFullPathName() + " does not exist");
    if (file.exists() && !file.hasWriteAccess())
        failOutput (file, "it is read-only");
}

void prepareOutDir (const juce::File& folder)
{
    if (folder.existsAsFile())
        failOutput (folder, "--out-dir names a file, not a folder");
    if (!folder.isDirectory() && !unfinishedFiles().createFolder (folder))
        failOutput (folder, "the folder cannot be created");
}

/** Every file the run reads: the audio inputs and the state and preset files. */
std::vector<juce::File> filesReadBy (const RenderOptions& options)
{
    auto files = options.inputs;
    for (const auto& settingsFile : {options.stateFile, options.userPreset})
        if (settingsFile != juce::File())
            files.push_back (settingsFile);
    return files;
}

// Expects options whose files were assigned by parseCommandLine: outside demo mode at least one
// input must be present. A demo job keeps an empty input.
std::vector<RenderJob> jobsFromOptions (const RenderOptions& options)
{
    if (options.demo)
        return {{{}, options.output, {}}};
    if (!options.isBatch())
        return {{options.inputs.front(), options.output, {}}};

    std::vector<RenderJob> jobs;
    // The output keeps the input's full name, extension included, so the input's extension also
    // picks the output format.
    for (const auto& input : options.inputs)
        jobs.push_back ({input, options.outDir.getChildFile (input.getFileName()), {}});
    return jobs;
}
} // namespace

std::vector<RenderJob> planJobs (const RenderOptions& options)
{
    auto jobs = jobsFromOptions (options);
    // Only the first job carries the state file, so a batch saves the state once.
    jobs.front().saveStateFile = options.saveStateFile;
    const auto inputs = filesReadBy (options);

    for (size_t index = 0; index < jobs.size(); ++index)
    {
        const auto& output = jobs[index].output;
        if (output.isDirectory())
            failOutput (output, "it is a folder");
        requireSupportedOutputFile (output);
        // Compared with all inputs, not just the job's own, since one job's output could otherwise
        // replace a file that another still has to read.
        refuseInputPath (output, inputs);
        // In batch mode a/x.wav and b/x.wav both lead to x.wav in the output folder. Looking only
        // at earlier jobs compares each pair once.
        for (size_t earlier = 0; earlier < index; ++earlier)
            if (isSameFile (output, jobs[earlier].output))
                failUsage ("two inputs would both be written to " + output.getFullPathName());
    }

    if (options.saveStateFile != juce::File())
    {
        // The inputs include the --state file, so a state cannot be saved over the one it was
        // loaded from.
        refuseInputPath (options.saveStateFile, inputs);
        for (const auto& job : jobs)
            if (isSameFile (options.saveStateFile, job.output))
                failUsage ("--save-state names the output " + job.output.getFullPathName());
    }
    return jobs;
}

void prepareDestinations (const RenderOptions& options, const std::vector<RenderJob>& jobs)
{
    // Checked first, so that a bad state destination fails before the batch folder is created.
    if (options.saveStateFile != juce::File())
        requireWritableDestination (options.saveStateFile);
    // Must precede the loop below, which requires the parent folder of every output to exist.
    if (options.isBatch())
        prepareOutDir (options.outDir);
    for (const auto& job : jobs)
        requireWritableDestination (job.output);
}
} // namespace tharn::render
