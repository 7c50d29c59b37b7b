// The built VST3 and LV2 bundles allocate nothing on the thread that runs their audio. This program counts
// the allocations that the plug-in binary (format wrapper and plug-in alike) makes on that thread while the
// host's processBlock runs (AllocationCounter.h), at several rates and block sizes, with the host automating
// every parameter and switching its own bypass between blocks. JUCE's hosting classes allocate on that
// thread too (channel lists on a first block, the queue of the plug-in's messages for its editor); that is
// the test host's own work, and an allocation counts only when the plug-in's code is on the call stack.
#include "../AllocationCounter.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tharn::hosttest;
using tharn::test::countedAllocations;
using tharn::test::CountingScope;
using tharn::test::countOnlyAllocationsFrom;
using tharn::test::resetCounts;

namespace
{
struct RealtimeHostCase
{
    Format format;
    double sampleRate;
    int blockSize;
};

void PrintTo (const RealtimeHostCase& realtimeCase, std::ostream* stream)
{
    *stream << formatName (realtimeCase.format) << " " << realtimeCase.sampleRate << " Hz, "
            << realtimeCase.blockSize << " samples";
}

std::string realtimeLabel (const ::testing::TestParamInfo<RealtimeHostCase>& info)
{
    return std::string (formatName (info.param.format)) + "_" +
           std::to_string (static_cast<int> (info.param.sampleRate)) + "Hz_" +
           std::to_string (info.param.blockSize);
}

class HostedRealtime : public ::testing::TestWithParam<RealtimeHostCase>
{
protected:
    void SetUp() override
    {
        instance = host.load (GetParam().sampleRate, GetParam().blockSize);
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (countOnlyAllocationsFrom (host.pluginBinary().getFileName().toRawUTF8()))
            << host.pluginBinary().getFullPathName();
        resetCounts();
    }

    /** Plays blocks of the prepared size with a sine; only the host's processBlock calls are counted. */
    void processCounted (int numBlocks, const std::function<void (int block)>& betweenBlocks = {})
    {
        juce::AudioBuffer<float> buffer (scenarioChannels, GetParam().blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < numBlocks; ++block)
        {
            if (betweenBlocks)
                betweenBlocks (block);
            for (int ch = 0; ch < scenarioChannels; ++ch)
                for (int n = 0; n < buffer.getNumSamples(); ++n)
                    buffer.setSample (
                        ch, n,
                        0.5f * std::sin (0.01f * static_cast<float> (n + block * GetParam().blockSize)));
            const CountingScope counting;
            instance->processBlock (buffer, midi);
        }
    }

    /** At least a second of audio, and never fewer than a few hundred blocks. */
    int manyBlocks() const
    {
        return std::max (300, static_cast<int> (GetParam().sampleRate / GetParam().blockSize));
    }

    BundleHost host{GetParam().format};
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

// The counters see what the plug-in's code does inside the process: saving the state allocates there.
TEST_P (HostedRealtime, TheCountersSeeAllocationsInsideThePlugin)
{
    juce::MemoryBlock state;
    {
        const CountingScope counting;
        instance->getStateInformation (state);
    }
    EXPECT_GT (countedAllocations(), 0);
}

TEST_P (HostedRealtime, PlayingDoesNotAllocate)
{
    processCounted (manyBlocks());
    EXPECT_EQ (countedAllocations(), 0);
}

TEST_P (HostedRealtime, PlayingWhileTheHostAutomatesEveryParameterDoesNotAllocate)
{
    const auto parameters = host.pluginParameters (*instance);
    ASSERT_FALSE (parameters.empty());
    juce::Random random (11);
    processCounted (manyBlocks(),
                    [&] (int)
                    {
                        for (auto* parameter : parameters)
                            parameter->setValueNotifyingHost (random.nextFloat());
                    });
    EXPECT_EQ (countedAllocations(), 0);
}

TEST_P (HostedRealtime, SwitchingTheHostBypassDoesNotAllocate)
{
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    processCounted (manyBlocks(),
                    [&] (int block) { hostBypass->setValueNotifyingHost (block % 40 < 20 ? 1.0f : 0.0f); });
    EXPECT_EQ (countedAllocations(), 0);
}

INSTANTIATE_TEST_SUITE_P (FormatsRatesAndSizes, HostedRealtime,
                          ::testing::Values (RealtimeHostCase{Format::vst3, 44100.0, 1},
                                             RealtimeHostCase{Format::vst3, 44100.0, 64},
                                             RealtimeHostCase{Format::vst3, 48000.0, 512},
                                             RealtimeHostCase{Format::vst3, 96000.0, 17},
                                             RealtimeHostCase{Format::vst3, 192000.0, 4096},
                                             RealtimeHostCase{Format::lv2, 44100.0, 1},
                                             RealtimeHostCase{Format::lv2, 44100.0, 64},
                                             RealtimeHostCase{Format::lv2, 48000.0, 512},
                                             RealtimeHostCase{Format::lv2, 96000.0, 17},
                                             RealtimeHostCase{Format::lv2, 192000.0, 4096}),
                          realtimeLabel);
