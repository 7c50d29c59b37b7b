#include "BaselineReport.h"
#include "PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <cstdint>
#include <iostream>
#include <optional>

namespace
{
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int signalBlocks = 96; // about a second of input, cycled

/** Broadband noise at about -12 dBFS: every engine has something to chew on, and the figures do not
    depend on a file. */
juce::AudioBuffer<float> makeTestSignal()
{
    juce::AudioBuffer<float> signal (numChannels, signalBlocks * blockSize);
    std::uint32_t state = 12345u;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < signal.getNumSamples(); ++n)
        {
            state = 1664525u * state + 1013904223u;
            signal.setSample (ch, n, 0.25f * (static_cast<float> (state >> 8) / 8388607.5f - 1.0f));
        }
    return signal;
}

void setParameterDefaults (TharnMachineAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

void processBlockBenchmark (benchmark::State& state, double sampleRate, std::optional<int> factoryPreset)
{
    TharnMachineAudioProcessor processor;
    if (factoryPreset)
        processor.presetManager.loadFactoryPreset (*factoryPreset);
    else
        setParameterDefaults (processor);
    processor.setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto signal = makeTestSignal();
    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;
    int signalBlock = 0;

    for (auto _ : state)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, signal, ch, signalBlock * blockSize, blockSize);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        signalBlock = (signalBlock + 1) % signalBlocks;
    }

    // Counted per CPU second, so the figure is seconds of audio per second of processing.
    state.counters[tharn::bench::realTimeFactorCounter] =
        benchmark::Counter (blockSize / sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

void registerBenchmarks()
{
    const auto& presets = tharn::getFactoryPresets();
    for (const double sampleRate : {44100.0, 48000.0})
    {
        const auto prefix = "processBlock/" + std::to_string (static_cast<int> (sampleRate)) + "Hz/";
        benchmark::RegisterBenchmark ((prefix + "defaults").c_str(), processBlockBenchmark, sampleRate,
                                      std::optional<int>());
        for (int index = 0; index < static_cast<int> (presets.size()); ++index)
            benchmark::RegisterBenchmark (
                (prefix + presets[static_cast<size_t> (index)].name.toStdString()).c_str(),
                processBlockBenchmark, sampleRate, std::optional<int> (index));
    }
}

/** The program's own flags, taken out of argv before Google Benchmark sees it. */
struct BaselineOptions
{
    juce::File baselineFile;
    bool update = false;
};

BaselineOptions takeBaselineOptions (int& argc, char** argv)
{
    BaselineOptions options;
    int kept = 1;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument.startsWith ("--baseline="))
            options.baselineFile = juce::File::getCurrentWorkingDirectory().getChildFile (
                argument.fromFirstOccurrenceOf ("=", false, false));
        else if (argument == "--update-baseline")
            options.update = true;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto options = takeBaselineOptions (argc, argv);
    if (options.update && options.baselineFile == juce::File())
    {
        std::cerr << "tharn-bench: --update-baseline needs --baseline=FILE\n";
        return 2;
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;
    registerBenchmarks();

    tharn::bench::RealTimeFactorReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto figures = reporter.figures();
    if (options.update)
    {
        if (!tharn::bench::writeBaseline (options.baselineFile, figures))
        {
            std::cerr << "tharn-bench: cannot write " << options.baselineFile.getFullPathName() << "\n";
            return 4;
        }
        std::cout << "\nBaseline written to " << options.baselineFile.getFullPathName() << "\n";
    }
    else if (options.baselineFile != juce::File())
    {
        tharn::bench::printComparison (options.baselineFile, figures, std::cout);
    }
    return 0;
}
