#pragma once

#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>

namespace tharn::test
{
/** A buffer holding the given samples on every one of its channels. */
inline juce::AudioBuffer<float> makeBuffer (std::initializer_list<float> samples, int numChannels = 1)
{
    juce::AudioBuffer<float> buffer (numChannels, static_cast<int> (samples.size()));
    for (int ch = 0; ch < numChannels; ++ch)
    {
        int n = 0;
        for (float s : samples)
            buffer.setSample (ch, n++, s);
    }
    return buffer;
}

/** A folder path in the temporary directory that no other test, even in another process running at the
    same time, will pick. The folder is not created. */
inline juce::File uniqueScratchFolder (const juce::String& prefix)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile (prefix + "-" + juce::Uuid().toString());
}

/** Saves the present values under the name the save dialog proposes, replacing a file of that name, as a
    user confirming both questions would. */
inline tharn::PresetManager::SaveResult saveAsProposed (tharn::PresetManager& manager)
{
    return manager.saveUserPreset (manager.proposedUserPresetName(), true);
}

/** A stereo-in, stereo-out processor prepared as a host would prepare it. */
inline std::unique_ptr<TharnMachineAudioProcessor> makePreparedProcessor (double sampleRate = 48000.0,
                                                                          int blockSize = 512)
{
    auto processor = std::make_unique<TharnMachineAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Fills a buffer sample by sample from a function of (channel, index). */
inline void fill (juce::AudioBuffer<float>& buffer, const std::function<float (int, int)>& valueAt)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
            buffer.setSample (ch, n, valueAt (ch, n));
}

/** Fails the test at the first sample that is non-finite, subnormal or beyond the bound. */
inline void expectFiniteAndBounded (const juce::AudioBuffer<float>& buffer, float bound)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int n = 0; n < buffer.getNumSamples(); ++n)
        {
            const float v = buffer.getSample (ch, n);
            ASSERT_TRUE (std::isfinite (v)) << "channel " << ch << " sample " << n;
            ASSERT_LE (std::abs (v), bound) << "channel " << ch << " sample " << n;
            ASSERT_NE (std::fpclassify (v), FP_SUBNORMAL) << "channel " << ch << " sample " << n;
        }
}
} // namespace tharn::test
