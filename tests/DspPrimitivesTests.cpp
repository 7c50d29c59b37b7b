// The fast primitives against the standard functions, over the ranges the chain feeds them. The worst error
// each may have is in its test's name; the measured worst is printed with the result.
#include "dsp/DspPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
namespace fast = tharn::dsp::fast;

namespace random = tharn::dsp::random;

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** Draws runs of several lengths from several first states and checks every draw, and the state handed on,
    against the generator stepped one by one; the cells past the run stay as they were. */
template <size_t drawsPerSample>
void expectRunDrawsAreTheStepsInTurn()
{
    constexpr std::uint32_t untouched = 0xDEADBEEFu;
    for (std::uint32_t first : {0u, 1u, 2356u, 31989u, 0x80000000u, 0xFFFFFFFFu})
        for (int numSamples : {0, 1, 2, 37, tharn::dsp::blockRunLength})
        {
            random::RunDraws<drawsPerSample> draws;
            for (auto& lane : draws)
                lane.fill (untouched);
            const auto handedOn = random::drawRun (first, draws, numSamples);

            std::uint32_t state = first;
            for (size_t i = 0; i < static_cast<size_t> (tharn::dsp::blockRunLength); ++i)
                for (size_t j = 0; j < draws.size(); ++j)
                {
                    const bool inRun = i < static_cast<size_t> (numSamples);
                    if (inRun)
                        state = random::next (state);
                    ASSERT_EQ (draws[j][i], inRun ? state : untouched)
                        << drawsPerSample << " per sample from " << first << ", " << numSamples
                        << " samples: draw " << j << " of sample " << i;
                }
            EXPECT_EQ (handedOn, state)
                << drawsPerSample << " per sample from " << first << ", " << numSamples << " samples";
        }
}

/** The largest error over [from, to] in steps, the error at x given by the function. */
template <typename Error>
double worstError (Error&& errorAt, float from, float to, float step)
{
    double worst = 0.0;
    for (float x = from; x <= to; x += step)
        worst = std::max (worst, errorAt (x));
    return worst;
}

// Soft limits divide by their ceiling (0.94 to 0.98) and the drives reach about 2.1, so the chain hands tanh
// values far beyond ±12 only when it saturates anyway.
TEST (FastPrimitives, TanhWithin4p1eMinus7OfStandardFromMinus12To12)
{
    const auto worst = worstError (
        [] (float x) { return std::abs (fast::tanh (x) - std::tanh (double (x))); }, -12.0f, 12.0f, 3.1e-6f);
    RecordProperty ("worst", std::to_string (worst));
    EXPECT_LT (worst, 4.2e-7);
}

TEST (FastPrimitives, TanhIsOddAndSaturatesAtOneWithoutPassingIt)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {1e-30f, 1e-6f, 0.3f, 0.5f, 2.0f, 7.9f, 8.9f, 1e6f, inf})
        EXPECT_EQ (fast::tanh (-x), -fast::tanh (x)) << x;

    // The rational grows towards 1 up to where it is clamped, and from there on holds it.
    const float limit = tharn::dsp::fast::tanhLimit;
    float x = limit;
    for (int step = 0; step < 1000; ++step, x = std::nextafter (x, 0.0f))
        ASSERT_LE (fast::tanh (x), 1.0f) << x;
    for (float y : {limit, std::nextafter (limit, 9.0f), 9.0f, 20.0f, 1e30f, inf})
        EXPECT_EQ (fast::tanh (y), 1.0f) << y;

    EXPECT_NEAR (fast::tanh (1e-20f), 1e-20f, 1e-26f);
    EXPECT_TRUE (std::isnan (fast::tanh (std::numeric_limits<float>::quiet_NaN())));
}

// Windows take sin over [0, π]; the oscillators over their phase in [0, 2π] plus an offset below 0.71.
TEST (FastPrimitives, SinWithin2eMinus7OfStandardFromMinusHalfTo7Point5)
{
    const auto worst = worstError ([] (float x) { return std::abs (fast::sin (x) - std::sin (double (x))); },
                                   -0.5f, 7.5f, 1.3e-6f);
    RecordProperty ("worst", std::to_string (worst));
    EXPECT_LT (worst, 2e-7);
}

