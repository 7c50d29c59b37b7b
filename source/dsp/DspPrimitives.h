#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

/** Building blocks shared by the engines. Every engine uses these, so a formula that the chain relies on
    bit for bit (the random draw, the one-pole coefficient, the soft limit) exists exactly once. */
namespace tharn::dsp
{
inline constexpr float pi = 3.14159274f;
inline constexpr float twoPi = 6.2831855f;

/** Fast forms of the standard functions the per-sample loops call most. Each is tested against the standard
    function over the range the chain feeds it; the worst error found is in the test's name. */
namespace fast
{
/** Where the rational of fast::tanh reaches 1; beyond it tanh rounds to ±1 anyway. */
inline constexpr float tanhLimit = 7.90531110763549805f;

/** tanh: an odd rational of degree 13 over 6 of the input clamped to ±tanhLimit; ±inf gives ±1 and NaN stays
    NaN. It has no branch, so a loop over an array of these vectorises, and each value gets the same bits in a
    vector lane as alone. */
inline float tanh (float x) noexcept
{
    // NaN fails both comparisons and passes through.
    const float below = tanhLimit < x ? tanhLimit : x;
    const float c = -tanhLimit > below ? -tanhLimit : below;
    const float c2 = c * c;
    float p = c2 * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * c2 - 8.60467152213735e-11f;
    p = p * c2 + 5.12229709037114e-08f;
    p = p * c2 + 1.48572235717979e-05f;
    p = p * c2 + 6.37261928875436e-04f;
    p = p * c2 + 4.89352455891786e-03f;
    float q = c2 * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * c2 + 2.26843463243900e-03f;
    q = q * c2 + 4.89352518554385e-03f;
    return c * p / q;
}

/** sin for r in [−π/2, π/2]: an odd polynomial of degree 11. */
inline float sinOfReduced (float r) noexcept
{
    const float r2 = r * r;
    float p = -2.50521083854417e-08f;
    p = p * r2 + 2.75573192239859e-06f;
    p = p * r2 - 1.98412698412698e-04f;
    p = p * r2 + 8.33333333333333e-03f;
    p = p * r2 - 1.66666666666667e-01f;
    return r + r * r2 * p;
}

/** sin for |x| below 2^22: reduced by whole multiples of π (in two parts, so the reduction itself is exact
    to float precision) to [−π/2, π/2], then an odd polynomial of degree 11. */
inline float sin (float x) noexcept
{
    constexpr float inversePi = 0.318309886183790671f;
    constexpr float piHigh = 3.140625f; // few mantissa bits: q × piHigh is exact
    constexpr float piLow = 9.67653589793e-4f;
    const float scaled = x * inversePi;
    const auto turns = static_cast<int> (scaled + std::copysign (0.5f, scaled));
    const auto q = static_cast<float> (turns);
    const float r = (x - q * piHigh) - q * piLow;
    return sinOfReduced (r) * static_cast<float> (1 - 2 * (turns & 1)); // odd turns flip the sign
}

/** sin computed in double and rounded to float, for |x| below 120: reduced by whole multiples of π/2 (π/2 in
    two parts, so the product with the quadrant is exact), then the quadrant picks the sine or the cosine
    polynomial and the sign. The polynomials are glibc's own for sinf, so with glibc this gives the same float
    as std::sin for every float in [−120, 120], yet it has no branch and no call: a loop over an array of
    these vectorises, and each value has the same bits in a vector lane as alone. For sines that sweep a delay
    read, where fast::sin's error would move the read position by a rounding step. */
inline float preciseSin (float x) noexcept
{
    constexpr double twoOverPiScaled = 0x1.45f306dc9c883p+23; // 2/π × 2^24: the quadrant lands in bits 24 up
    constexpr double halfPiHigh = 0x1.921fb54p+0;             // 27 bits: quadrant × halfPiHigh is exact
    constexpr double halfPiLow = 0x1.921fb54442d18p+0 - halfPiHigh;
    const double d = x;
    const int quadrant = (static_cast<std::int32_t> (d * twoOverPiScaled) + 0x800000) >> 24;
    const auto q = static_cast<double> (quadrant);
    const double r = (d - q * halfPiHigh) - q * halfPiLow; // in [−π/4, π/4]
    const double r2 = r * r;
    const double r3 = r * r2;
    const double r4 = r2 * r2;
    const double s =
        (r + r3 * -0x1.555545995a603p-3) + (r3 * r2) * (0x1.1107605230bc4p-7 + r2 * -0x1.994eb3774cf24p-13);
    const double c = ((1.0 + r2 * -0x1.ffffffd0c621cp-2) + r4 * 0x1.55553e1068f19p-5) +
                     (r4 * r2) * (-0x1.6c087e89a359dp-10 + r2 * 0x1.99343027bf8c3p-16);
    const double v = (quadrant & 1) != 0 ? c : s;
    const auto sine = static_cast<float> ((quadrant & 2) != 0 ? -v : v);
    return x == 0.0f ? x : sine; // the sum above turns −0 into +0
}
} // namespace fast

/** Any infinite or NaN value becomes 0 before it is stored or passed on, so one bad sample never
    poisons a filter or delay line. */
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** k × tanh(x / k): unit slope for small signals, bounded by ±k. A non-finite input gives 0. */
inline float softLimit (float x, float ceiling) noexcept
{
    return std::isfinite (x) ? ceiling * fast::tanh (x / ceiling) : 0.0f;
}

/** std::round (halves away from zero) without the library call: exact for every float, including the sign of
    a zero result. Values of 2^23 and beyond are already whole. */
inline float roundHalfAwayFromZero (float x) noexcept
{
    if (!(std::abs (x) < 8388608.0f))
        return x;
    const auto truncated = static_cast<float> (static_cast<int> (x));
    const float fraction = x - truncated;
    const float rounded =
        fraction >= 0.5f ? truncated + 1.0f : (fraction <= -0.5f ? truncated - 1.0f : truncated);
    return std::copysign (rounded, x);
}

/** The lowest phase p in [0, 1] for which p + step, rounded to a float, is at least 1. Rounding keeps order,
    so a phase wraps exactly when it is at least this: a loop can test the phase before the addition instead
    of the sum after it, which shortens the phase's path from sample to sample. */
inline float lowestPhaseThatWraps (float step) noexcept
{
    float phase = 1.0f - step;
    while (phase > 0.0f && phase + step >= 1.0f)
        phase = std::nextafter (phase, 0.0f);
    while (phase + step < 1.0f)
        phase = std::nextafter (phase, 1.0f);
    return phase;
}

/** Advances a circular buffer index by one without a division. */
inline int nextIndex (int index, int length) noexcept
{
    return ++index < length ? index : 0;
}

/** The 32-bit linear congruential generator every engine uses, one state per channel. */
namespace random
{
constexpr std::uint32_t next (std::uint32_t state) noexcept
{
    return state * 1664525u + 1013904223u;
}

/** Uniform in [−1, 1] from the top 24 bits, computed in float so every build gives the same bits. */
inline float bipolar (std::uint32_t state) noexcept
{
    return static_cast<float> (state >> 8) / 8388607.5f - 1.0f;
}

/** Uniform in [0, 1] from the low 16 bits; used for rare events such as dropouts. */
inline float event (std::uint32_t state) noexcept
{
    return static_cast<float> (state & 0xFFFFu) / 65535.0f;
}
} // namespace random

/** Brings a read position into [0, length) by whole buffer lengths. Positions stay within a few lengths of
    the write index in practice; anything wilder (or non-finite) is folded without looping. */
inline float wrapPosition (float position, int length) noexcept
{
    const auto span = static_cast<float> (length);
    if (!(std::abs (position) < 16.0f * span))
        position = std::isfinite (position) ? std::fmod (position, span) : 0.0f;
    while (position < 0.0f)
        position += span;
    while (position >= span)
        position -= span;
    return position;
}

/** wrapPosition for a position known to lie in [−length, 2 × length): one conditional add or subtract, the
   same bits as the general form, and branch-free so that loops over positions vectorise. */
inline float wrapWithinOneLength (float position, float span) noexcept
{
    const float raised = position < 0.0f ? position + span : position;
    return raised >= span ? raised - span : raised;
}

/** Linear interpolation between the two samples around a wrapped fractional position. */
inline float readFractional (const float* buffer, int length, float position) noexcept
{
    const float q = wrapPosition (position, length);
    const int i = static_cast<int> (q);
    const float fraction = q - static_cast<float> (i);
    const int next = i + 1 < length ? i + 1 : 0;
    return buffer[i] + fraction * (buffer[next] - buffer[i]);
}

/** The highest corner any one-pole may use: 0.45 × rate, the product in double rounded to float. */
inline float maxOnePoleHz (double sampleRate) noexcept
{
    return static_cast<float> (sampleRate * 0.45);
}

/** One-pole coefficient exp(−2π f / rate) with f limited to [10 Hz, maxHz]. */
inline float onePoleCoefficient (float hz, float maxHz, float sampleRateF) noexcept
{
    const float f = hz < 10.0f ? 10.0f : std::min (maxHz, hz);
    return std::exp (-twoPi * f / sampleRateF);
}

/** The one-pole coefficient of a corner that moves only now and then, recomputed only when the corner
    changes. */
class OnePoleCoefficientCache
{
public:
    void prepare (double sampleRate) noexcept
    {
        maxHz = maxOnePoleHz (sampleRate);
        rate = static_cast<float> (sampleRate);
        lastHz = std::numeric_limits<float>::quiet_NaN(); // no corner matches it, so the first call computes
    }

