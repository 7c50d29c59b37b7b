#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What tharn-bench measures our processor in and what tharn-peer-bench measures the peer reverb in. Both
// programs compile this file, so the two figures of a setting come from the same signal, block loop and
// clock.
namespace tharn::bench
{
/** The counter every processing benchmark reports: seconds of audio processed per CPU second. */
inline constexpr const char* realTimeFactorCounter = "realtime_factor";

inline constexpr int numChannels = 2;

enum class Input
{
    noise,
    silence
};

/** The conditions a processor is played in: sample rate, host block size and what comes in. */
struct Setting
{
    double sampleRate = 48000.0;
    int blockSize = 512;
    Input input = Input::noise;
};

/** "48000Hz". */
std::string sampleRateName (double sampleRate);

/** "48000Hz/512/noise": the part of a benchmark's name that gives its setting. */
std::string settingName (const Setting& setting);

/** 48 kHz, blocks of 512, noise in: the setting the other ones are read against. */
inline constexpr Setting referenceSetting{};

/** The reference setting with a small host block, for the cost per sample of short blocks. */
inline constexpr Setting smallBlockSetting{48000.0, 32, Input::noise};

/** Every setting measured, in the order they run: the reference first, then one change at a time. */
const std::vector<Setting>& measuredSettings();

/** The sample rates at which the memory of one instance is reported. */
inline constexpr double memorySampleRates[]{48000.0, 192000.0};

/** The host block size at which instances are prepared for the memory figure. */
inline constexpr int memoryBlockSize = 512;

/** "peer/48000Hz/512/noise": the benchmark of the peer reverb in a setting, under the same name in both
    programs. */
std::string peerBenchmarkName (const Setting& setting);

/** Plays the setting's input through a prepared processor, block by block, for as long as Google
    Benchmark asks, and reports the real-time factor. */
void playBlocks (benchmark::State& state, juce::AudioProcessor& processor, const Setting& setting);

/** Bytes the process holds on the heap (glibc's mallinfo2, or the default malloc zone on macOS), or
    nothing where neither is available. */
std::optional<std::size_t> heapBytesInUse();

/** The heap bytes that an object made by make() holds while it lives. One object is made and dropped
    first, so that what the first one starts once for the whole process (singletons, caches, a plug-in
    world) is not counted. */
template <typename Make>
std::optional<std::size_t> heapBytesHeldBy (Make make)
{
    make();
    const auto before = heapBytesInUse();
    const auto object = make();
    const auto after = heapBytesInUse();
    if (!before || !after || object == nullptr)
        return std::nullopt;
    return *after > *before ? *after - *before : 0;
}
} // namespace tharn::bench