// The pitch drift's oscillators: phases in [0, 2π] plus an offset below 0.71. The C library's own sinf is
// 3.26e-8 (0.56 of a unit in the last place) from the true sine here.
TEST (FastPrimitives, PreciseSinWithin3p3eMinus8OfStandardFromMinusHalfTo7Point5)
{
    const auto worst =
        worstError ([] (float x) { return std::abs (fast::preciseSin (x) - std::sin (double (x))); }, -0.5f,
                    7.5f, 1.3e-6f);
    RecordProperty ("worst", std::to_string (worst));
    EXPECT_LT (worst, 3.3e-8);
}

#ifdef __GLIBC__
// The same reduction and polynomials as glibc's sinf, so the oscillators sound exactly as they did with it.
TEST (FastPrimitives, PreciseSinGivesTheBitsOfGlibcsSinfUpTo120)
{
    for (float x = -120.0f; x <= 120.0f; x += 3.7e-5f)
        ASSERT_EQ (bitsOf (fast::preciseSin (x)), bitsOf (std::sin (x))) << x;
    for (float x : {0.0f, -0.0f, 1e-30f, 1e-4f, -1e-4f, 0.78539819f, 3.14159274f, 6.28318548f})
        EXPECT_EQ (bitsOf (fast::preciseSin (x)), bitsOf (std::sin (x))) << x;
}
#endif

// Window sines take this form over a whole window's phase. Every float within 2^16 steps of a half, where
// the reduction switches, and every 64th float elsewhere in [0, 1).
TEST (FastPrimitives, SinOfPiTimesPhaseGivesFastSinsBitsBelowOne)
{
    const auto sameBits = [] (std::uint32_t phaseBits)
    {
        float phase;
        std::memcpy (&phase, &phaseBits, sizeof phase);
        return bitsOf (fast::sinOfPiTimesPhase (phase)) == bitsOf (fast::sin (tharn::dsp::pi * phase));
    };
    const std::uint32_t half = bitsOf (0.5f);
    for (std::uint32_t bits = half - 65536; bits < half + 65536; ++bits)
        ASSERT_TRUE (sameBits (bits)) << std::hex << bits;
    for (std::uint32_t bits = 0; bits < bitsOf (1.0f); bits += 64)
        ASSERT_TRUE (sameBits (bits)) << std::hex << bits;
    EXPECT_TRUE (sameBits (bitsOf (1.0f) - 1)) << "the float just below 1";
}

TEST (FastPrimitives, RoundingMatchesStdRoundBitForBit)
{
    for (float x : {0.0f,
                    -0.0f,
                    0.3f,
                    -0.3f,
                    0.5f,
                    -0.5f,
                    1.5f,
                    -1.5f,
                    2.5f,
                    -2.5f,
                    0.49999997f,
                    -0.49999997f,
                    1048575.5f,
                    -1048575.5f,
                    4194303.5f,
                    8388607.0f,
                    8388608.0f,
                    -8388609.0f,
                    1e30f,
                    -1e30f,
                    1e-40f,
                    -1e-40f,
                    std::numeric_limits<float>::infinity()})
        EXPECT_EQ (bitsOf (tharn::dsp::roundHalfAwayFromZero (x)), bitsOf (std::round (x))) << x;

    std::uint32_t state = 1u;
    for (int i = 0; i < 200000; ++i)
    {
        state = tharn::dsp::random::next (state);
        const float x = tharn::dsp::random::bipolar (state) * 1048576.0f;
        ASSERT_EQ (bitsOf (tharn::dsp::roundHalfAwayFromZero (x)), bitsOf (std::round (x))) << x;
    }
    EXPECT_TRUE (std::isnan (tharn::dsp::roundHalfAwayFromZero (std::numeric_limits<float>::quiet_NaN())));
}

TEST (FastPrimitives, RunDrawsAreTheGeneratorsStepsOneByOne)
{
    expectRunDrawsAreTheStepsInTurn<1>();
    expectRunDrawsAreTheStepsInTurn<2>();
    expectRunDrawsAreTheStepsInTurn<4>();
}

