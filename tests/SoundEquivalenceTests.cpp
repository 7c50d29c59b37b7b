// The chain and its engines against the golden renders of their original straightforward form: fast
// arithmetic may change the output only far below audibility.
//  - each engine on its own stays within 1e-5 of its golden render, sample for sample;
//  - the whole chain stays within 0.1 dB in every third-octave band, with the difference at or below −60 dB
//    of the signal; where no quantiser can turn a rounding difference into a whole step it is at or below
//    −100 dB.
// And the copies compiled for the wider vector units give the same bits as the baseline ones.
#include "GoldenRenders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>
#include <sstream>

namespace
{
using namespace tharn::test::golden;

struct Difference
{
    double maxAbsolute = 0.0;
    double energyDb = -400.0; // difference energy relative to the golden signal's
};

Difference compare (const juce::AudioBuffer<float>& audio, const GoldenFile& golden)
{
    Difference result;
    double differenceEnergy = 0.0;
    double signalEnergy = 0.0;
    for (int ch = 0; ch < golden.numChannels; ++ch)
    {
        const auto& kept = golden.samples[static_cast<size_t> (ch)];
        for (size_t k = 0; k < kept.size(); ++k)
        {
            const double expected = kept[k];
            const double difference = audio.getSample (ch, static_cast<int> (k) * golden.stride) - expected;
            result.maxAbsolute = std::max (result.maxAbsolute, std::abs (difference));
            differenceEnergy += difference * difference;
            signalEnergy += expected * expected;
        }
    }
    if (differenceEnergy > 0.0)
        result.energyDb = 10.0 * std::log10 (differenceEnergy / std::max (signalEnergy, 1e-30));
    return result;
}

/** Puts the figures into the test report, three digits each, so that 1.2e-07 reads as well as 0.0147. */
void recordInReport (const Difference& difference)
{
    const auto figure = [] (double value)
    {
        std::ostringstream text;
        text << std::setprecision (3) << value;
        return text.str();
    };
    ::testing::Test::RecordProperty ("max_abs_difference", figure (difference.maxAbsolute));
    ::testing::Test::RecordProperty ("difference_energy_db", figure (difference.energyDb));
}

GoldenFile loadGolden (const std::string& fileName)
{
    const auto file = goldenFolder().getChildFile (fileName);
    const auto golden = readGolden (file);
    if (!golden)
        ADD_FAILURE() << "missing or unreadable golden render " << file.getFullPathName();
    return golden.value_or (GoldenFile{});
}

/** Index of the first sample whose bits differ between two renders of the same shape, or -1. */
int firstDifferingBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int n = 0; n < a.getNumSamples(); ++n)
            if (std::memcmp (a.getReadPointer (ch, n), b.getReadPointer (ch, n), sizeof (float)) != 0)
                return n;
    return -1;
}

/** Renders once on the baseline vector units and once on the wider ones, which every engine that has a copy
    for them then takes. */
template <typename Render>
void expectTheSameBitsOnEitherVectorWidth (Render&& render)
{
    tharn::dsp::wideVectors::allowed = false;
    const auto baseline = render();
    tharn::dsp::wideVectors::allowed = true;
    const auto wide = render();
    ASSERT_EQ (baseline.getNumChannels(), wide.getNumChannels());
    ASSERT_EQ (baseline.getNumSamples(), wide.getNumSamples());
    EXPECT_EQ (firstDifferingBits (baseline, wide), -1);
}

#define SKIP_WITHOUT_WIDE_VECTORS()                                                                          \
    if (!tharn::dsp::wideVectors::present)                                                                   \
    GTEST_SKIP() << "this processor has no vector units wider than the baseline"

class EngineGolden : public ::testing::TestWithParam<EngineCase>
{
};

TEST_P (EngineGolden, StaysWithinOneHundredThousandthOfTheStraightforwardForm)
{
    const auto golden = loadGolden ("engine_" + GetParam().name + ".bin");
    const auto audio = renderEngine (GetParam());
    ASSERT_EQ (golden.numChannels, audio.getNumChannels());
    ASSERT_EQ (golden.samples[0].size(), static_cast<size_t> (audio.getNumSamples()));

    const auto difference = compare (audio, golden);
    recordInReport (difference);
    EXPECT_LE (difference.maxAbsolute, 1e-5) << "difference energy " << difference.energyDb << " dB";
}

TEST_P (EngineGolden, GivesTheSameBitsOnEitherVectorWidth)
{
    SKIP_WITHOUT_WIDE_VECTORS();
    expectTheSameBitsOnEitherVectorWidth ([] { return renderEngine (GetParam()); });
}

INSTANTIATE_TEST_SUITE_P (Engines, EngineGolden, ::testing::ValuesIn (engineCases()),
                          [] (const auto& caseInfo) { return caseInfo.param.name; });

class ChainGolden : public ::testing::TestWithParam<ChainCase>
{
};

TEST_P (ChainGolden, SoundsTheSameAsTheStraightforwardForm)
{
    const auto& c = GetParam();
    const auto golden = loadGolden ("chain_" + c.name + ".bin");
    const auto audio = renderChain (c);
    ASSERT_EQ (golden.numChannels, audio.getNumChannels());
    ASSERT_EQ (golden.samples[0].size(),
               static_cast<size_t> ((audio.getNumSamples() + golden.stride - 1) / golden.stride));

    const auto difference = compare (audio, golden);
    recordInReport (difference);
    EXPECT_LE (difference.energyDb, c.quantiserIdle ? -100.0 : -60.0)
        << "max |difference| " << difference.maxAbsolute;

    const auto levels = thirdOctaveLevels (audio, c.sampleRate);
    ASSERT_EQ (levels.size(), golden.bandLevels.size());
    for (size_t ch = 0; ch < levels.size(); ++ch)
    {
        ASSERT_EQ (levels[ch].size(), golden.bandLevels[ch].size());
        for (size_t band = 0; band < levels[ch].size(); ++band)
            EXPECT_NEAR (levels[ch][band], golden.bandLevels[ch][band], 0.1)
                << "channel " << ch << ", band " << band << " (third octaves counted from 100 Hz)";
    }
}

TEST_P (ChainGolden, GivesTheSameBitsOnEitherVectorWidth)
{
    SKIP_WITHOUT_WIDE_VECTORS();
    expectTheSameBitsOnEitherVectorWidth ([] { return renderChain (GetParam()); });
}

INSTANTIATE_TEST_SUITE_P (Chain, ChainGolden, ::testing::ValuesIn (chainCases()),
                          [] (const auto& caseInfo) { return caseInfo.param.name; });
} // namespace
