#include "BlockBenchmark.h"

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#elif defined(__APPLE__)
#include <malloc/malloc.h>
#endif

namespace tharn::bench
{
namespace
{
// About a second of input at 48 kHz, cycled; a whole number of blocks at every measured block size.
constexpr int signalLength = 49152;

/** Broadband noise at about -12 dBFS, the same on every run: every engine has something to chew on, and
    the figures do not depend on a file. */
juce::AudioBuffer<float> makeInput (Input input)
{
    juce::AudioBuffer<float> signal (numChannels, signalLength);
    signal.clear();
    if (input == Input::silence)
        return signal;

    std::uint32_t state = 12345u;
    for (int ch = 0; ch < numChannels; ++ch)
        for (int n = 0; n < signalLength; ++n)
        {
            state = 1664525u * state + 1013904223u;
            signal.setSample (ch, n, 0.25f * (static_cast<float> (state >> 8) / 8388607.5f - 1.0f));
        }
    return signal;
}
} // namespace

std::string sampleRateName (double sampleRate)
{
    return std::to_string (static_cast<int> (sampleRate)) + "Hz";
}

std::string settingName (const Setting& setting)
{
    return sampleRateName (setting.sampleRate) + "/" + std::to_string (setting.blockSize) +
           (setting.input == Input::noise ? "/noise" : "/silence");
}

const std::vector<Setting>& measuredSettings()
{
    static const std::vector<Setting> settings{
        referenceSetting,  {44100.0, 512, Input::noise},  {96000.0, 512, Input::noise},
        smallBlockSetting, {48000.0, 2048, Input::noise}, {48000.0, 512, Input::silence}};
    return settings;
}

std::string peerBenchmarkName (const Setting& setting)
{
    return "peer/" + settingName (setting);
}

void playBlocks (benchmark::State& state, juce::AudioProcessor& processor, const Setting& setting)
{
    const auto signal = makeInput (setting.input);
    const int blocksInSignal = signalLength / setting.blockSize;
    juce::AudioBuffer<float> block (numChannels, setting.blockSize);
    juce::MidiBuffer midi;
    int signalBlock = 0;

    // A host's audio thread runs with denormals flushed; so does the measured loop, for both processors.
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            block.copyFrom (ch, 0, signal, ch, signalBlock * setting.blockSize, setting.blockSize);
        processor.processBlock (block, midi);
        midi.clear();
        benchmark::DoNotOptimize (block.getReadPointer (0));
        signalBlock = (signalBlock + 1) % blocksInSignal;
    }

    // Counted per CPU second, so the figure is seconds of audio per second of processing.
    state.counters[realTimeFactorCounter] = benchmark::Counter (
        setting.blockSize / setting.sampleRate, benchmark::Counter::kIsIterationInvariantRate);
}

std::optional<std::size_t> heapBytesInUse()
{
#if defined(__GLIBC__)
    // Small allocations in the arenas plus large ones that malloc maps on their own.
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#elif defined(__APPLE__)
    malloc_statistics_t statistics{};
    malloc_zone_statistics (nullptr, &statistics);
    return statistics.size_in_use;
#else
    return std::nullopt;
#endif
}
} // namespace tharn::bench
