// tharn-bench: our processor's real-time factor per setting (sample rate, block size, input) and case
// (defaults, each factory preset, every knob at its maximum in each mode), next to the peer reverb's,
// measured in the same run by tharn-peer-bench; the memory of one instance; and the comparison with the
// committed baseline (scripts/bench).
#include "BaselineReport.h"
#include "PeerRun.h"
#include "PluginProcessor.h"
#include "TargetReport.h"
#include "presets/FactoryPresets.h"

#include <functional>
#include <iostream>

namespace
{
using tharn::bench::Setting;

/** One set of parameter values our processor is measured with. */
struct ProcessorCase
{
    std::string name;
    std::function<void (TharnMachineAudioProcessor&)> apply;
};

void setParameterDefaults (TharnMachineAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

/** The eleven knobs that a preset sets; the gains stay where they are, as presets leave them. */
const juce::String* const knobIds[]{
    &tharn::ParamID::memory,   &tharn::ParamID::confession, &tharn::ParamID::burden,
    &tharn::ParamID::tharn,    &tharn::ParamID::shame,      &tharn::ParamID::spiral,
    &tharn::ParamID::erase,    &tharn::ParamID::punishment, &tharn::ParamID::decay,
    &tharn::ParamID::collapse, &tharn::ParamID::mix};

/** The defaults, then every knob at the top of its range and the given mode: the most work each mode
    asks of the chain. */
void setKnobsToMaximum (TharnMachineAudioProcessor& processor, int mode)
{
    setParameterDefaults (processor);
    for (const auto* id : knobIds)
        processor.parameters.getParameter (*id)->setValueNotifyingHost (1.0f);
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::mode, static_cast<float> (mode));
}

std::vector<ProcessorCase> processorCases()
{
    std::vector<ProcessorCase> cases{{"defaults", setParameterDefaults}};

    const auto& presets = tharn::getFactoryPresets();
    for (size_t index = 0; index < presets.size(); ++index)
        cases.push_back ({presets[index].name.toStdString(), [index] (TharnMachineAudioProcessor& processor)
                          { processor.presetManager.loadFactoryPreset (static_cast<int> (index)); }});

    const TharnMachineAudioProcessor probe;
    const auto modeNames = probe.parameters.getParameter (tharn::ParamID::mode)->getAllValueStrings();
    for (int mode = 0; mode < modeNames.size(); ++mode)
        cases.push_back ({"knobs at max, " + modeNames[mode].toStdString(),
                          [mode] (TharnMachineAudioProcessor& processor)
                          { setKnobsToMaximum (processor, mode); }});
    return cases;
}

void processorBenchmark (benchmark::State& state, const ProcessorCase& processorCase, Setting setting)
{
    TharnMachineAudioProcessor processor;
    processorCase.apply (processor);
    processor.setPlayConfigDetails (tharn::bench::numChannels, tharn::bench::numChannels, setting.sampleRate,
                                    setting.blockSize);
    processor.prepareToPlay (setting.sampleRate, setting.blockSize);
    tharn::bench::playBlocks (state, processor, setting);
}

/** One run of the peer's own benchmark program. Its time column shows the peer's CPU time per block; the
    CPU column, this program waiting for it. */
void peerBenchmark (benchmark::State& state, const tharn::bench::PeerRun& peer, Setting setting)
{
    double realTimeFactor = 0.0;
    for (auto _ : state)
    {
        juce::String error;
        const auto measured = peer.measure (setting, error);
        if (!measured)
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        state.SetIterationTime (measured->cpuSecondsPerBlock);
        realTimeFactor = measured->realTimeFactor;
    }
    state.counters[tharn::bench::realTimeFactorCounter] = realTimeFactor;
}

/** Per setting, the peer first (when there is one), then every case of ours; returns their names in that
    order. */
std::vector<std::string> registerBenchmarks (const std::vector<ProcessorCase>& cases,
                                             const tharn::bench::PeerRun* peer)
{
    std::vector<std::string> names;
    for (const auto& setting : tharn::bench::measuredSettings())
    {
        if (peer != nullptr)
        {
            names.push_back (tharn::bench::peerBenchmarkName (setting));
            benchmark::RegisterBenchmark (names.back().c_str(), peerBenchmark, std::cref (*peer), setting)
                ->Iterations (1)
                ->UseManualTime();
        }
        for (const auto& processorCase : cases)
        {
            names.push_back (tharn::bench::processorBenchmarkName (setting, processorCase.name));
            benchmark::RegisterBenchmark (names.back().c_str(), processorBenchmark, processorCase, setting);
        }
    }
    return names;
}

/** Our heap bytes per instance at each memory sample rate, then the peer's; false when the peer cannot be
    loaded, with the reason. */
bool measureMemory (const tharn::bench::PeerRun& peer, tharn::bench::Figures& heapBytes,
                    juce::String& peerError)
{
    for (const double sampleRate : tharn::bench::memorySampleRates)
    {
        const auto bytes = tharn::bench::heapBytesHeldBy (
            [sampleRate]
            {
                auto processor = std::make_unique<TharnMachineAudioProcessor>();
                processor->setPlayConfigDetails (tharn::bench::numChannels, tharn::bench::numChannels,
                                                 sampleRate, tharn::bench::memoryBlockSize);
                processor->prepareToPlay (sampleRate, tharn::bench::memoryBlockSize);
                return processor;
            });
        if (bytes)
            heapBytes.emplace_back (tharn::bench::memoryFigureName ("processor", sampleRate),
                                    static_cast<double> (*bytes));
    }

    const auto peerBytes = peer.memory (peerError);
    if (!peerBytes)
        return false;
    for (const auto& [sampleRate, bytes] : *peerBytes)
        heapBytes.emplace_back (tharn::bench::memoryFigureName ("peer", sampleRate), bytes);
    return true;
}

/** The program's own flags, taken out of argv before Google Benchmark sees it. */
struct Options
{
    juce::File baselineFile;
    bool update = false;
    /** Google Benchmark flags that the peer's runs take over, so that both are measured alike. */
    std::vector<std::string> peerFlags;
};

Options takeOptions (int& argc, char** argv)
{
    Options options;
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
        {
            if (argument.startsWith ("--benchmark_min_time="))
                options.peerFlags.push_back (argument.toStdString());
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto options = takeOptions (argc, argv);
    if (options.update && options.baselineFile == juce::File())
    {
        std::cerr << "tharn-bench: --update-baseline needs --baseline=FILE\n";
        return 2;
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;
    if (const auto filter = benchmark::GetBenchmarkFilter();
        options.update && !(filter.empty() || filter == "." || filter == "all"))
    {
        std::cerr
            << "tharn-bench: --update-baseline stores every figure, so it takes no --benchmark_filter\n";
        return 2;
    }

    const tharn::bench::PeerRun peer (juce::File (THARN_PEER_BENCH), options.peerFlags);
    tharn::bench::Measured measured;
    juce::String peerError;
    const bool hasPeer = measureMemory (peer, measured.heapBytes, peerError);
    if (!hasPeer && options.update)
    {
        std::cerr << "tharn-bench: the baseline keeps the peer's figures, and the peer cannot be measured: "
                  << peerError << "\n";
        return 3;
    }
    if (!hasPeer)
        std::cout << "tharn-bench: the peer is left out, so only our figures follow: " << peerError << "\n";

    const auto cases = processorCases();
    const auto names = registerBenchmarks (cases, hasPeer ? &peer : nullptr);

    tharn::bench::RealTimeFactorReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    measured.realTimeFactors = reporter.figures (names);

    std::vector<std::string> caseNames;
    for (const auto& processorCase : cases)
        caseNames.push_back (processorCase.name);
    tharn::bench::printTargetReport (caseNames, measured.realTimeFactors, std::cout);
    tharn::bench::printMemoryReport (measured.heapBytes, std::cout);

    if (options.update)
    {
        if (!tharn::bench::writeBaseline (options.baselineFile, measured))
        {
            std::cerr << "tharn-bench: cannot write " << options.baselineFile.getFullPathName() << "\n";
            return 4;
        }
        std::cout << "\nBaseline written to " << options.baselineFile.getFullPathName() << "\n";
    }
    else if (options.baselineFile != juce::File())
    {
        tharn::bench::printComparison (options.baselineFile, measured, std::cout);
    }
    return 0;
}