    float operator() (float hz) noexcept
    {
        if (hz != lastHz)
        {
            lastHz = hz;
            coefficient = onePoleCoefficient (hz, maxHz, rate);
        }
        return coefficient;
    }

private:
    float maxHz = 0.0f;
    float rate = 44100.0f;
    float lastHz = std::numeric_limits<float>::quiet_NaN();
    float coefficient = 0.0f;
};

/** One channel of a first-order tone chain: a one-pole high-pass, the one-pole low band of its output added
    back with a gain, then a one-pole low-pass. */
struct ToneChain
{
    struct Settings
    {
        float highpass;    // the high-pass coefficient
        float lowBand;     // the low band's one-pole coefficient
        float lowBandGain; // how much of the low band is added back
        float lowpass;     // the low-pass coefficient
    };

    /** One finite sample in, the low-pass output out. A high-pass output that is not finite restarts at 0. */
    float process (float x, const Settings& settings) noexcept
    {
        highpassed = finiteOrZero (settings.highpass * highpassed + (x - previousInput));
        previousInput = x;
        low = (1.0f - settings.lowBand) * highpassed + settings.lowBand * low;
        const float boosted = highpassed + low * settings.lowBandGain;
        lowpassed = (1.0f - settings.lowpass) * boosted + settings.lowpass * lowpassed;
        return lowpassed;
    }

