#include "Renderer.h"

#include "AudioFiles.h"
#include "DemoPhrase.h"

#include <atomic>
#include <optional>
#include <thread>

namespace tharn::render
{
namespace
{
constexpr int outputChannels = 2;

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

void processWholeInput (TharnMachineAudioProcessor& processor, juce::AudioFormatReader& reader,
                        juce::AudioFormatWriter& writer, const RenderSettings& settings,
                        const std::function<void (double)>& progress, const juce::File& output)
{
    const auto inputLength = reader.lengthInSamples;
    const auto tailLength =
        static_cast<juce::int64> (std::llround (settings.tailSeconds * reader.sampleRate));
    const auto totalLength = inputLength + tailLength;
    const auto inputChannels = static_cast<int> (reader.numChannels);

    juce::AudioBuffer<float> storage (outputChannels, settings.blockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < totalLength; position += settings.blockSize)
    {
        const auto numSamples =
            static_cast<int> (std::min<juce::int64> (settings.blockSize, totalLength - position));
        const auto numToRead =
            static_cast<int> (juce::jlimit<juce::int64> (0, numSamples, inputLength - position));

        storage.clear();
        juce::AudioBuffer<float> input (storage.getArrayOfWritePointers(), inputChannels, numToRead);
        reader.read (&input, 0, numToRead, position, true, true);

        // A fresh view, so the block does not carry the "cleared" flag of the storage into the processor:
        // a host's buffer holds audio, even when that audio is silence.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), outputChannels, numSamples);
        processor.processBlock (block, midi);

        if (!writer.writeFromAudioSampleBuffer (block, 0, numSamples))
            failOutput (output, "writing the audio failed");
        progress (static_cast<double> (position + numSamples) / static_cast<double> (totalLength));
    }
}

void saveState (TharnMachineAudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);
    if (!temporary.getFile().replaceWithData (state.getData(), state.getSize()) ||
        !temporary.overwriteTargetFileWithTemporary())
        failOutput (file, "saving the state failed");
}
} // namespace

void renderJob (const RenderJob& job, const RenderSettings& settings,
                const std::function<void (double)>& progress)
{
    const auto reader = job.input == juce::File() ? createDemoPhraseReader() : openInputFile (job.input);

    TharnMachineAudioProcessor processor;
    applyProcessorSetup (settings.setup, processor);
    preparePlayback (processor, static_cast<int> (reader->numChannels), reader->sampleRate,
                     settings.blockSize);

    juce::TemporaryFile temporary (job.output, juce::TemporaryFile::useHiddenFile);
    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile());
    if (!stream->openedOk())
        failOutput (job.output, stream->getStatus().getErrorMessage());
    auto& fileStream = *stream; // still reachable once the writer owns it

    auto writer = createOutputWriter (job.output, std::move (stream), reader->sampleRate);
    processWholeInput (processor, *reader, *writer, settings, progress, job.output);
    fileStream.flush();
    if (fileStream.getStatus().failed())
        failOutput (job.output, fileStream.getStatus().getErrorMessage());
    writer.reset(); // completes the header

    if (!temporary.overwriteTargetFileWithTemporary())
        failOutput (job.output, "replacing it with the finished render failed");

    if (job.saveStateFile != juce::File())
        saveState (processor, job.saveStateFile);
}

ExitCode runJobs (const std::vector<RenderJob>& jobs, const RenderSettings& settings, int numThreads,
                  ProgressBar& progress)
{
    std::vector<std::optional<RenderError>> failures (jobs.size());
    std::atomic<size_t> nextJob{0};

    const auto work = [&]
    {
        for (size_t index = nextJob++; index < jobs.size(); index = nextJob++)
        {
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
                failures[index] = RenderError (ExitCode::internalFailure, error.what());
            }
        }
    };

    std::vector<std::thread> helpers;
    const auto numWorkers = std::min (static_cast<size_t> (std::max (1, numThreads)), jobs.size());
    for (size_t worker = 1; worker < numWorkers; ++worker)
        helpers.emplace_back (work);
    work();
    for (auto& helper : helpers)
        helper.join();
    progress.finish();

    auto result = ExitCode::success;
    for (const auto& failure : failures)
    {
        if (!failure)
            continue;
        printError (failure->what());
        if (result == ExitCode::success)
            result = failure->exitCode;
    }
    return result;
}
} // namespace tharn::render
