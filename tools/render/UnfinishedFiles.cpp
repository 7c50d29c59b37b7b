/*
 * Keeps a mutex-guarded list of temporary files and created folders, and runs a watcher thread
 * that clears them when a signal ends the process. A TemporaryOutput registers a file on
 * construction, then either moves it over its target or discards it on destruction, and both
 * routes take the entry off the list. The watcher takes the same mutex and keeps it, so its
 * cleanup falls between such operations and none can follow. Threads inherit the signal mask set
 * by watchForInterruptions, so that call has to come before they start.
 */
#include "UnfinishedFiles.h"

#include "RenderError.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace tharn::render
{
namespace
{
struct Interruption
{
    int signalNumber;
    const char* name;
};

constexpr Interruption interruptions[]{{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// Set through setProgressBarShown and read by the watcher thread without the mutex, hence atomic.
std::atomic<bool> progressBarShown{false};

bool isIgnored (int signalNumber)
{
    // With a null new action sigaction just reads the current one; a failed query counts as not
    // ignored.
    struct sigaction action = {};
    return sigaction (signalNumber, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

const char* nameOf (int signalNumber)
{
    for (const auto& interruption : interruptions)
        if (interruption.signalNumber == signalNumber)
            return interruption.name;
    return "a signal";
}

void waitForInterruption (sigset_t signals)
{
    int signalNumber = 0;
    if (sigwait (&signals, &signalNumber) != 0)
        return;

    // Comes before the message, so the files are gone when the line claims it and no thread can
    // register or move one afterwards.
    unfinishedFiles().removeAllAndHold();
    const auto line = juce::String (progressBarShown ? "\n" : "") + "tharn-render: interrupted by " +
                      nameOf (signalNumber) + "; unfinished files removed\n";
    const auto* text = line.toRawUTF8();
    // Writes straight to the descriptor, past stream buffers and locks that a running thread may
    // hold. A failed write is ignored because the process ends next.
    [[maybe_unused]] const auto written = ::write (STDERR_FILENO, text, std::strlen (text));
    // No destructors, no atexit handlers: other threads are still running and may hold any lock.
    std::_Exit (128 + signalNumber);
}
} // namespace

juce::File UnfinishedFiles::createTemporaryFor (const juce::File& target)
{
    const std::lock_guard<std::mutex> lock (mutex);
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // Staying in the target's folder lets the later rename work within one directory. The
        // extension is kept: take.wav becomes something like .take_temp1f3a.wav.
        const auto candidate = target.getSiblingFile ("." + target.getFileNameWithoutExtension() + "_temp" +
                                                      juce::String::toHexString (random.nextInt64()) +
                                                      target.getFileExtension());
        // O_EXCL joins the check for an existing name and the creation into one step, so a file
        // made by another process is not taken over.
        const int descriptor =
            ::open (candidate.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            ::close (descriptor);
            temporaries.push_back (candidate);
            return candidate;
        }
        // A name clash is worth another random name; other errors, such as a read-only folder,
        // would just recur.
        if (errno != EEXIST)
            break;
    }
    return {};
}

bool UnfinishedFiles::moveIntoPlace (
    const std::vector<std::pair<juce::File, juce::File>>& temporariesAndTargets)
{
    const std::lock_guard<std::mutex> lock (mutex);
    for (const auto& [temporary, target] : temporariesAndTargets)
    {
        if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
            return false;
        // Dropped right after its own rename, so if a later rename fails the register still lists
        // the files not yet moved.
        temporaries.erase (std::remove (temporaries.begin(), temporaries.end(), temporary),
                           temporaries.end());
    }
    return true;
}

void UnfinishedFiles::discard (const juce::File& temporary)
{
    const std::lock_guard<std::mutex> lock (mutex);
    ::unlink (temporary.getFullPathName().toRawUTF8());
    temporaries.erase (std::remove (temporaries.begin(), temporaries.end(), temporary), temporaries.end());
}

bool UnfinishedFiles::createFolder (const juce::File& folder)
{
    const std::lock_guard<std::mutex> lock (mutex);
    std::vector<juce::File> missing;
    // Collected before creation, since afterwards new and old folders look alike. For /a/b/c with
    // only /a present, the walk meets c, then b, and inserting at the front gives b, c. It stops
    // at the root, which is its own parent.
    for (auto ancestor = folder; !ancestor.exists() && ancestor != ancestor.getParentDirectory();
         ancestor = ancestor.getParentDirectory())
        missing.insert (missing.begin(), ancestor);

    const bool created = folder.createDirectory().wasOk() && folder.isDirectory();
    // Runs even when creation failed, so folders made before the failure are registered too.
    for (const auto& candidate : missing)
        if (candidate.isDirectory())
            createdFolders.push_back (candidate);
    return created;
}

void UnfinishedFiles::removeAll()
{
    const std::lock_guard<std::mutex> lock (mutex);
    removeAllLocked();
}

void UnfinishedFiles::removeAllAndHold()
{
    mutex.lock(); // never unlocked: the process exits holding it
    removeAllLocked();
}

// The caller must hold the mutex; it is not recursive, so locking again here would deadlock.
void UnfinishedFiles::removeAllLocked()
{
    for (const auto& temporary : temporaries)
        ::unlink (temporary.getFullPathName().toRawUTF8());
    temporaries.clear();

    // Innermost first; a folder that holds a finished render is not empty and stays.
    for (auto folder = createdFolders.rbegin(); folder != createdFolders.rend(); ++folder)
        ::rmdir (folder->getFullPathName().toRawUTF8());
    createdFolders.clear();
}

UnfinishedFiles& unfinishedFiles()
{
    static auto* const files = new UnfinishedFiles(); // never destroyed: see the declaration
    return *files;
}

TemporaryOutput::TemporaryOutput (const juce::File& target_)
    : target (target_)
    , file (unfinishedFiles().createTemporaryFor (target_))
{
    // A throwing constructor skips the destructor, which is fine here: no file was registered.
    if (file == juce::File())
        throw RenderError (ExitCode::unwritableOutput, "cannot write " + target.getFullPathName() +
                                                           ": no temporary file can be created "
                                                           "next to it");
}

TemporaryOutput::~TemporaryOutput()
{
    if (file != juce::File())
        unfinishedFiles().discard (file);
}

bool TemporaryOutput::moveIntoPlace (const std::vector<TemporaryOutput*>& outputs)
{
    std::vector<std::pair<juce::File, juce::File>> moves;
    for (const auto* output : outputs)
        moves.emplace_back (output->file, output->target);
    if (!unfinishedFiles().moveIntoPlace (moves))
        return false;
    // Unset only after every rename succeeded, which turns the destructors into no-ops.
    for (auto* output : outputs)
        output->file = juce::File();
    return true;
}

void watchForInterruptions()
{
    sigset_t signals;
    sigemptyset (&signals);
    bool anyWatched = false;
    for (const auto& interruption : interruptions)
    {
        if (!isIgnored (interruption.signalNumber))
        {
            sigaddset (&signals, interruption.signalNumber);
            anyWatched = true;
        }
    }
    if (!anyWatched)
        return;

    // Blocked before the thread starts, so the watcher inherits the mask; sigwait needs its
    // signals blocked, or their default action could end the process first.
    pthread_sigmask (SIG_BLOCK, &signals, nullptr);
    std::thread (waitForInterruption, signals).detach();
}

void setProgressBarShown (bool shown)
{
    progressBarShown = shown;
}
} // namespace tharn::render
