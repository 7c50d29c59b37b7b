// Renders the host tests' scenario through the processor linked directly into this program, preparing it
// again the way the host under test does, and writes the output as raw 32-bit floats, channel after channel.
// The host tests play the same scenario through the built bundles and expect the very same bits.
#include "HostScenario.h"
#include "PluginProcessor.h"

#include <initializer_list>
#include <iostream>
#include <memory>

namespace
{
using namespace tharn::hosttest;

// Compares the argument with the name that nameOf gives for each candidate, so the accepted
// spellings come from the same functions that name the values elsewhere. Without a match, chosen
// keeps its old value.
template <typename Choice>
bool parseChoice (const juce::String& name, std::initializer_list<Choice> choices,
                  const char* (*nameOf) (Choice), Choice& chosen)
{
    for (auto candidate : choices)
        if (name == nameOf (candidate))
        {
            chosen = candidate;
            return true;
        }
    return false;
}

// Channel counts, rate and block size are set first because a direct call of prepareToPlay does
// not store them in the processor.
std::unique_ptr<TharnMachineAudioProcessor> makePrepared()
{
    auto processor = std::make_unique<TharnMachineAudioProcessor>();
    processor->setPlayConfigDetails (scenarioChannels, scenarioChannels, scenarioSampleRate,
                                     scenarioMaxBlockSize);
    processor->prepareToPlay (scenarioSampleRate, scenarioMaxBlockSize);
    return processor;
}

// Sets the parameters, runs a silent block, prepares again in the requested way and only then
// plays the input, so the second preparation meets a processor that has already run.
juce::AudioBuffer<float> render (BlockSchedule schedule, Repreparation repreparation)
{
    auto processor = makePrepared();
    for (const auto& setting : scenarioParameters)
    {
        auto* parameter = processor->parameters.getParameter (setting.id);
        // getValueForText turns the text into the normalised value that setValueNotifyingHost
        // expects.
        parameter->setValueNotifyingHost (parameter->getValueForText (setting.text));
    }

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> priming (scenarioChannels, primingLength);
    priming.clear();
    processor->processBlock (priming, midi);

    if (repreparation == Repreparation::newInstanceFromState)
    {
        // The state must be taken before the assignment below, which destroys the old instance.
        // The new one receives its parameters only through this state, after it has been prepared.
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor = makePrepared();
        processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }
    else
    {
        processor->prepareToPlay (scenarioSampleRate, scenarioMaxBlockSize);
    }

    auto audio = makeScenarioInput();
    int start = 0;
    for (const int size : blockSizesFor (schedule))
    {
        // Refers to the samples of audio without copying them, so processBlock replaces the input
        // in place and audio ends up as the output. With sizes 32, 32 and 64, the blocks start at
        // 0, 32 and 64.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), scenarioChannels, start, size);
        processor->processBlock (block, midi);
        start += size;
    }
    return audio;
}
} // namespace

int main (int argc, char* argv[])
{
    BlockSchedule schedule{};
    Repreparation repreparation{};
    // The count is checked first, so argv is read only when all three arguments are there.
    if (argc != 4 ||
        !parseChoice (argv[1], {BlockSchedule::fixed32, BlockSchedule::fixed512, BlockSchedule::varying},
                      scheduleName, schedule) ||
        !parseChoice (argv[2], {Repreparation::sameInstance, Repreparation::newInstanceFromState},
                      repreparationName, repreparation))
    {
        std::cerr << "usage: tharn_reference_render fixed32|fixed512|varying same-instance|new-instance "
                     "<output file>\n";
        return 2;
    }

    // Declared before the rendering so that JUCE is running while the processor exists.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto output = render (schedule, repreparation);

    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
    // FileOutputStream appends to an existing file, so an earlier render would otherwise stay in
    // front of this one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    for (int ch = 0; ch < output.getNumChannels(); ++ch)
        stream.write (output.getReadPointer (ch),
                      sizeof (float) * static_cast<size_t> (output.getNumSamples()));
    // Writes are buffered, so a failure may show only once they are flushed; the status is read
    // after that.
    stream.flush();
    return stream.getStatus().wasOk() ? 0 : 1;
}
