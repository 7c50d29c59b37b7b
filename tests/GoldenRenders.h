#pragma once

// Golden renders: the sound of the chain and of each engine in their original straightforward form (plain
// libm calls, everything recomputed per sample), kept as data in tests/golden/ so that faster forms can be
// held to it long after that code is gone. tharn_make_golden wrote the files; SoundEquivalenceTests read
// them. The scenarios here are the single definition both use.

#include "PluginProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tharn::test::golden
{
using Settings = std::vector<std::pair<juce::String, float>>;

/** One whole-chain scenario: settings, layout, rate and the host block size it is played at. */
struct ChainCase
{
    std::string name;
    std::optional<int> factoryPreset; // none: the parameters' defaults
    Settings settings;                // applied after the preset
    double sampleRate;
    int numChannels; // 1: mono in and out; 2: stereo
    int blockSize;
    /** No quantiser reaches audible steps: erase, tharn and collapse at 0 hold degradation at 0. */
    bool quantiserIdle;
};

inline constexpr double chainSeconds = 1.5;
inline constexpr int chainStride = 16;    // every sixteenth frame of a chain render is kept
inline constexpr int engineFrames = 8192; // engine renders are kept whole

/** Every continuous control at its maximum in the given mode; the gains stay at 0 dB. */
inline Settings everyKnobAtMaximum (int mode)
{
    return {{"memory", 4000.0f},  {"confession", 100.0f}, {"burden", 100.0f},
            {"tharn", 100.0f},    {"shame", 12000.0f},    {"spiral", 100.0f},
            {"erase", 100.0f},    {"punishment", 100.0f}, {"decay", 20.0f},
            {"collapse", 100.0f}, {"mix", 100.0f},        {"mode", static_cast<float> (mode)}};
}

inline Settings quantiserIdleSettings()
{
    return {{"erase", 0.0f}, {"tharn", 0.0f}, {"collapse", 0.0f}};
}

inline std::vector<ChainCase> chainCases()
{
    std::vector<ChainCase> cases;
    const auto add = [&cases] (std::string name, std::optional<int> preset, Settings settings, double rate,
                               int channels, int block, bool idle = false) {
        cases.push_back ({std::move (name), preset, std::move (settings), rate, channels, block, idle});
    };

    for (int preset = 0; preset < 9; ++preset)
        add ("preset" + std::to_string (preset) + "_48k_stereo", preset, {}, 48000.0, 2, 512);
    add ("defaults_48k_stereo", std::nullopt, {}, 48000.0, 2, 512);
    for (int mode = 0; mode < 6; ++mode)
        add ("maximum_mode" + std::to_string (mode) + "_48k_stereo", std::nullopt, everyKnobAtMaximum (mode),
             48000.0, 2, mode % 2 == 0 ? 1000 : 64);
    add ("quantiser_idle_48k_stereo", std::nullopt, quantiserIdleSettings(), 48000.0, 2, 512, true);

    for (int preset : {0, 3, 7})
        add ("preset" + std::to_string (preset) + "_44k_stereo", preset, {}, 44100.0, 2, 64);
    add ("defaults_44k_stereo", std::nullopt, {}, 44100.0, 2, 512);
    add ("maximum_mode3_44k_stereo", std::nullopt, everyKnobAtMaximum (3), 44100.0, 2, 1000);
    add ("quantiser_idle_44k_stereo", std::nullopt, quantiserIdleSettings(), 44100.0, 2, 1000, true);

    for (int preset : {1, 5})
        add ("preset" + std::to_string (preset) + "_96k_stereo", preset, {}, 96000.0, 2, 1000);
    add ("defaults_96k_stereo", std::nullopt, {}, 96000.0, 2, 64);
    add ("maximum_mode4_96k_stereo", std::nullopt, everyKnobAtMaximum (4), 96000.0, 2, 512);
    add ("quantiser_idle_96k_stereo", std::nullopt, quantiserIdleSettings(), 96000.0, 2, 512, true);

    add ("preset2_48k_mono", 2, {}, 48000.0, 1, 1);
    add ("maximum_mode0_48k_mono", std::nullopt, everyKnobAtMaximum (0), 48000.0, 1, 64);
    add ("quantiser_idle_48k_mono", std::nullopt, quantiserIdleSettings(), 48000.0, 1, 1, true);
    return cases;
}

/** Broadband noise at about −12 dBFS with a slow level swell, different on every channel. */
inline juce::AudioBuffer<float> makeNoise (int numChannels, int numFrames, double sampleRate)
{
    juce::AudioBuffer<float> noise (numChannels, numFrames);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        std::uint32_t state = 12345u + 977u * static_cast<std::uint32_t> (ch);
        for (int n = 0; n < numFrames; ++n)
        {
            state = 1664525u * state + 1013904223u;
            const float white = static_cast<float> (state >> 8) / 8388607.5f - 1.0f;
            const auto seconds = static_cast<float> (n / sampleRate);
            noise.setSample (ch, n, 0.25f * white * (0.6f + 0.4f * std::sin (2.7f * seconds)));
        }
    }
    return noise;
}