TEST (FastPrimitives, CachedOnePoleCoefficientFollowsEveryChangeOfCorner)
{
    tharn::dsp::OnePoleCoefficientCache cache;
    cache.prepare (48000.0);
    const float maxHz = tharn::dsp::maxOnePoleHz (48000.0);
    for (float hz : {1000.0f, 1000.0f, 5.0f, 30000.0f, 1000.0f, 999.99994f})
        EXPECT_EQ (cache (hz), tharn::dsp::onePoleCoefficient (hz, maxHz, 48000.0f)) << hz;

    cache.prepare (96000.0); // a new rate forgets the corner last seen
    EXPECT_EQ (cache (999.99994f),
               tharn::dsp::onePoleCoefficient (999.99994f, tharn::dsp::maxOnePoleHz (96000.0), 96000.0f));
}
TEST (FastPrimitives, CachedDecibelGainFollowsEveryChangeOfSetting)
{
    // Repeats, both zeros, the floor, NaN twice and a step of one rounding unit: every call gives the bits
    // decibelsToGain gives.
    tharn::dsp::DecibelGainCache cache;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float decibels : {0.0f, 0.0f, -0.0f, 6.0f, 6.0f, std::nextafter (6.0f, 7.0f), -100.0f, -24.0f, nan,
                           nan, -24.0f, 24.0f})
    {
        const float expected = tharn::dsp::decibelsToGain (decibels);
        const float actual = cache (decibels);
        EXPECT_EQ (std::memcmp (&actual, &expected, sizeof actual), 0) << decibels;
    }
}