    float previousInput = 0.0f;
    float highpassed = 0.0f;
    float low = 0.0f;
    float lowpassed = 0.0f;
};

/** Sets a linear smoother's ramp to floor(seconds × rate) samples and parks it at a start value. */
inline void prepareSmoother (juce::SmoothedValue<float>& smoother, double sampleRate, double rampSeconds,
                             float startValue) noexcept
{
    smoother.reset (sampleRate, rampSeconds);
    smoother.setCurrentAndTargetValue (startValue);
}

/** 10^(dB / 20) above −100 dB, exactly 0 at or below it. */
inline float decibelsToGain (float decibels) noexcept
{
    return decibels > -100.0f ? std::pow (10.0f, decibels * 0.05f) : 0.0f;
}

/** The most samples the engines work on at once: what they keep for one run (controls read from their
    smoothers, draws, positions) sits in arrays of this many samples. */
inline constexpr int blockRunLength = 64;
using RunValues = std::array<float, static_cast<size_t> (blockRunLength)>;

/** Calls run (start, length) for each run of up to blockRunLength samples of a block, in order. */
template <typename Run>
void forEachRun (int numSamples, Run&& run)
{
    for (int start = 0; start < numSamples; start += blockRunLength)
        run (start, std::min (blockRunLength, numSamples - start));
}

/** The next numSamples values of a smoother. While it holds, every read would give its target, so that is
    copied across without stepping it. */
inline void readSmoother (juce::SmoothedValue<float>& smoother, float* values, int numSamples) noexcept
{
    if (smoother.isSmoothing())
        for (int n = 0; n < numSamples; ++n)
            values[n] = smoother.getNextValue();
    else
        std::fill (values, values + numSamples, smoother.getTargetValue());
}

#if defined(__x86_64__) && defined(__linux__)
#define THARN_WIDE_VECTORS 1
#else
#define THARN_WIDE_VECTORS 0
#endif

/** Whether the processor has wider vector units than the build's baseline (AVX2 beside SSE2 on x86-64), and
    whether they may be used. Tests turn them off to check that both paths give the same bits. */
namespace wideVectors
{
#if THARN_WIDE_VECTORS
inline const bool present = []
{
    __builtin_cpu_init(); // may run among the static initialisers, before the library's own
    return __builtin_cpu_supports ("avx2") != 0;
}();
#else
inline constexpr bool present = false;
#endif
inline std::atomic<bool> allowed{true};

inline bool inUse() noexcept
{
    return present && allowed.load (std::memory_order_relaxed);
}

#if THARN_WIDE_VECTORS
/** body, with everything it calls inlined into a copy compiled for AVX2. */
template <typename Body>
[[gnu::target ("avx2"), gnu::flatten]] void runCompiledForAvx2 (Body& body)
{
    body();
}
#endif
} // namespace wideVectors

/** Calls body, through a copy compiled for the wider vector units where they are in use. The loops that GCC
    vectorises then take eight float lanes instead of four. A lane does the same IEEE operations either way
    (nothing is fused, see the build flags), so both copies give the same bits; only stages that measured
    faster that way go through here. */
template <typename Body>
void withWidestVectors (Body&& body)
{
#if THARN_WIDE_VECTORS
    if (wideVectors::inUse())
    {
        wideVectors::runCompiledForAvx2 (body);
        return;
    }
#endif
    body();
}

/** forEachRun, through the copy compiled for the wider vector units where they are in use. */
template <typename Run>
void forEachRunOnWidestVectors (int numSamples, Run&& run)
{
    withWidestVectors ([&] { forEachRun (numSamples, run); });
}

namespace fast
{
/** fast::tanh of every value, in place, with the same bits as one value at a time. */
inline void tanh (float* values, int count) noexcept
{
    withWidestVectors (
        [values, count]
        {
            for (int i = 0; i < count; ++i)
                values[i] = tanh (values[i]);
        });
}
} // namespace fast

/** softLimit of every sample, in place, with the same bits as one sample at a time; ceilingAt (i) gives the
    ceiling of sample i. */
template <typename Ceiling>
void softLimitEach (float* samples, int count, Ceiling&& ceilingAt) noexcept
{
    withWidestVectors (
        [samples, count, &ceilingAt]
        {
            for (int i = 0; i < count; ++i)
                samples[i] = softLimit (samples[i], ceilingAt (i));
        });
}

/** softLimit of every sample under one ceiling, in place. */
inline void softLimit (float* samples, int count, float ceiling) noexcept
{
    softLimitEach (samples, count, [ceiling] (int) { return ceiling; });
}

/** softLimit of every sample under its own ceiling, in place. */
inline void softLimit (float* samples, int count, const float* ceilings) noexcept
{
    softLimitEach (samples, count, [ceilings] (int i) { return ceilings[i]; });
}

/** The generator's draws for a whole run at once. Stepping it k times is one affine map,
    next^k (s) = multiplier_k · s + increment_k (mod 2^32), so with the maps for every step of a run in a
    table, each draw comes from the run's first state alone. The draws then no longer wait on one another,
    and the loop runs in vector lanes to exactly the integers the steps one by one give. */
namespace random
{
/** The draws of a run that steps the generator drawsPerSample times on each sample: [j][i] holds the state
    after step drawsPerSample · i + j + 1. */
template <size_t drawsPerSample>
using RunDraws = std::array<std::array<std::uint32_t, blockRunLength>, drawsPerSample>;

template <size_t drawsPerSample>
struct RunJumps
{
    RunDraws<drawsPerSample> multiplier{}, increment{};
};

template <size_t drawsPerSample>
constexpr RunJumps<drawsPerSample> makeRunJumps() noexcept
{
    RunJumps<drawsPerSample> jumps;
    std::uint32_t multiplier = 1u, increment = 0u;
    for (size_t i = 0; i < static_cast<size_t> (blockRunLength); ++i)
        for (size_t j = 0; j < drawsPerSample; ++j)
        {
            // One step more: next (m·s + c) = (1664525·m)·s + next (c).
            multiplier *= 1664525u;
            increment = next (increment);
            jumps.multiplier[j][i] = multiplier;
            jumps.increment[j][i] = increment;
        }
    return jumps;
}

template <size_t drawsPerSample>
inline constexpr RunJumps<drawsPerSample> runJumps = makeRunJumps<drawsPerSample>();

/** Fills the draws of the first numSamples samples of a run that starts from state, and returns the state
    after them. */
template <size_t drawsPerSample>
std::uint32_t drawRun (std::uint32_t state, RunDraws<drawsPerSample>& draws, int numSamples) noexcept
{
    const auto& jumps = runJumps<drawsPerSample>;
    for (size_t j = 0; j < drawsPerSample; ++j)
        for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
            draws[j][i] = jumps.multiplier[j][i] * state + jumps.increment[j][i];
    return numSamples > 0 ? draws.back()[static_cast<size_t> (numSamples - 1)] : state;
}
} // namespace random
/** The circular-buffer positions of count samples written one after another from index on, as nextIndex steps
    them, into positions; returns the index after them. Filled a stretch between wraps at a time, so no
   position waits on the one before it. */
inline int circularPositions (int index, int length, int* positions, int count) noexcept
{
    for (int done = 0; done < count;)
    {
        const int stretch = std::min (count - done, std::max (1, length - index));
        for (int k = 0; k < stretch; ++k)
            positions[done + k] = index + k;
        done += stretch;
        index += stretch;
        index = index < length ? index : 0;
    }
    return index;
}

/** decibelsToGain of a setting that moves only now and then, worked out again only when it moves. A NaN
    setting never matches, and both zeros give the same gain, so this always returns decibelsToGain's bits. */
class DecibelGainCache
{
public:
    float operator() (float decibels) noexcept
    {
        if (!(decibels == lastDecibels))
        {
            lastDecibels = decibels;
            gain = decibelsToGain (decibels);
        }
        return gain;
    }

private:
    float lastDecibels = std::numeric_limits<float>::quiet_NaN();
    float gain = 0.0f;
};

/** Calls body (first, lanes) for channels 0 to numChannels − 1, two at a time and then any one left over,
   with lanes a std::integral_constant of 2 or 1 channels. An engine whose output waits on a serial recursion
   runs two channels' recursions side by side in one loop, so each hides the other's latency. */
template <typename Body>
void forChannelPairs (int numChannels, Body&& body)
{
    int first = 0;
    for (; first + 2 <= numChannels; first += 2)
        body (first, std::integral_constant<size_t, 2>{});
    if (first < numChannels)
        body (first, std::integral_constant<size_t, 1>{});
}

namespace fast
{
/** fast::sin (π × phase) for a phase in [0, 1), with the same bits for every such phase (checked over every
    float in [0, 1)): there the whole number of π that fast::sin takes off is 0 below the phase 0x1.fffffep-2
    and 1 from it on, so one comparison stands in for the scaling and the conversions. */
inline float sinOfPiTimesPhase (float phase) noexcept
{
    constexpr float piHigh = 3.140625f;
    constexpr float piLow = 9.67653589793e-4f;
    const float x = pi * phase;
    const float turns = phase >= 0x1.fffffep-2f ? 1.0f : 0.0f;
    const float r = (x - turns * piHigh) - turns * piLow;
    return sinOfReduced (r) * (1.0f - (turns + turns));
}
} // namespace fast

/** readSmoother into values kept from run to run. While the smoother holds, every read gives its target, so
    values that already hold that target (the same bits) over at least a run's length stay as they are, and so
    may whatever a stage works out from them alone. */
class KeptSmootherRun
{
public:
    /** The next numSamples values of the smoother into values(), as readSmoother gives them; returns whether
        they were in place already. */
    bool read (juce::SmoothedValue<float>& smoother, int numSamples) noexcept
    {
        const bool holding = !smoother.isSmoothing();
        const float target = smoother.getTargetValue();
        if (holding && numSamples <= heldLength && std::memcmp (&target, &heldTarget, sizeof target) == 0)
            return true;
        readSmoother (smoother, run.data(), numSamples);
        heldLength = holding ? numSamples : 0;
        heldTarget = target;
        return false;
    }

    const RunValues& values() const noexcept { return run; }

private:
    RunValues run{};
    int heldLength = 0; // how many values hold heldTarget; 0 while the smoother moved
    float heldTarget = 0.0f;
};
} // namespace tharn::dsp
