/*
 * Synthesises a fixed stereo phrase in memory and offers it through the reader interface, so that
 * it can be rendered like an input file. Each note of the table becomes a decaying noise loop that
 * is added into one shared buffer, after which the end is faded and cleared. All notes draw from
 * one noise generator, so reordering or inserting notes changes the sound of those that follow.
 */
#include "DemoPhrase.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tharn::render
{
namespace
{
struct Pluck
{
    double startSeconds;
    int midiNote;
    float pan; // -1 left .. 1 right
    float velocity;
};

// A slow arpeggio that rises and settles back onto the root, with a closing chord.
constexpr std::array<Pluck, 15> phrase{{
    {0.00, 45, -0.6f, 0.9f},
    {0.45, 52, -0.2f, 0.7f},
    {0.90, 57, 0.2f, 0.75f},
    {1.35, 60, 0.5f, 0.7f},
    {1.80, 64, 0.7f, 0.8f},
    {2.40, 62, 0.4f, 0.65f},
    {2.85, 60, 0.0f, 0.7f},
    {3.30, 59, -0.4f, 0.65f},
    {3.75, 57, -0.7f, 0.8f},
    {4.35, 55, -0.3f, 0.6f},
    {4.80, 52, 0.3f, 0.7f},
    {5.40, 45, -0.5f, 0.9f},
    {5.40, 52, 0.0f, 0.6f},
    {5.40, 57, 0.5f, 0.6f},
    {5.40, 60, 0.8f, 0.55f},
}};

constexpr float outputLevel = 0.5f;
constexpr float stringDamping = 0.996f;
constexpr double fadeSeconds = 0.5; // the last notes fade out just before the closing silence

/** The 32-bit linear congruential generator used across the project; a fixed seed keeps the phrase
    identical on every run and machine. */
class NoiseSource
{
public:
    float nextBipolar() noexcept
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        state = 1664525u * state + 1013904223u;
        // Keeps the upper 24 bits, which a float holds exactly, and maps 0 to -1 and 16777215 to
        // 1.
        return static_cast<float> (state >> 8) / 8388607.5f - 1.0f;
    }

private:
    std::uint32_t state = 0x7ea5u;
};

void addPluck (juce::AudioBuffer<float>& out, const Pluck& pluck, NoiseSource& noise)
{
    // MIDI note 69 is 440 Hz and 12 notes make an octave, so note 45 gives 110 Hz. Its period of
    // 436.36 samples is rounded to 436, as the loop needs a whole length. The period must be at
    // least 1 because it serves as a modulus below; the highest note here, 64, gives 146.
    const double frequency = 440.0 * std::pow (2.0, (pluck.midiNote - 69) / 12.0);
    const auto period = static_cast<size_t> (std::lround (demoSampleRate / frequency));

    // The string starts as a burst of softened noise and loses its highs on every round trip.
    std::vector<float> string (period);
    float previous = 0.0f;
    for (auto& sample : string)
    {
        previous = 0.5f * (previous + noise.nextBipolar());
        sample = previous;
    }

    // Maps pan from -1..1 to an angle from 0 to a quarter turn, so the squares of the two gains
    // add up to the same power at every position. In the centre both cosine and sine are about
    // 0.707.
    const float angle = (pluck.pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    const float gains[] = {std::cos (angle) * pluck.velocity * outputLevel,
                           std::sin (angle) * pluck.velocity * outputLevel};

    const auto start = static_cast<int> (std::lround (pluck.startSeconds * demoSampleRate));
    size_t position = 0;
    for (int n = start; n < out.getNumSamples(); ++n)
    {
        // The vector is a circular delay line of one period. Each sample is played, then replaced
        // by the slightly damped mean of itself and its neighbour, ready for the next round. At
        // the last position the neighbour is index 0, already updated in this round.
        const float sample = string[position];
        const size_t next = (position + 1) % period;
        string[position] = stringDamping * 0.5f * (sample + string[next]);
        position = next;

        for (int ch = 0; ch < 2; ++ch)
            out.addSample (ch, n, sample * gains[ch]);
    }
}

void fadeOutBeforeSilence (juce::AudioBuffer<float>& out)
{
    // Silence starts at 7 s, frame 336000, and the ramp covers the 24000 frames before it. The
    // strings are still ringing then, so only the clear makes the last second exactly zero.
    const auto silenceStart =
        static_cast<int> (std::lround ((demoLengthSeconds - demoSilenceSeconds) * demoSampleRate));
    const auto fadeLength = static_cast<int> (std::lround (fadeSeconds * demoSampleRate));
    out.applyGainRamp (silenceStart - fadeLength, fadeLength, 1.0f, 0.0f);
    out.clear (silenceStart, out.getNumSamples() - silenceStart);
}

/** Serves a buffer held in memory as if it were a floating-point audio file. */
class BufferReader final : public juce::AudioFormatReader
{
public:
    BufferReader (juce::AudioBuffer<float> audio, double rate)
        : juce::AudioFormatReader (nullptr, "Demo phrase")
        , buffer (std::move (audio))
    {
        // These fields are read from buffer, since audio has already been moved from.
        sampleRate = rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        lengthInSamples = buffer.getNumSamples();
        numChannels = static_cast<unsigned int> (buffer.getNumChannels());
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Zeroes the part of the request past the end and reduces numSamples, passed by reference,
        // to what is left. That can be zero or negative, hence the test before copying.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);
        // Null destinations are channels the caller does not want. The int pointers really carry
        // floats, as usesFloatingPointData announces.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destChannels[ch] != nullptr && ch < buffer.getNumChannels() && numSamples > 0)
                juce::FloatVectorOperations::copy (
                    reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer,
                    buffer.getReadPointer (ch, static_cast<int> (startSampleInFile)), numSamples);
        return true;
    }

private:
    juce::AudioBuffer<float> buffer;
};
} // namespace

juce::AudioBuffer<float> synthesiseDemoPhrase()
{
    juce::AudioBuffer<float> out (2, static_cast<int> (std::lround (demoLengthSeconds * demoSampleRate)));
    // A new AudioBuffer holds undefined samples, and addPluck only adds to what is there.
    out.clear();

    NoiseSource noise;
    for (const auto& pluck : phrase)
        addPluck (out, pluck, noise);

    fadeOutBeforeSilence (out);
    return out;
}

std::unique_ptr<juce::AudioFormatReader> createDemoPhraseReader()
{
    return std::make_unique<BufferReader> (synthesiseDemoPhrase(), demoSampleRate);
}
} // namespace tharn::render
