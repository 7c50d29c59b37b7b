// The fast primitives against the standard functions, over the ranges the chain feeds them. The worst error
// each may have is in its test's name; the measured worst is printed with the result.
#include "dsp/DspPrimitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
namespace fast = tharn::dsp::fast;

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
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
TEST (FastPrimitives, TanhWithin1p2eMinus7OfStandardFromMinus12To12)
{
    const auto worst = worstError (
        [] (float x) { return std::abs (fast::tanh (x) - std::tanh (double (x))); }, -12.0f, 12.0f, 3.1e-6f);
    RecordProperty ("worst", std::to_string (worst));
    EXPECT_LT (worst, 1.2e-7);
}

TEST (FastPrimitives, TanhIsOddAndSaturatesWithinOneWithoutPassingIt)
{
    for (float x : {1e-30f, 1e-6f, 0.3f, 0.5f, 2.0f, 8.9f, 1e6f})
        EXPECT_EQ (fast::tanh (-x), -fast::tanh (x)) << x;
    for (float x : {9.0f, 20.0f, 1e6f, 1e30f})
    {
        EXPECT_LE (fast::tanh (x), 1.0f) << x;
        EXPECT_GT (fast::tanh (x), 1.0f - 1.2e-7f) << x;
    }
    EXPECT_NEAR (fast::tanh (1e-20f), 1e-20f, 1e-26f);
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

TEST (FastPrimitives, Exp2Within1eMinus7RelativeFromMinus20To27)
{
    const auto worst =
        worstError ([] (float x) { return std::abs (fast::exp2 (x) / std::exp2 (double (x)) - 1.0); }, -20.0f,
                    27.0f, 1.1e-5f);
    RecordProperty ("worst", std::to_string (worst));
    EXPECT_LT (worst, 1e-7);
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
} // namespace
