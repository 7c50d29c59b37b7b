// Proves that the audio path neither allocates nor takes a lock, with the counters of AllocationCounter.h on
// the audio-thread stand-in while processBlock runs.
#include "AllocationCounter.h"
#include "TestHelpers.h"
#include "ui/WaveDisplay.h"

namespace
{
using tharn::test::countedAllocations;
using tharn::test::countedLocks;
using tharn::test::resetCounts;
using Watch = tharn::test::CountingScope;

void setParameter (TharnMachineAudioProcessor& processor, const juce::String& id, float normalised)
{
    processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
}
} // namespace

TEST (RealtimeSafety, TheCountersSeeAllocationsAndLocks)
{
    resetCounts();
    {
        const Watch watch;
        std::vector<float> allocated (1000);
        std::mutex mutex;
        const std::lock_guard<std::mutex> guard (mutex);
    }
    EXPECT_GT (countedAllocations(), 0);
    EXPECT_GT (countedLocks(), 0);
}

TEST (RealtimeSafety, ProcessBlockNeitherAllocatesNorLocks)
{
    auto processor = tharn::test::makePreparedProcessor (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    juce::Random random (7);

    resetCounts();
    for (int block = 0; block < 400; ++block)
    {
        // Parameters move between blocks as host automation would move them.
        setParameter (*processor, tharn::ParamID::tharn, random.nextFloat());
        setParameter (*processor, tharn::ParamID::memory, random.nextFloat());
        setParameter (*processor, tharn::ParamID::mode, random.nextFloat());
        setParameter (*processor, tharn::ParamID::bypass, block % 50 < 25 ? 0.0f : 1.0f);
        tharn::test::fill (buffer, [&] (int, int) { return random.nextFloat() * 2.0f - 1.0f; });

        const int numSamples = 1 + (block * 37) % 256;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, numSamples);
        const Watch watch;
        if (block % 7 == 0)
            processor->processBlockBypassed (view, midi);
        else
            processor->processBlock (view, midi);
    }

    EXPECT_EQ (countedAllocations(), 0);
    EXPECT_EQ (countedLocks(), 0);
}

TEST (RealtimeSafety, OverlongBlocksNeitherAllocateNorLock)
{
    auto processor = tharn::test::makePreparedProcessor (44100.0, 64);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    tharn::test::fill (buffer, [] (int ch, int n) { return std::sin (0.01f * static_cast<float> (n + ch)); });

    resetCounts();
    {
        const Watch watch;
        processor->processBlock (buffer, midi);
    }
    EXPECT_EQ (countedAllocations(), 0);
    EXPECT_EQ (countedLocks(), 0);
}

// ---------------------------------------------------------------------------------------------------------
// The whole chain at several rates and block sizes, from the very first block after prepareToPlay, driven
// hard, with the bypass parameter on and with the host's own bypass.

namespace
{
struct RealtimeCase
{
    double sampleRate;
    int blockSize;
};

void PrintTo (const RealtimeCase& realtimeCase, std::ostream* stream)
{
    *stream << realtimeCase.sampleRate << " Hz, " << realtimeCase.blockSize << " samples";
}

class RealtimeAcrossRatesAndSizes : public ::testing::TestWithParam<RealtimeCase>
{
protected:
    void SetUp() override
    {
        processor = tharn::test::makePreparedProcessor (GetParam().sampleRate, GetParam().blockSize);
        resetCounts();
    }

    /** Plays blocks of the prepared size; only what happens inside the processor is counted. */
    void processWatched (int numBlocks, bool hostBypass = false)
    {
        juce::AudioBuffer<float> buffer (2, GetParam().blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < numBlocks; ++block)
        {
            tharn::test::fill (buffer,
                               [block] (int ch, int n) {
                                   return 0.8f * std::sin (0.01f * static_cast<float> (n + 31 * block + ch));
                               });
            const Watch watch;
            if (hostBypass)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
        }
    }

    /** About half a second of audio, but never fewer than a few blocks. */
    int halfASecondOfBlocks() const
    {
        return std::max (4, static_cast<int> (GetParam().sampleRate / 2 / GetParam().blockSize));
    }

    std::unique_ptr<TharnMachineAudioProcessor> processor;
};

std::string realtimeLabel (const ::testing::TestParamInfo<RealtimeCase>& info)
{
    return std::to_string (static_cast<int> (info.param.sampleRate)) + "Hz_" +
           std::to_string (info.param.blockSize);
}
} // namespace

TEST_P (RealtimeAcrossRatesAndSizes, TheFirstBlockAfterPreparingNeitherAllocatesNorLocks)
{
    processWatched (1);
    EXPECT_EQ (countedAllocations(), 0);
    EXPECT_EQ (countedLocks(), 0);

    // The host prepares again, for another rate and a larger size, and the next block is a first one again.
    processor->prepareToPlay (GetParam().sampleRate * 2.0, GetParam().blockSize * 2);
    processWatched (1);
    EXPECT_EQ (countedAllocations(), 0);
    EXPECT_EQ (countedLocks(), 0);
}

TEST_P (RealtimeAcrossRatesAndSizes, TheChainDrivenHardNeitherAllocatesNorLocks)
{
    for (const auto* id : {"tharn", "punishment", "confession", "spiral", "erase", "collapse", "memory",
                           "decay", "input_gain", "mix"})
        setParameter (*processor, id, 1.0f);
    setParameter (*processor, tharn::ParamID::mode, 0.6f); // Relapse, the highest feedback
    processWatched (halfASecondOfBlocks());
    EXPECT_EQ (countedAllocations(), 0);
    EXPECT_EQ (countedLocks(), 0);
}

TEST_P (RealtimeAcrossRatesAndSizes, BlocksWithBypassOnNeitherAllocateNorLock)
{
    setParameter (*processor, tharn::ParamID::bypass, 1.0f);
    processWatched (halfASecondOfBlocks());
    processWatched (4, true);
    setParameter (*processor, tharn::ParamID::bypass, 0.0f);
    processWatched (4);
    EXPECT_EQ (countedAllocations(), 0);
    EXPECT_EQ (countedLocks(), 0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndSizes, RealtimeAcrossRatesAndSizes,
                          ::testing::Values (RealtimeCase{8000.0, 3}, RealtimeCase{44100.0, 1},
                                             RealtimeCase{44100.0, 64}, RealtimeCase{48000.0, 512},
                                             RealtimeCase{96000.0, 17}, RealtimeCase{192000.0, 4096},
                                             RealtimeCase{384000.0, 8192}),
                          realtimeLabel);

// The editor's 33 ms tick copies the output history into the wave display and transforms it; a tick that
// allocated would make the message thread's cost depend on the heap.
TEST (RealtimeSafety, TheWaveDisplayFeedDoesNotAllocate)
{
    auto processor = tharn::test::makePreparedProcessor (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    tharn::WaveDisplay display;

    resetCounts();
    for (int tick = 0; tick < 30; ++tick)
    {
        tharn::test::fill (buffer, [tick] (int, int n)
                           { return 0.5f * std::sin (0.03f * static_cast<float> (n + 512 * tick)); });
        processor->processBlock (buffer, midi);

        const Watch watch;
        display.feed (processor->waveRing, processor->waveWriteIndex.load(), processor->wetPeakDisplay.load(),
                      processor->tharnDisplay.load(), processor->collapseDisplay.load(),
                      processor->eraseDisplay.load());
    }
    EXPECT_EQ (countedAllocations(), 0);
    EXPECT_GT (*std::max_element (display.getSpectrum().begin(), display.getSpectrum().end()), 0.0f)
        << "the feed ran its transform";
}
