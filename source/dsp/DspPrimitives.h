#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>

/** Building blocks shared by the engines. Every engine uses these, so a formula that the chain relies on
    bit for bit (the random draw, the one-pole coefficient, the soft limit) exists exactly once. */
namespace tharn::dsp
{
inline constexpr float pi = 3.14159274f;
inline constexpr float twoPi = 6.2831855f;

/** Any infinite or NaN value becomes 0 before it is stored or passed on, so one bad sample never
    poisons a filter or delay line. */
inline float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

/** k × tanh(x / k): unit slope for small signals, bounded by ±k. A non-finite input gives 0. */
inline float softLimit (float x, float ceiling) noexcept
{
    return std::isfinite (x) ? ceiling * std::tanh (x / ceiling) : 0.0f;
}

/** The 32-bit linear congruential generator every engine uses, one state per channel. */
namespace random
{
inline std::uint32_t next (std::uint32_t state) noexcept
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
} // namespace tharn::dsp
