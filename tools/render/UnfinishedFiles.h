#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <utility>
#include <vector>

namespace tharn::render
{
/** Every file and folder that the run has created but not yet finished. Temporary files are created,
    moved into place and removed only through this register, under one lock, so an interruption finds
    each of them either still temporary (and removes it) or already in place (and keeps it). */
class UnfinishedFiles
{
public:
    /** Creates an empty hidden file next to target, with a name no other file has, and registers it.
        Returns an unset file when the folder refuses it. */
    juce::File createTemporaryFor (const juce::File& target);

    /** Renames each temporary file over its target, all under the lock, so an interruption never comes
        between them; the moved files are finished. False as soon as one rename fails. */
    bool moveIntoPlace (const std::vector<std::pair<juce::File, juce::File>>& temporariesAndTargets);

    /** Removes a temporary file that will not be finished. */
    void discard (const juce::File& temporary);

    /** Creates a folder and every missing folder above it, remembering the ones it created. */
    bool createFolder (const juce::File& folder);

    /** Removes every registered temporary file, then each folder the run created that is now empty. */
    void removeAll();

    /** removeAll, keeping the lock until the process ends, so no other thread can create or move a file
        after the cleanup. For the interruption, which exits right after. */
    void removeAllAndHold();

private:
    void removeAllLocked();

    std::mutex mutex;
    std::vector<juce::File> temporaries;
    std::vector<juce::File> createdFolders; // outermost first
};

/** The process's one register. Signals are process-wide, and the register is never destroyed, so the
    interruption watcher can use it until the very end of the process. */
UnfinishedFiles& unfinishedFiles();

/** A temporary file next to its target that is removed on destruction unless it was moved into place:
    the way a failed render leaves nothing behind. */
class TemporaryOutput
{
public:
    /** Throws RenderError (unwritableOutput) when the temporary file cannot be created. */
    explicit TemporaryOutput (const juce::File& target);
    ~TemporaryOutput();

    TemporaryOutput (const TemporaryOutput&) = delete;
    TemporaryOutput& operator= (const TemporaryOutput&) = delete;

    const juce::File& getFile() const { return file; }
    const juce::File& getTarget() const { return target; }

    /** Moves the temporary files over their targets together (see UnfinishedFiles::moveIntoPlace). */
    static bool moveIntoPlace (const std::vector<TemporaryOutput*>& outputs);

private:
    juce::File target;
    juce::File file; // unset once moved into place
};

/** Blocks SIGINT, SIGTERM and SIGHUP in the calling thread, and so in every thread started after it,
    and starts a thread that waits for them. On one it removes every unfinished file of the run, prints
    one line and exits with 128 + the signal number (130, 143, 129). A signal that was ignored when the
    program started (as nohup ignores SIGHUP) stays ignored. Call first in main, before any other
    thread exists, so that no thread but the watcher can receive the signals. */
void watchForInterruptions();

/** Whether a progress bar may be on stderr's current line, so the interruption's line starts afresh. */
void setProgressBarShown (bool shown);
} // namespace tharn::render