// The array forms of tanh and the soft limit work in vector lanes. Each value must still get the bits it gets
// alone, whatever its neighbours, the array's length and where a block starts, and on either vector width.
std::vector<float> valuesForTheArrayForms()
{
    std::vector<float> values;
    for (float x = -12.0f; x <= 12.0f; x += 0.0137f)
        values.push_back (x);
    for (float x = 0.0f; x < 1.0f; x += 0.0093f)
    {
        values.push_back (x);
        values.push_back (-3.0f * x);
    }
    std::uint32_t state = 5u;
    for (int i = 0; i < 3000; ++i)
    {
        state = tharn::dsp::random::next (state);
        values.push_back (tharn::dsp::random::bipolar (state) * (i < 1500 ? 0.6f : 40.0f));
    }
    const float edge = tharn::dsp::fast::tanhLimit; // where the input is clamped
    const float belowEdge = std::nextafter (edge, 0.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const float max = std::numeric_limits<float>::max();
    for (float x : {0.0f, -0.0f, edge, -edge, belowEdge, -belowEdge, 9.0f, -9.0f, 1e-40f, -1e-40f, 1e-30f,
                    1e30f, -1e30f, max, -max, inf, -inf})
    {
        // Among small values, and in a block of its own kind.
        values.insert (values.end(), {0.1f, -0.2f, 0.3f, x, 0.05f, -0.4f, 0.0f, 0.25f});
        values.insert (values.end(), 8, x);
    }
    return values;
}

/** Applies the array form to pieces of the values of several lengths and starts, on both vector widths, and
    expects each result to have the bits that expected (value, index) gives. */
template <typename ArrayForm, typename Expected>
void expectTheBitsOfOneAtATime (const std::vector<float>& values, ArrayForm&& arrayForm, Expected&& expected)
{
    const auto total = static_cast<int> (values.size());
    for (const bool wide : {false, true})
    {
        tharn::dsp::wideVectors::allowed = wide;
        for (int length : {1, 7, 8, 9, 63, 64, 65, 131, total})
            for (int first : {0, 3, 13})
            {
                const int count = std::min (length, total - first);
                std::vector<float> piece (values.begin() + first, values.begin() + first + count);
                tharn::dsp::withWidestVectors ([&] { arrayForm (piece.data(), count, first); });
                for (int i = 0; i < count; ++i)
                {
                    const auto v = static_cast<size_t> (first + i);
                    ASSERT_EQ (bitsOf (piece[static_cast<size_t> (i)]),
                               bitsOf (expected (values[v], first + i)))
                        << "value " << values[v] << " at " << i << " of " << count << (wide ? ", wide" : "");
                }
            }
    }
    tharn::dsp::wideVectors::allowed = true;
}

TEST (FastPrimitives, TanhOverAnArrayGivesEveryValueItsOwnBits)
{
    expectTheBitsOfOneAtATime (
        valuesForTheArrayForms(), [] (float* values, int count, int) { fast::tanh (values, count); },
        [] (float x, int) { return fast::tanh (x); });
}

TEST (FastPrimitives, SoftLimitOverAnArrayGivesEverySampleItsOwnBits)
{
    auto values = valuesForTheArrayForms();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    values.insert (values.end(), {0.1f, nan, -0.3f, 0.2f, 0.0f, 0.4f, -0.1f, 0.3f});
    values.insert (values.end(), 8, nan);

    std::vector<float> ceilings (values.size());
    for (size_t i = 0; i < ceilings.size(); ++i)
        ceilings[i] = 0.94f + 0.04f * static_cast<float> (i % 97) / 97.0f;

    for (float ceiling : {0.96f, 0.98f, 0.9440609f})
        expectTheBitsOfOneAtATime (
            values,
            [ceiling] (float* samples, int count, int) { tharn::dsp::softLimit (samples, count, ceiling); },
            [ceiling] (float x, int) { return tharn::dsp::softLimit (x, ceiling); });

    expectTheBitsOfOneAtATime (
        values,
        [&] (float* samples, int count, int first)
        { tharn::dsp::softLimit (samples, count, ceilings.data() + first); },
        [&] (float x, int index)
        { return tharn::dsp::softLimit (x, ceilings[static_cast<size_t> (index)]); });
}

TEST (FastPrimitives, APhaseWrapsFromExactlyTheLowestPhaseThatWraps)
{
    // The window steps of the voices at the rates' ends, a window of one sample, a step of a half, and steps
    // near half a unit in the last place of 1, where the sum's rounding decides.
    const float steps[] = {1.0f / (0.07f * 22050.0f),
                           1.0f / (0.32f * 192000.0f),
                           1.0f / (0.18f * 48000.0f),
                           1.0f,
                           0.5f,
                           0.3f,
                           3.0e-8f,
                           6.0e-8f,
                           1.0e-7f};
    for (const float step : steps)
    {
        const float from = tharn::dsp::lowestPhaseThatWraps (step);
        ASSERT_GE (from, 0.0f) << step;
        ASSERT_LE (from, 1.0f) << step;
        // Every phase around the edge wraps exactly when the sum reaches 1.
        float phase = from;
        for (int i = 0; i < 64 && phase > 0.0f; ++i)
            phase = std::nextafter (phase, 0.0f);
        for (int i = 0; i < 128 && phase < 1.0f; ++i, phase = std::nextafter (phase, 1.0f))
            EXPECT_EQ (phase >= from, phase + step >= 1.0f) << "phase " << phase << ", step " << step;
    }
}

TEST (FastPrimitives, CircularPositionsAreTheIndexStepsOneByOne)
{
    struct Case
    {
        int index, length, count;
    };
    // Wraps in the middle, at the last cell, several times in one run (a line shorter than a run), a line of
    // one cell, a start beyond the end (nextIndex goes back to 0 from there), and no samples at all.
    const Case cases[] = {{0, 52800, 64}, {52770, 52800, 64}, {52799, 52800, 64}, {52736, 52800, 64},
                          {5, 44, 64},    {43, 44, 64},       {0, 1, 37},         {3, 2, 5},
                          {17, 5760, 0},  {5700, 5760, 1}};
    for (const auto& c : cases)
    {
        std::vector<int> positions (static_cast<size_t> (c.count) + 1, -7);
        const int after = tharn::dsp::circularPositions (c.index, c.length, positions.data(), c.count);

        int expected = c.index;
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_EQ (positions[static_cast<size_t> (i)], expected)
                << "sample " << i << " from " << c.index << " in " << c.length;
            expected = tharn::dsp::nextIndex (expected, c.length);
        }
        EXPECT_EQ (after, expected) << "from " << c.index << " in " << c.length << ", " << c.count
                                    << " samples";
        EXPECT_EQ (positions[static_cast<size_t> (c.count)], -7) << "wrote past the run";
    }
}
} // namespace

