/*
 * Renders a list of jobs on several threads and turns their failures into one exit code. Workers
 * draw job indices from a shared atomic counter, and each job sets up its own processor, so no
 * effect state passes between files. Within a job, audio is read, processed in place and written
 * block by block until the tail ends. Results go to temporary outputs first and are moved to their
 * targets as the last step, after every write has been checked.
 */
#include "Renderer.h"

#include "AudioFiles.h"
#include "DemoPhrase.h"
#include "UnfinishedFiles.h"

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>

namespace tharn::render
{
namespace
{
constexpr int outputChannels = 2;

// The order matters: the bus layout is settled first and prepareToPlay comes last, so the
// processor prepares with the final channels, rate and block size. The output is stereo even for a
// mono input.
void preparePlayback (TharnMachineAudioProcessor& processor, int inputChannels, double sampleRate,
                      int blockSize)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (!processor.setBusesLayout (layout))
        throw RenderError (ExitCode::internalFailure,
                           "the effect refused a " + layout.inputBuses[0].getDescription() + " input");

    processor.setPlayConfigDetails (inputChannels, outputChannels, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

[[noreturn]] void failOutput (const juce::File& file, const juce::String& reason)
{
    throw RenderError (ExitCode::unwritableOutput, "cannot write " + file.getFullPathName() + ": " + reason);
}

/** Where the render stops after the input: a fixed tail, or once the output has stayed below -90 dBFS
    for one second, at most the tail the effect reports. Decided sample by sample, so the length does
    not depend on the block size. */
class TailEnd
{
public:
    // At 48000 Hz with 96000 input samples, a fixed tail of 2 s puts the latest end at 192000.
    // Without a fixed tail and with 10 s reported, the latest end is 576000 and 48000 quiet
    // samples in a row can end the render sooner.
    TailEnd (const std::optional<double>& fixedSeconds, double reportedSeconds, double sampleRate,
             juce::int64 inputLength)
        : untilQuiet (!fixedSeconds.has_value())
        , inputEnd (inputLength)
        , quietNeeded (std::llround (quietSeconds * sampleRate))
        , latest (inputLength + std::llround (fixedSeconds.value_or (reportedSeconds) * sampleRate))
    {
    }

    juce::int64 latestEnd() const { return latest; }
    // Stays false with a fixed tail; the render then runs to latestEnd().
    bool isReached() const { return reached; }

    /** How many of the block's samples, starting at position, belong to the render. */
    int samplesToKeep (const juce::AudioBuffer<float>& block, juce::int64 position)
    {
        const int numSamples = block.getNumSamples();
        if (!untilQuiet)
            return numSamples;

        for (int n = 0; n < numSamples; ++n)
        {
            bool quiet = true;
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                quiet = quiet && std::abs (block.getSample (ch, n)) < quietLevel;
            // One loud sample in any channel restarts the count. The run carries over from block
            // to block and also counts during the input, so if the output has already been quiet
            // for a second when the input ends, no tail is added.
            quietRun = quiet ? quietRun + 1 : 0;
            // position + n + 1 is the render's length if it stops after this sample, so quiet
            // passages cannot cut the input short. With position 512 and n 99, 100 samples of the
            // block are kept and the render is 612 long.
            if (quietRun >= quietNeeded && position + n + 1 >= inputEnd)
            {
                reached = true;
                return n + 1;
            }
        }
        return numSamples;
    }

private:
    static constexpr double quietSeconds = 1.0;
    static constexpr float quietLevel = 3.1622777e-5f; // -90 dBFS

    const bool untilQuiet;
    const juce::int64 inputEnd;
    const juce::int64 quietNeeded;
    const juce::int64 latest;
    juce::int64 quietRun = 0;
    bool reached = false;
};

void processWholeInput (TharnMachineAudioProcessor& processor, const InputAudio& input,
                        juce::AudioFormatWriter& writer, const RenderSettings& settings,
                        const std::function<void (double)>& progress, const juce::File& output)
{
    auto& reader = *input.reader;
    const auto inputChannels = static_cast<int> (reader.numChannels);
    TailEnd tail (settings.tailSeconds, processor.getTailLengthSeconds(), reader.sampleRate, input.length);
    const auto latestEnd = tail.latestEnd();

    juce::AudioBuffer<float> storage (outputChannels, settings.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < latestEnd; position += settings.blockSize)
    {
        // The last block may be shorter: with blocks of 512 and an end at 1200, the third has 176
        // samples.
        const auto numSamples =
            static_cast<int> (std::min<juce::int64> (settings.blockSize, latestEnd - position));
        // Falls to zero once the input is used up. For an input of 1000 samples and blocks of 512,
        // the second block reads 488; the third would get -24, which is limited to 0.
        const auto numToRead =
            static_cast<int> (juce::jlimit<juce::int64> (0, numSamples, input.length - position));

        // Processing is in place, so the storage still holds the previous output. Clearing it
        // leaves silence after the input's end and in the second channel of a mono input, which
        // the read below does not fill.
        storage.clear();
        juce::AudioBuffer<float> inputView (storage.getArrayOfWritePointers(), inputChannels, numToRead);
        reader.read (&inputView, 0, numToRead, position, true, true);

        // A fresh view, so the block does not carry the "cleared" flag of the storage into the processor:
        // a host's buffer holds audio, even when that audio is silence.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), outputChannels, numSamples);
        processor.processBlock (block, midi);

        // Measured on the processed block before writing, so that samples after the stopping point
        // never reach the file.
        const int numToKeep = tail.samplesToKeep (block, position);
        if (!writer.writeFromAudioSampleBuffer (block, 0, numToKeep))
            failOutput (output, "writing the audio failed");
        if (tail.isReached())
            break;
        progress (static_cast<double> (position + numSamples) / static_cast<double> (latestEnd));
    }
    // Progress is measured against the latest possible end, so a render that stops early is still
    // below 1 here. This also reports completion when there was nothing to render.
    progress (1.0);
}

void writeState (TharnMachineAudioProcessor& processor, const TemporaryOutput& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    juce::FileOutputStream stream (file.getFile());
    if (!stream.openedOk() || !stream.write (state.getData(), state.getSize()))
        failOutput (file.getTarget(), "saving the state failed");
    // The stream buffers its data, so a write can seem to succeed and fail only when flushed; the
    // status is checked again for that.
    stream.flush();
    if (stream.getStatus().failed())
        failOutput (file.getTarget(), "saving the state failed: " + stream.getStatus().getErrorMessage());
}

InputAudio openJobInput (const RenderJob& job)
{
    if (job.input != juce::File())
        return openInputFile (job.input);
    auto demo = createDemoPhraseReader();
    // Read before the return, because moving the reader leaves demo empty.
    const auto length = demo->lengthInSamples;
    return {std::move (demo), length};
}
} // namespace

void renderJob (const RenderJob& job, const RenderSettings& settings,
                const std::function<void (double)>& progress)
{
    // The input comes first: its channel count and sample rate are needed below, and an unreadable
    // file ends the job before an output is begun.
    const auto input = openJobInput (job);

    TharnMachineAudioProcessor processor;
    // Applied before preparePlayback, so the processor is prepared with its settings already in
    // place.
    applyProcessorSetup (settings.setup, processor);
    preparePlayback (processor, static_cast<int> (input.reader->numChannels), input.reader->sampleRate,
                     settings.blockSize);

    TemporaryOutput audio (job.output);
    {
        auto stream = std::make_unique<juce::FileOutputStream> (audio.getFile());
        if (!stream->openedOk())
            failOutput (job.output, stream->getStatus().getErrorMessage());
        auto& fileStream = *stream; // still reachable once the writer owns it

        auto writer = createOutputWriter (job.output, std::move (stream), input.reader->sampleRate);
        processWholeInput (processor, input, *writer, settings, progress, job.output);
        // Flushed while the stream can still be asked for its status; an error during destruction
        // would go unreported.
        fileStream.flush();
        if (fileStream.getStatus().failed())
            failOutput (job.output, fileStream.getStatus().getErrorMessage());
    } // the writer completes the header as it closes

    // The state is part of the render: both replace their targets together, or neither does.
    std::optional<TemporaryOutput> state;
    // Holds plain pointers, so both outputs are declared outside the if block and outlive the
    // move.
    std::vector<TemporaryOutput*> finished{&audio};
    if (job.saveStateFile != juce::File())
    {
        state.emplace (job.saveStateFile);
        // Taken after playback, so it is the state the processor ends with.
        writeState (processor, *state);
        finished.push_back (&*state);
    }
    if (!TemporaryOutput::moveIntoPlace (finished))
        failOutput (job.output, "moving the finished render into place failed");
}

ExitCode runJobs (const std::vector<RenderJob>& jobs, const RenderSettings& settings, int numThreads,
                  ProgressBar& progress)
{
    // One slot per job, sized before the threads start. A slot is written only by the thread that
    // took its index, so no lock is needed.
    std::vector<std::optional<RenderError>> failures (jobs.size());
    std::atomic<size_t> nextJob{0};

    const auto work = [&]
    {
        // The increment is atomic, so no two workers get the same job. Each worker stops on its
        // first index past the end: 3 jobs and 2 workers leave the counter at 5.
        for (size_t index = nextJob++; index < jobs.size(); index = nextJob++)
        {
            // An exception leaving a std::thread would terminate the program. Storing it instead
            // also lets the remaining jobs carry on.
            try
            {
                renderJob (jobs[index], settings,
                           [&progress, index] (double fraction)
                           { progress.update (static_cast<int> (index), fraction); });
            }
            catch (const RenderError& error)
            {
                failures[index] = error;
            }
            catch (const std::exception& error)
            {
                failures[index] =
                    RenderError (ExitCode::internalFailure, juce::String::fromUTF8 (error.what()));
            }
        }
    };

    std::vector<std::thread> helpers;
    // The calling thread is one of the workers, so 8 threads for 3 jobs start only 2 helpers. With
    // no jobs, no helper starts and work() returns at once.
    const auto numWorkers = std::min (static_cast<size_t> (std::max (1, numThreads)), jobs.size());
    for (size_t worker = 1; worker < numWorkers; ++worker)
        helpers.emplace_back (work);
    work();
    // The failures may be read only after every helper has finished writing them.
    for (auto& helper : helpers)
        helper.join();
    // Ends the bar's line before any error is printed.
    progress.finish();

    auto result = ExitCode::success;
    for (const auto& failure : failures)
    {
        if (!failure)
            continue;
        printError (failure->reason());
        // The first failure in job order sets the exit code, whichever thread failed first: if job
        // 1 fails with 3 and job 4 with 4, the result is 3.
        if (result == ExitCode::success)
            result = failure->exitCode;
    }
    return result;
}
} // namespace tharn::render
