#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

// What the host tests play through the hosted bundles and what the reference renderer plays through the
// directly linked processor. Both programs include this header so that they render exactly the same thing.
namespace tharn::hosttest
{
constexpr double scenarioSampleRate = 48000.0;
constexpr int scenarioMaxBlockSize = 512;
constexpr int scenarioChannels = 2;
constexpr int scenarioLength = 96000;
// A short block that delivers the parameters before the instance is prepared again: hosts hand parameter
// changes to a plug-in together with audio, and the second prepare starts the measured run from clean
// engine state with every smoother snapped to these values.
constexpr int primingLength = 64;

struct ParameterText
{
    const char* id;
    const char* text;
};

/** A sound away from the defaults and from every factory preset, so that a parameter that fails to arrive
    changes the output. The choices sit at their first entries, whose values every format carries
    faithfully; the tests of the parameters themselves cover the other entries. */
inline constexpr std::array<ParameterText, 19> scenarioParameters{{{"input_gain", "3.5"},
                                                                   {"output_gain", "-2"},
                                                                   {"memory", "730"},
                                                                   {"confession", "61.5"},
                                                                   {"burden", "47"},
                                                                   {"tharn", "83"},
                                                                   {"shame", "3100"},
                                                                   {"spiral", "44"},
                                                                   {"erase", "27"},
                                                                   {"punishment", "71"},
                                                                   {"decay", "4.4"},
                                                                   {"collapse", "22"},
                                                                   {"mix", "66"},
                                                                   {"mode", "Confession"},
                                                                   {"oversample", "Off"},
                                                                   {"sync", "On"},
                                                                   {"bypass", "Off"},
                                                                   {"theme", "Light"},
                                                                   {"ui_size", "125"}}};

enum class BlockSchedule
{
    fixed32,
    fixed512,
    varying
};

inline const char* scheduleName (BlockSchedule schedule)
{
    switch (schedule)
    {
        case BlockSchedule::fixed32:
            return "fixed32";
        case BlockSchedule::fixed512:
            return "fixed512";
        case BlockSchedule::varying:
            return "varying";
    }
    return "";
}

/** How a host prepares an instance again. VST3 hosts prepare the same instance. JUCE's LV2 host saves the
    state and builds a new instance, which JUCE's LV2 wrapper prepares at once, and then restores the state
    into it, so the first block ramps from the settings of a new instance to the restored ones. The results
    differ, and preparing also keeps some engine state (the voicing engine's filters and tremolo phase) that
    a new instance starts without. */
enum class Repreparation
{
    sameInstance,
    newInstanceFromState
};

inline const char* repreparationName (Repreparation repreparation)
{
    return repreparation == Repreparation::sameInstance ? "same-instance" : "new-instance";
}

/** The block lengths, summing to scenarioLength; the varying schedule spans 1 … the announced maximum. */
inline std::vector<int> blockSizesFor (BlockSchedule schedule)
{
    std::vector<int> sizes;
    juce::Random random (20240611);
    for (int done = 0; done < scenarioLength;)
    {
        int size = 0;
        switch (schedule)
        {
            case BlockSchedule::fixed32:
                size = 32;
                break;
            case BlockSchedule::fixed512:
                size = 512;
                break;
            case BlockSchedule::varying:
                size = 1 + random.nextInt (scenarioMaxBlockSize);
                break;
        }
        size = std::min (size, scenarioLength - done);
        sizes.push_back (size);
        done += size;
    }
    return sizes;
}

/** Chords, a noise burst, clicks and silence at the end, so that delays, feedback and tails all sound. Its
    peak stays at 0.9, below the output ceiling, so that even the dry signal of a bypass is within bounds. */
inline juce::AudioBuffer<float> makeScenarioInput()
{
    juce::AudioBuffer<float> input (scenarioChannels, scenarioLength);
    juce::Random random (77);
    const auto twoPi = juce::MathConstants<double>::twoPi;
    for (int n = 0; n < scenarioLength; ++n)
    {
        const double t = n / scenarioSampleRate;
        const bool burst = n >= 30000 && n < 36000;
        const bool click = n % 11025 == 0;
        for (int ch = 0; ch < scenarioChannels; ++ch)
        {
            double v = 0.0;
            if (n < 60000)
                v = 0.3 * std::sin (twoPi * (220.0 + 3.0 * ch) * t) + 0.2 * std::sin (twoPi * 277.2 * t) +
                    0.1 * std::sin (twoPi * 1318.5 * t);
            if (burst)
                v += 0.3 * (random.nextDouble() * 2.0 - 1.0);
            if (click)
                v = 0.9;
            input.setSample (ch, n, static_cast<float> (v));
        }
    }
    return input;
}
} // namespace tharn::hosttest