// Every channel is taken exactly once, in order, in pairs and then one alone: what a loop over the channels
// one at a time would cover.
TEST (FastPrimitives, ChannelPairsCoverEveryChannelOnceInOrder)
{
    const std::vector<std::vector<std::pair<int, size_t>>> expected{
        {}, {{0, 1}}, {{0, 2}}, {{0, 2}, {2, 1}}, {{0, 2}, {2, 2}}, {{0, 2}, {2, 2}, {4, 1}}};
    for (size_t numChannels = 0; numChannels < expected.size(); ++numChannels)
    {
        std::vector<std::pair<int, size_t>> calls;
        tharn::dsp::forChannelPairs (static_cast<int> (numChannels), [&calls] (int first, auto lanes)
                                     { calls.emplace_back (first, lanes()); });
        EXPECT_EQ (calls, expected[numChannels]) << numChannels << " channels";
    }
}

// Kept values must be what readSmoother would write: through a ramp that starts and ends inside runs, a hold,
// a run longer than the one that filled the values, a target set again to the value it has, and a zero
// target whose sign changes, which compares equal but has other bits.
TEST (FastPrimitives, KeptSmootherRunReadsWhatReadSmootherReads)
{
    struct Step
    {
        enum class Change
        {
            none,
            target,    // setTargetValue (value)
            currentToo // setCurrentAndTargetValue (value)
        } change;
        float value;
        int length;
        bool expectKept; // whether the values must have been in place
    };
    using Change = Step::Change;
    const std::vector<Step> steps{{Change::currentToo, 0.5f, 16, false}, // held, but not yet read
                                  {Change::none, 0.0f, 16, true},
                                  {Change::none, 0.0f, 64, false}, // longer than the values held
                                  {Change::none, 0.0f, 64, true},
                                  {Change::target, 0.5f, 8, true}, // the same target again starts no ramp
                                  {Change::target, 0.9f, 7, false},
                                  {Change::none, 0.0f, 64, false},
                                  {Change::none, 0.0f, 64, false}, // the ramp ends inside this run
                                  {Change::none, 0.0f, 1, false},
                                  {Change::none, 0.0f, 1, true},
                                  {Change::target, -0.25f, 60, false},
                                  {Change::none, 0.0f, 64, false},
                                  {Change::none, 0.0f, 32, false},
                                  {Change::none, 0.0f, 32, true},
                                  {Change::currentToo, 0.0f, 32, false},
                                  {Change::currentToo, -0.0f, 32, false}, // equal to +0, other bits
                                  {Change::none, 0.0f, 32, true},
                                  {Change::target, 0.0f, 32, true}}; // equal to the target, so no change

    juce::SmoothedValue<float> kept, plain;
    for (auto* smoother : {&kept, &plain})
        tharn::dsp::prepareSmoother (*smoother, 1000.0, 0.1, 0.0f); // ramps of 100 samples
    tharn::dsp::KeptSmootherRun run;
    for (size_t s = 0; s < steps.size(); ++s)
    {
        const auto& step = steps[s];
        for (auto* smoother : {&kept, &plain})
            if (step.change == Change::target)
                smoother->setTargetValue (step.value);
            else if (step.change == Change::currentToo)
                smoother->setCurrentAndTargetValue (step.value);

        tharn::dsp::RunValues expected;
        tharn::dsp::readSmoother (plain, expected.data(), step.length);
        EXPECT_EQ (run.read (kept, step.length), step.expectKept) << "step " << s;
        for (size_t n = 0; n < static_cast<size_t> (step.length); ++n)
            EXPECT_EQ (std::signbit (run.values()[n]), std::signbit (expected[n]))
                << "step " << s << " sample " << n;
        EXPECT_TRUE (std::equal (expected.begin(), expected.begin() + step.length, run.values().begin()))
            << "step " << s;
    }
}