/** The whole processor over chainSeconds of noise, played in the case's host block size. */
inline juce::AudioBuffer<float> renderChain (const ChainCase& c)
{
    TharnMachineAudioProcessor processor;
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    if (c.factoryPreset)
        processor.setCurrentProgram (*c.factoryPreset);
    for (const auto& [id, value] : c.settings)
        tharn::setParameterPlainValue (processor.parameters, id, value);
    processor.setPlayConfigDetails (c.numChannels, c.numChannels, c.sampleRate, c.blockSize);
    processor.prepareToPlay (c.sampleRate, c.blockSize);

    const auto numFrames = static_cast<int> (chainSeconds * c.sampleRate);
    auto audio = makeNoise (c.numChannels, numFrames, c.sampleRate);
    juce::MidiBuffer midi;
    for (int start = 0; start < numFrames; start += c.blockSize)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), c.numChannels, start,
                                        std::min (c.blockSize, numFrames - start));
        processor.processBlock (block, midi);
    }
    return audio;
}

/** Levels in dB of the third-octave bands from 100 Hz up to 0.4 × the rate, per channel, over the whole
    buffer. */
inline std::vector<std::vector<float>> thirdOctaveLevels (const juce::AudioBuffer<float>& audio,
                                                          double sampleRate)
{
    const int order = juce::roundToInt (std::ceil (std::log2 (std::max (2, audio.getNumSamples()))));
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<std::vector<float>> levels;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        std::vector<float> spectrum (static_cast<size_t> (2 * size), 0.0f);
        std::copy_n (audio.getReadPointer (ch), audio.getNumSamples(), spectrum.begin());
        fft.performFrequencyOnlyForwardTransform (spectrum.data(), true);

        std::vector<float> bands;
        for (int k = 20;; ++k)
        {
            const double centre = std::pow (10.0, k / 10.0);
            const double upper = centre * std::pow (2.0, 1.0 / 6.0);
            if (upper > 0.4 * sampleRate)
                break;
            const double lower = centre / std::pow (2.0, 1.0 / 6.0);
            double energy = 1e-30;
            for (auto bin = static_cast<int> (std::ceil (lower * size / sampleRate));
                 bin < static_cast<int> (upper * size / sampleRate); ++bin)
                energy += static_cast<double> (spectrum[static_cast<size_t> (bin)]) *
                          spectrum[static_cast<size_t> (bin)];
            bands.push_back (static_cast<float> (10.0 * std::log10 (energy)));
        }
        levels.push_back (std::move (bands));
    }
    return levels;
}

/** One engine scenario: the engine driven through its public interface over engineFrames of stereo noise
    at 48 kHz, with its controls moving. */
struct EngineCase
{
    std::string name;
    std::function<void (juce::AudioBuffer<float>& audio)> process; // in place
};

std::vector<EngineCase> engineCases();

inline juce::AudioBuffer<float> renderEngine (const EngineCase& c)
{
    auto audio = makeNoise (2, engineFrames, 48000.0);
    audio.applyGain (3.0f); // hot enough to reach every saturator's curve
    c.process (audio);
    return audio;
}

/** The stored form: a tag, the shape, then the samples kept and (chain renders) the band levels. */
struct GoldenFile
{
    int numChannels = 0;
    int stride = 1;
    std::vector<std::vector<float>> samples; // per channel, every stride-th frame
    std::vector<std::vector<float>> bandLevels;
};

inline juce::File goldenFolder()
{
    return juce::File (THARN_GOLDEN_FOLDER);
}

inline GoldenFile makeGolden (const juce::AudioBuffer<float>& audio, int stride,
                              std::vector<std::vector<float>> bandLevels)
{
    GoldenFile golden{audio.getNumChannels(), stride, {}, std::move (bandLevels)};
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        std::vector<float> kept;
        for (int n = 0; n < audio.getNumSamples(); n += stride)
            kept.push_back (audio.getSample (ch, n));
        golden.samples.push_back (std::move (kept));
    }
    return golden;
}

inline bool writeGolden (const juce::File& file, const GoldenFile& golden)
{
    juce::MemoryOutputStream out;
    out.writeString ("tharn-golden-1");
    out.writeInt (golden.numChannels);
    out.writeInt (golden.stride);
    for (const auto* table : {&golden.samples, &golden.bandLevels})
    {
        out.writeInt (static_cast<int> (table->size()));
        for (const auto& row : *table)
        {
            out.writeInt (static_cast<int> (row.size()));
            for (float v : row)
                out.writeFloat (v);
        }
    }
    return file.replaceWithData (out.getData(), out.getDataSize());
}

inline std::optional<GoldenFile> readGolden (const juce::File& file)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return std::nullopt;
    juce::MemoryInputStream in (data, false);
    if (in.readString() != "tharn-golden-1")
        return std::nullopt;
    GoldenFile golden;
    golden.numChannels = in.readInt();
    golden.stride = in.readInt();
    for (auto* table : {&golden.samples, &golden.bandLevels})
    {
        const int rows = in.readInt();
        for (int r = 0; r < rows && !in.isExhausted(); ++r)
        {
            std::vector<float> row (static_cast<size_t> (std::max (0, in.readInt())));
            for (auto& v : row)
                v = in.readFloat();
            table->push_back (std::move (row));
        }
    }
    return golden;
}
} // namespace tharn::test::golden
