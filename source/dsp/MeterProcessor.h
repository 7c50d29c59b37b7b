#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace tharn::dsp
{
/** Peak meter for the editor: instant attack, a fixed fall of 3528 dB/s at any rate, and a clip light held
    for 0.75 s after a sample reaches 0.999. Results go into atomics that the editor polls. */
class MeterProcessor
{
public:
    void prepare (double newSampleRate) noexcept { sampleRate = newSampleRate; }

    void process (const juce::AudioBuffer<float>& buffer, std::array<std::atomic<float>, 2>& levels,
                  std::array<std::atomic<int>, 2>& clipHolds) const noexcept;

    static constexpr float floorDb = -100.0f;

private:
    double sampleRate = 44100.0;
};
} // namespace tharn::dsp
