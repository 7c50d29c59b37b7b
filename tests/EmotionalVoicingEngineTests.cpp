/*
 * Tests how the engine turns a mode, six block amounts and a voicing amount into a Configuration,
 * and how it then processes audio. The configuration tests call configure alone and compare the
 * result with tables worked out from the knob values. The audio tests prepare a rate and channel
 * count first, then configure, then feed samples and look at the output or the channel state.
 * Where the voices must be told apart from the rest of the signal, VoicingPair runs two engines
 * that differ only in voicing and compares their outputs. The blend functions at the end need no
 * engine object.
 */
#include "EngineRunHelpers.h"
#include "dsp/DspPrimitives.h"
#include "dsp/EmotionalVoicingEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using tharn::TharnMode;
using Engine = tharn::dsp::EmotionalVoicingEngine;

constexpr double testRate = 48000.0;
constexpr double twoPiDouble = 6.283185307179586;

/** The six block amounts, in the order `configure` takes them. */
struct Knobs
{
    float tharn = 0.0f;
    float confession = 0.0f;
    float burden = 0.0f;
    float spiral = 0.0f;
    float erase = 0.0f;
    float collapse = 0.0f;
};

// Distinct values, so a level that follows the wrong knob shows.
constexpr Knobs distinctKnobs{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};

// Engine::configure takes seven floats in a row, so two swapped amounts would still compile. Going
// through the named fields keeps the order in one place.
void configure (Engine& engine, TharnMode mode, const Knobs& k, float voicing)
{
    engine.configure (mode, k.tharn, k.confession, k.burden, k.spiral, k.erase, k.collapse, voicing);
}

const std::array<TharnMode, 6> allModes{TharnMode::Confession, TharnMode::Buried,    TharnMode::Aftermath,
                                        TharnMode::Relapse,    TharnMode::TheWeight, TharnMode::Absolution};

TEST (EmotionalVoicing, ConfessionWithEveryKnobAtZero)
{
    Engine engine;
    configure (engine, TharnMode::Confession, Knobs{}, 0.0f);
    const auto& voices = engine.getConfiguration().voices;
    const std::array<float, 4> semitones{-12.0f, 5.0f, -5.0f, 12.0f};
    const std::array<float, 4> delays{92.0f, 147.0f, 223.0f, 305.0f};
    const std::array<float, 4> windows{210.0f, 180.0f, 250.0f, 150.0f};
    const std::array<float, 4> levels{0.3f, 0.14f, 0.11f, 0.08f};
    for (size_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ (voices[v].semitones, semitones[v]) << "voice " << v;
        EXPECT_FLOAT_EQ (voices[v].delayMs, delays[v]) << "voice " << v;
        EXPECT_FLOAT_EQ (voices[v].windowMs, windows[v]) << "voice " << v;
        // With the knobs at zero the delays and windows are the bare table values, while the
        // levels still carry the base scale: the first voice gets 0.3 × 0.72 = 0.216.
        EXPECT_FLOAT_EQ (voices[v].gain, levels[v] * 0.72f) << "voice " << v;
    }
}

/** One row of the voicing table: the level is levelBase + levelSlope × the knob it names. */
struct VoiceRow
{
    float semitones;
    float baseDelayMs;
    // Share of the common delay spread that the voice takes. In the table below it is 0.6 for
    // voices pitched down and 1.0 for voices pitched up.
    float spreadFactor;
    float baseWindowMs;
    float levelBase;
    float levelSlope;
    // The value of the knob, not an index: the rows are filled from the constants taken out of
    // distinctKnobs, so they hold only for a test that configures with those same amounts.
    float levelKnob;
};

struct ModeCase
{
    TharnMode mode;
    std::array<VoiceRow, 4> voices;
};

class EmotionalVoicingModes : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (EmotionalVoicingModes, VoicesFollowTheModeTableAndTheKnobs)
{
    const auto& c = GetParam();
    Engine engine;
    configure (engine, c.mode, distinctKnobs, 0.5f);
    const auto& k = distinctKnobs;
    // With distinctKnobs the spread is 3.7 + 17.4 = 21.1 ms and the scale is 0.72 + 0.058 = 0.778.
    // Confession's first voice then expects a delay of 92 + 0.6 × 21.1 = 104.66 ms and a level of
    // (0.3 + 0.28 × 0.2) × 0.778, about 0.277.
    const float delaySpread = 37.0f * k.tharn + 29.0f * k.collapse;
    const float levelScale = 0.72f + 0.58f * k.tharn;

    for (size_t v = 0; v < 4; ++v)
    {
        const auto& row = c.voices[v];
        const auto& voice = engine.getConfiguration().voices[v];
        // These knobs shift a window by 24 × 0.4 − 42 × 0.6 = −15.6 ms. The table's windows of 100
        // to 320 ms become 84.4 to 304.4 ms, so the limits do not act here and have a test of
        // their own.
        const float window =
            std::clamp (row.baseWindowMs + 24.0f * k.spiral - 42.0f * k.collapse, 70.0f, 320.0f);
        EXPECT_EQ (voice.semitones, row.semitones) << "voice " << v;
        EXPECT_NEAR (voice.delayMs, row.baseDelayMs + row.spreadFactor * delaySpread, 1e-4f) << "voice " << v;
        EXPECT_NEAR (voice.windowMs, window, 1e-4f) << "voice " << v;
        EXPECT_NEAR (voice.gain, (row.levelBase + row.levelSlope * row.levelKnob) * levelScale, 1e-6f)
            << "voice " << v;
    }
}

// Short names for the knob values that fill the levelKnob column. There is none for erase because
// no row's level depends on it.
constexpr float G = distinctKnobs.tharn;
constexpr float Cf = distinctKnobs.confession;
constexpr float Bu = distinctKnobs.burden;
constexpr float Sp = distinctKnobs.spiral;
constexpr float Co = distinctKnobs.collapse;

// Of the nested braces around the rows, the outer pair opens the std::array and the next one the
// plain array inside it. The row order is the voice order, since the test compares by index.
INSTANTIATE_TEST_SUITE_P (AllModes, EmotionalVoicingModes,
                          ::testing::Values (ModeCase{TharnMode::Confession,
                                                      {{{-12, 92, 0.6f, 210, 0.3f, 0.28f, Cf},
                                                        {5, 147, 1.0f, 180, 0.14f, 0.2f, G},
                                                        {-5, 223, 0.6f, 250, 0.11f, 0.15f, Bu},
                                                        {12, 305, 1.0f, 150, 0.08f, 0.1f, Sp}}}},
                                             ModeCase{TharnMode::Buried,
                                                      {{{-12, 118, 0.6f, 260, 0.42f, 0.38f, Bu},
                                                        {-7, 205, 0.6f, 300, 0.24f, 0.22f, G},
                                                        {6, 331, 1.0f, 190, 0.08f, 0.12f, Co},
                                                        {-19, 420, 0.6f, 320, 0.16f, 0.18f, Bu}}}},
                                             ModeCase{TharnMode::Aftermath,
                                                      {{{-12, 165, 0.6f, 260, 0.28f, 0.18f, Bu},
                                                        {7, 244, 1.0f, 220, 0.22f, 0.22f, G},
                                                        {12, 370, 1.0f, 180, 0.16f, 0.18f, Cf},
                                                        {5, 512, 1.0f, 280, 0.12f, 0.18f, Sp}}}},
                                             ModeCase{TharnMode::Relapse,
                                                      {{{6, 73, 1.0f, 115, 0.3f, 0.3f, Co},
                                                        {-6, 139, 0.6f, 130, 0.22f, 0.22f, G},
                                                        {5, 211, 1.0f, 100, 0.18f, 0.25f, Sp},
                                                        {-12, 305, 0.6f, 180, 0.24f, 0.22f, Bu}}}},
                                             ModeCase{TharnMode::TheWeight,
                                                      {{{-12, 140, 0.6f, 300, 0.5f, 0.45f, Bu},
                                                        {-19, 268, 0.6f, 320, 0.24f, 0.28f, Bu},
                                                        {-7, 390, 0.6f, 260, 0.2f, 0.18f, G},
                                                        {5, 512, 1.0f, 220, 0.1f, 0.12f, Cf}}}},
                                             ModeCase{TharnMode::Absolution,
                                                      {{{12, 160, 1.0f, 250, 0.24f, 0.24f, Cf},
                                                        {7, 255, 1.0f, 260, 0.2f, 0.2f, G},
                                                        {5, 377, 1.0f, 300, 0.12f, 0.18f, Sp},
                                                        {-12, 490, 0.6f, 300, 0.16f, 0.14f, Bu}}}}));

struct ScalarCase
{
    Knobs knobs;
    float voicing;
    Engine::Configuration expected; // voices and mode index unused
};

class EmotionalVoicingScalars : public ::testing::TestWithParam<ScalarCase>
{
};

TEST_P (EmotionalVoicingScalars, BlockWeightsFollowTheKnobs)
{
    const auto& c = GetParam();
    Engine engine;
    // The mode is fixed because these weights are checked against the knobs and voicing alone.
    // Aftermath expects a configured lfoRate of 8 Hz with the knobs at zero; the shift by mode and
    // channel shows up in the phase, which the tremolo test measures.
    configure (engine, TharnMode::Aftermath, c.knobs, c.voicing);
    const auto& actual = engine.getConfiguration();
    const auto& e = c.expected;
    EXPECT_NEAR (actual.inputDrive, e.inputDrive, 1e-6f);
    // Tolerances grow with the size of the value: neighbouring floats near 7800 lie about 0.0005
    // apart, so 1e-6 could not be asked of the frequencies.
    EXPECT_NEAR (actual.bodyHz, e.bodyHz, 1e-4f);
    EXPECT_NEAR (actual.airHz, e.airHz, 1e-3f);
    EXPECT_NEAR (actual.dryWeight, e.dryWeight, 1e-6f);
    EXPECT_NEAR (actual.voiceMix, e.voiceMix, 1e-6f);
    EXPECT_NEAR (actual.bodyWeight, e.bodyWeight, 1e-6f);
    EXPECT_NEAR (actual.airWeight, e.airWeight, 1e-6f);
    EXPECT_NEAR (actual.tremoloWeight, e.tremoloWeight, 1e-6f);
    EXPECT_NEAR (actual.wanderWeight, e.wanderWeight, 1e-6f);
    EXPECT_NEAR (actual.lfoRate, e.lfoRate, 1e-5f);
}

// Fills the fields by name because Configuration also holds the voices and the mode index, which
// this comparison leaves out. The ten arguments are all floats, so a new table row must keep their
// order.
Engine::Configuration scalars (float inputDrive, float bodyHz, float airHz, float dryWeight, float voiceMix,
                               float bodyWeight, float airWeight, float tremoloWeight, float wanderWeight,
                               float lfoRate)
{
    Engine::Configuration c;
    c.inputDrive = inputDrive;
    c.bodyHz = bodyHz;
    c.airHz = airHz;
    c.dryWeight = dryWeight;
    c.voiceMix = voiceMix;
    c.bodyWeight = bodyWeight;
    c.airWeight = airWeight;
    c.tremoloWeight = tremoloWeight;
    c.wanderWeight = wanderWeight;
    c.lfoRate = lfoRate;
    return c;
}

// Zeros give the base values and ones give the full range, but both would still pass if a weight
// followed the wrong knob. The third row tells the knobs apart: bodyHz runs from 70 to 230, and 70
// + 160 × 0.3 = 118 fits burden.
INSTANTIATE_TEST_SUITE_P (KnobSettings, EmotionalVoicingScalars,
                          ::testing::Values (ScalarCase{Knobs{}, 0.0f,
                                                        scalars (0.92f, 70.0f, 7800.0f, 0.38f, 0.25f, 0.12f,
                                                                 0.04f, 0.012f, 0.002f, 8.0f)},
                                             ScalarCase{Knobs{1, 1, 1, 1, 1, 1}, 1.0f,
                                                        scalars (1.14f, 230.0f, 2600.0f, 0.56f, 1.65f, 0.71f,
                                                                 0.2f, 0.126f, 0.016f, 36.0f)},
                                             ScalarCase{distinctKnobs, 0.5f,
                                                        scalars (0.942f, 118.0f, 5200.0f, 0.416f, 0.83f,
                                                                 0.269f, 0.088f, 0.0762f, 0.0069f, 21.3f)}));

struct VoiceMixCase
{
    float tharn;
    float voicing;
    float expected;
};

class EmotionalVoicingVoiceMix : public ::testing::TestWithParam<VoiceMixCase>
{
};

// The rows fit 0.25 + 0.3 × tharn + 1.1 × voicing: both at 0.5 give 0.25 + 0.15 + 0.55 = 0.95.
// Voicing is limited before it is used, so 2 yields 1.35 and not 2.45.
TEST_P (EmotionalVoicingVoiceMix, RunsFromAQuarterToOnePointSixFive)
{
    const auto& c = GetParam();
    Engine engine;
    Knobs knobs;
    knobs.tharn = c.tharn;
    configure (engine, TharnMode::Buried, knobs, c.voicing);
    EXPECT_NEAR (engine.getConfiguration().voiceMix, c.expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Amounts, EmotionalVoicingVoiceMix,
                          ::testing::Values (VoiceMixCase{0.0f, 0.0f, 0.25f}, VoiceMixCase{1.0f, 1.0f, 1.65f},
                                             VoiceMixCase{1.0f, 0.0f, 0.55f}, VoiceMixCase{0.5f, 0.5f, 0.95f},
                                             VoiceMixCase{0.0f, 2.0f, 1.35f},    // voicing clamped to 1
                                             VoiceMixCase{0.0f, -1.0f, 0.25f})); // and to 0

TEST (EmotionalVoicing, WindowsStayBetweenSeventyAndThreeHundredTwentyMilliseconds)
{
    Engine engine;
    const std::array<float, 5> grid{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    // Only spiral and collapse move the windows, so the grid varies those two, with both ends
    // included, and holds the other amounts at 0.5.
    for (auto mode : allModes)
        for (float spiral : grid)
            for (float collapse : grid)
            {
                engine.configure (mode, 0.5f, 0.5f, 0.5f, spiral, 0.5f, collapse, 0.5f);
                for (const auto& voice : engine.getConfiguration().voices)
                {
                    EXPECT_GE (voice.windowMs, 70.0f);
                    EXPECT_LE (voice.windowMs, 320.0f);
                }
            }

    // Relapse's third voice (100 ms) would shrink to 58 ms; Buried's fourth (320 ms) would grow to 344 ms.
    engine.configure (TharnMode::Relapse, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    // Exact comparison is right here because a clamped value is the limit itself, with no
    // rounding.
    EXPECT_EQ (engine.getConfiguration().voices[2].windowMs, 70.0f);
    engine.configure (TharnMode::Buried, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (engine.getConfiguration().voices[3].windowMs, 320.0f);
}

TEST (EmotionalVoicing, UnknownModeConfiguresFourSilentVoices)
{
    // The six modes take the values 0 to 5, so these lie just below the range, just above it and
    // one further on.
    for (int modeValue : {-1, 6, 7})
    {
        Engine engine;
        configure (engine, static_cast<TharnMode> (modeValue), distinctKnobs, 0.5f);
        const float delaySpread = 37.0f * G + 29.0f * Co;
        for (const auto& voice : engine.getConfiguration().voices)
        {
            EXPECT_EQ (voice.semitones, 0.0f);
            EXPECT_EQ (voice.gain, 0.0f);
            // The fallback voices still follow the knobs in delay and window: 120 + 21.1 = 141.1
            // ms, and 140 − 15.6 = 124.4 ms. Only their gain of 0 makes them silent.
            EXPECT_NEAR (voice.delayMs, 120.0f + delaySpread, 1e-4f);
            EXPECT_NEAR (voice.windowMs, 140.0f + 24.0f * Sp - 42.0f * Co, 1e-4f);
        }
        // The index is stored as given, neither limited to the known modes nor reset.
        EXPECT_EQ (engine.getConfiguration().modeIndex, static_cast<float> (modeValue));
    }
}

/** Two engines that differ only in `voicing`, which scales nothing but the voice sum: their outputs agree bit
    for bit exactly while every voice is silent. */
struct VoicingPair
{
    Engine quiet;
    Engine loud;

    VoicingPair (TharnMode mode, const Knobs& knobs)
    {
        // Both engines must get the same preparation and knobs; any other difference between them
        // would be taken for the voices.
        quiet.prepare (testRate, 2);
        loud.prepare (testRate, 2);
        configure (quiet, mode, knobs, 0.0f);
        configure (loud, mode, knobs, 1.0f);
    }

    /** Index of the first sample at which the outputs differ, or -1 within numSamples. */
    template <typename Signal>
    int firstDifference (int numSamples, Signal signal)
    {
        int first = -1;
        for (int n = 0; n < numSamples; ++n)
        {
            const float x = signal (n);
            const bool differs = quiet.processSample (0, x) != loud.processSample (0, x);
            // Notes the difference but keeps going, so that both engines take in the full length.
            // PrepareForgetsTheRecording relies on this to fill the recording before it prepares
            // again.
            if (differs && first < 0)
                first = n;
        }
        return first;
    }
};

// The phase is computed in double from the sample index rather than summed up, so rounding errors
// do not build up over long runs.
float testSine (int n)
{
    return 0.4f * static_cast<float> (std::sin (twoPiDouble * 220.0 * n / testRate));
}

TEST (EmotionalVoicing, UnknownModeLeavesOnlyDryBodyAirTremoloAndWander)
{
    for (int modeValue : {-1, 6, 7})
    {
        VoicingPair pair (static_cast<TharnMode> (modeValue), distinctKnobs);
        // One second is far beyond the 141.1 ms delay of these voices, so equal outputs mean zero
        // gain and not merely voices that have yet to start.
        EXPECT_EQ (pair.firstDifference (static_cast<int> (testRate), testSine), -1) << "mode " << modeValue;
    }
}

class EmotionalVoicingOnset : public ::testing::TestWithParam<TharnMode>
{
};

// A head reads W − delay + (ratio − 1) × phase × window. Downward heads stay at least the delay behind the
// write position; an upward head leads by at most (ratio − 1) × window. Before the earliest head can reach
// the first recorded sample the voice sum is exactly 0.
TEST_P (EmotionalVoicingOnset, VoicesReadSilenceUntilTheirDelayHasBeenRecorded)
{
    VoicingPair pair (GetParam(), distinctKnobs);
    double earliest = std::numeric_limits<double>::max();
    for (const auto& voice : pair.quiet.getConfiguration().voices)
    {
        // Only upward voices have a lead. Confession's +12 voice has a ratio of 2 and a window of
        // 134.4 ms, so it could sound after 326.1 − 134.4 = 191.7 ms. Its −12 voice has no lead
        // and comes first at 104.66 ms, which is 5023 whole samples.
        const double lead = std::max (0.0, std::exp2 (voice.semitones / 12.0) - 1.0) * voice.windowMs;
        earliest = std::min (earliest, (voice.delayMs - lead) * testRate * 0.001);
    }

    // A constant input makes each recorded sample nonzero, so the first one that a voice reaches
    // can show. A sine would start from zero.
    const int first = pair.firstDifference (2 * static_cast<int> (testRate), [] (int) { return 0.5f; });
    // One sample of slack is allowed below the computed onset. A result of −1 fails both checks,
    // and the second one says why.
    EXPECT_GE (first, static_cast<int> (earliest) - 1);
    EXPECT_GE (first, 0) << "the voices never sounded";
}

INSTANTIATE_TEST_SUITE_P (AllModes, EmotionalVoicingOnset, ::testing::ValuesIn (allModes));

// Preparing again clears what was recorded: the voices must not replay the audio from before.
TEST (EmotionalVoicing, PrepareForgetsTheRecording)
{
    VoicingPair pair (TharnMode::Aftermath, distinctKnobs);
    pair.firstDifference (static_cast<int> (testRate), testSine);
    // Both engines are prepared again but not configured again. Band states that outlive prepare
    // had the same input in both, so they cancel in the comparison and only replayed voices could
    // make a difference.
    pair.quiet.prepare (testRate, 2);
    pair.loud.prepare (testRate, 2);
    EXPECT_EQ (pair.firstDifference (static_cast<int> (testRate), [] (int) { return 0.0f; }), -1);
}

TEST (EmotionalVoicing, PrepareRestartsPositionsAndGeneratorsButKeepsTheBandsRinging)
{
    Engine engine;
    engine.prepare (testRate, 2);
    configure (engine, TharnMode::Relapse, distinctKnobs, 0.5f);
    for (int n = 0; n < 5000; ++n)
        for (int ch = 0; ch < 2; ++ch)
            engine.processSample (ch, testSine (n));

    // This has to be a copy, because the engine's own state changes in the prepare below.
    const auto before = engine.getChannelState (1);
    // The kept values must be nonzero beforehand; otherwise the equality checks after prepare
    // would also hold for a state that had been cleared.
    ASSERT_NE (before.bodyState, 0.0f);
    ASSERT_NE (before.airState, 0.0f);
    ASSERT_NE (before.wander, 0.0f);
    ASSERT_NE (before.lfoPhase, 0.0f);

    // Changes the rate and adds a channel at the same time, so the checks cover both the channels
    // that stay and the new one.
    engine.prepare (44100.0, 3);
    const auto& after = engine.getChannelState (1);
    EXPECT_EQ (after.writeIndex, 0);
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // argument.
    EXPECT_EQ (after.phase, (std::array<float, 4>{}));
    // Each channel's seed is the first constant plus the channel number times the second, in
    // 32-bit arithmetic that wraps. For channel 1 the sum passes 2^32 and becomes 0x24234424.
    EXPECT_EQ (after.rngState, 0x9E3779B9u + 0x85EBCA6Bu);
    EXPECT_EQ (after.bodyState, before.bodyState);
    EXPECT_EQ (after.airState, before.airState);
    EXPECT_EQ (after.wander, before.wander);
    EXPECT_EQ (after.lfoPhase, before.lfoPhase);

    // Channel 2 did not exist before, so unlike the other two it has no ringing bands or running
    // phase to keep and starts from zero.
    const auto& added = engine.getChannelState (2);
    EXPECT_EQ (added.rngState, 0x9E3779B9u + 2u * 0x85EBCA6Bu);
    EXPECT_EQ (added.bodyState, 0.0f);
    EXPECT_EQ (added.lfoPhase, 0.0f);
    EXPECT_EQ (engine.getChannelState (0).rngState, 0x9E3779B9u);
}

struct TremoloCase
{
    TharnMode mode;
    int channel;
    double expectedHz;
};

class EmotionalVoicingTremolo : public ::testing::TestWithParam<TremoloCase>
{
};

TEST_P (EmotionalVoicingTremolo, RateMovesWithModeAndChannel)
{
    const auto& c = GetParam();
    Engine engine;
    engine.prepare (testRate, 3);
    configure (engine, c.mode, Knobs{}, 0.0f);
    constexpr int numSamples = 1000; // short enough that the phase has not wrapped
    for (int n = 0; n < numSamples; ++n)
        engine.processSample (c.channel, 0.0f);
    // The phase is in radians: 8 Hz over 1000 samples gives 2π × 8 / 48, about 1.047. Channels 0
    // and 1 end about 0.024 apart, far more than the tolerance.
    EXPECT_NEAR (engine.getChannelState (c.channel).lfoPhase,
                 twoPiDouble * c.expectedHz * numSamples / testRate, 1e-3);
}

// The rates fit 8 + 0.53 × mode index + 0.18 × channel, with the modes numbered as in allModes:
// Absolution on channel 2 gives 8 + 2.65 + 0.36 = 11.01 Hz.
INSTANTIATE_TEST_SUITE_P (ModesAndChannels, EmotionalVoicingTremolo,
                          ::testing::Values (TremoloCase{TharnMode::Confession, 0, 8.0},
                                             TremoloCase{TharnMode::Confession, 1, 8.18},
                                             TremoloCase{TharnMode::Relapse, 0, 9.59},
                                             TremoloCase{TharnMode::Absolution, 2, 11.01}));

/** Magnitude of the Hann-windowed DFT of the signal at one frequency. */
double magnitudeAt (const std::vector<float>& signal, double hz)
{
    double re = 0.0;
    double im = 0.0;
    const auto size = static_cast<double> (signal.size());
    for (size_t n = 0; n < signal.size(); ++n)
    {
        const double t = static_cast<double> (n);
        // The window fades both ends to zero, so a tone that does not fit a whole number of
        // periods into the signal leaks little into distant frequencies.
        const double hann = 0.5 - 0.5 * std::cos (twoPiDouble * t / size);
        re += hann * signal[n] * std::cos (twoPiDouble * hz * t / testRate);
        im -= hann * signal[n] * std::sin (twoPiDouble * hz * t / testRate);
    }
    // The sums are not divided by the length or the window's weight, so results compare only among
    // frequencies of the same signal.
    return std::sqrt (re * re + im * im);
}

class EmotionalVoicingPitch : public ::testing::TestWithParam<size_t>
{
};

// The difference of two engines that differ only in voicing is the voice sum alone (times 1.1), without the
// dry, body and air paths. The two heads of a voice read (ratio − 1) × window / 2 apart; the test tone is
// chosen near 200 Hz so that a whole number of its periods fits that offset. The heads then cross-fade in
// phase and the voice is a clean tone at 2^(semitones / 12) times the input; its spectral peak is searched
// within ±25 Hz, where none of Confession's other voices lies.
TEST_P (EmotionalVoicingPitch, EachVoiceSoundsAtItsInterval)
{
    VoicingPair pair (TharnMode::Confession, Knobs{});
    const auto& voice = pair.quiet.getConfiguration().voices[GetParam()];
    const double ratio = std::exp2 (voice.semitones / 12.0);
    // The +12 voice has a window of 150 ms, so its heads lie 0.075 s apart and 200 Hz fits exactly
    // 15 periods. For +5 the offset is about 0.0301 s, and six periods give about 199.1 Hz in and
    // 265.8 Hz out. A voice at 0 semitones would make the offset 0 and the division below invalid.
    const double headOffsetSeconds = std::abs (ratio - 1.0) * voice.windowMs * 0.001 / 2.0;
    const double inputHz = std::round (200.0 * headOffsetSeconds) / headOffsetSeconds;
    const double expectedHz = inputHz * ratio;

    // The first second is dropped. It outlasts Confession's longest delay of 305 ms, so the second
    // one holds the voices already sounding.
    const int settle = static_cast<int> (testRate);
    std::vector<float> voices;
    for (int n = 0; n < 2 * settle; ++n)
    {
        const auto x = static_cast<float> (0.4 * std::sin (twoPiDouble * inputHz * n / testRate));
        // Both engines have to process each sample, including those dropped, to keep their
        // recordings and heads in step.
        const float difference = pair.loud.processSample (0, x) - pair.quiet.processSample (0, x);
        if (n >= settle)
            voices.push_back (difference);
    }

    double peakHz = 0.0;
    double peak = 0.0;
    // Scans in steps of 0.25 Hz, so the tolerance below is three steps. Even for the lowest voice,
    // near 100 Hz, a semitone is about 6 Hz, so a wrong interval would clearly miss.
    for (double hz = expectedHz - 25.0; hz <= expectedHz + 25.0; hz += 0.25)
    {
        const double m = magnitudeAt (voices, hz);
        if (m > peak)
        {
            peak = m;
            peakHz = hz;
        }
    }
    EXPECT_NEAR (peakHz, expectedHz, 0.75) << voice.semitones << " semitones from " << inputHz << " Hz";
}

// −12, +5, −5 and +12 semitones; the last sounds an octave up.
INSTANTIATE_TEST_SUITE_P (ConfessionVoices, EmotionalVoicingPitch, ::testing::Values (0u, 1u, 2u, 3u));

class EmotionalVoicingBounds : public ::testing::TestWithParam<int>
{
};

TEST_P (EmotionalVoicingBounds, OutputIsFiniteAndWithinTheSoftLimit)
{
    const auto mode = static_cast<TharnMode> (GetParam());
    Engine engine;
    engine.prepare (44100.0, 2);
    const std::array<float, 4> bad{std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(), 1.0e30f};
    std::uint32_t state = 31337u;
    // The engine is not prepared again between the two settings, so the second starts from
    // whatever state the first one and its bad samples left behind.
    for (const auto& knobs : {Knobs{}, Knobs{1, 1, 1, 1, 1, 1}})
    {
        configure (engine, mode, knobs, 1.0f);
        for (int n = 0; n < 44100; ++n)
        {
            state = tharn::dsp::random::next (state);
            const float x =
                n % 101 == 0 ? bad[static_cast<size_t> (n % 4)] : 4.0f * tharn::dsp::random::bipolar (state);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float y = engine.processSample (ch, x);
                // ASSERT ends the test at the first bad output, since a non-finite value caught in
                // the state could otherwise fail on each later sample.
                ASSERT_TRUE (std::isfinite (y)) << "sample " << n;
                ASSERT_LE (std::abs (y), 0.98f) << "sample " << n;
            }
        }
    }
}

// Range leaves out its end, so this runs 0 to 6: the six modes and one unknown value.
INSTANTIATE_TEST_SUITE_P (ModesAndUnknown, EmotionalVoicingBounds, ::testing::Range (0, 7));

class EmotionalVoicingRuns : public ::testing::TestWithParam<TharnMode>
{
};

// A run records and reads sample by sample in effect: Absolution's octave-up voice reads ahead of the write
// position into the oldest cells, which a run overwrites later on. Five seconds take every head across the
// end of the 4.5 s recording and back to its start.
TEST_P (EmotionalVoicingRuns, RunsOfAnyLengthMatchSampleBySample)
{
    const TharnMode mode = GetParam();
    tharn::test::expectRunsMatchSingleSamples<Engine> (
        [mode] (Engine& engine)
        {
            engine.prepare (testRate, 2);
            configure (engine, mode, distinctKnobs, 0.7f);
        },
        static_cast<int> (5.0 * testRate),
        [] (Engine& engine, int ch, float* x, int count) { engine.process (ch, x, count); });
}

INSTANTIATE_TEST_SUITE_P (AllModes, EmotionalVoicingRuns, ::testing::ValuesIn (allModes));

TEST (EmotionalVoicing, AmountsBeyondTheirRangeCountAsTheNearerEnd)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    Engine wild, limited;
    wild.prepare (testRate, 1);
    limited.prepare (testRate, 1);
    // Amounts above 1 count as 1 and negative ones as 0. NaN has no nearer end and counts as 0, as
    // the matching burden in the next call shows.
    wild.configure (TharnMode::Absolution, 3.0f, -2.0f, nan, 40.0f, -0.5f, 1.5f, 1.0f);
    limited.configure (TharnMode::Absolution, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f);
    for (size_t v = 0; v < Engine::voiceCount; ++v)
    {
        // NaN never equals itself, so one that slipped into a delay or gain would fail here even
        // if it were in both engines.
        EXPECT_EQ (wild.getConfiguration().voices[v].delayMs, limited.getConfiguration().voices[v].delayMs);
        EXPECT_EQ (wild.getConfiguration().voices[v].gain, limited.getConfiguration().voices[v].gain);
    }
    // The output comparison covers what the two fields above do not, such as drive, band
    // frequencies and weights.
    for (int n = 0; n < static_cast<int> (testRate); ++n)
        ASSERT_EQ (wild.processSample (0, testSine (n)), limited.processSample (0, testSine (n)))
            << "sample " << n;
}

TEST (EmotionalVoicing, UnpreparedChannelsPassThrough)
{
    Engine unprepared;
    configure (unprepared, TharnMode::Confession, distinctKnobs, 0.5f);
    // Exact equality shows that the sample comes back untouched, with no drive, weight or limit
    // applied.
    EXPECT_EQ (unprepared.processSample (0, 0.61f), 0.61f);

    Engine engine;
    engine.prepare (testRate, 2);
    configure (engine, TharnMode::Confession, distinctKnobs, 0.5f);
    // Two prepared channels are numbered 0 and 1, so 2 is the first index past the end; the next
    // call tries a negative one.
    EXPECT_EQ (engine.processSample (2, 0.61f), 0.61f);
    EXPECT_EQ (engine.processSample (-1, -0.61f), -0.61f);
}

struct InputBlendCase
{
    float chamberBlend;
    float dry;
    float reverseMix;
    float tharn;
    float expected;
};

class EmotionalVoicingInputBlend : public ::testing::TestWithParam<InputBlendCase>
{
};

TEST_P (EmotionalVoicingInputBlend, MixesChamberAndDry)
{
    const auto& c = GetParam();
    EXPECT_NEAR (Engine::inputBlend (c.chamberBlend, c.dry, c.reverseMix, c.tharn), c.expected, 1e-6f);
}

// The rows fit chamberBlend × (0.42 + 0.18 × reverseMix) + dry × (0.34 + 0.26 × tharn). The last
// one mixes signs: 0.5 × 0.51 − 0.5 × 0.47 = 0.255 − 0.235 = 0.02.
INSTANTIATE_TEST_SUITE_P (Weights, EmotionalVoicingInputBlend,
                          ::testing::Values (InputBlendCase{1.0f, 0.0f, 0.0f, 0.0f, 0.42f},
                                             InputBlendCase{1.0f, 0.0f, 1.0f, 0.0f, 0.6f},
                                             InputBlendCase{0.0f, 1.0f, 0.0f, 0.0f, 0.34f},
                                             InputBlendCase{0.0f, 1.0f, 0.0f, 1.0f, 0.6f},
                                             InputBlendCase{0.5f, -0.5f, 0.5f, 0.5f, 0.02f}));

struct OutputBlendCase
{
    float chamberBlend;
    float voiced;
    float reverseMix;
    float tharn;
    float voicing;
    float expected;
};

class EmotionalVoicingOutputBlend : public ::testing::TestWithParam<OutputBlendCase>
{
};

TEST_P (EmotionalVoicingOutputBlend, MixesChamberAndVoices)
{
    const auto& c = GetParam();
    EXPECT_NEAR (Engine::outputBlend (c.chamberBlend, c.voiced, c.reverseMix, c.tharn, c.voicing), c.expected,
                 1e-6f);
}

// The chamber weight fits 0.5 + 0.42 × reverseMix, which at 1.5 gives 1.13. The voiced weight
// starts at 0.66, and tharn and voicing at full add 0.78 between them to reach 1.44.
INSTANTIATE_TEST_SUITE_P (Weights, EmotionalVoicingOutputBlend,
                          ::testing::Values (OutputBlendCase{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f},
                                             OutputBlendCase{1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.92f},
                                             OutputBlendCase{1.0f, 0.0f, 1.5f, 0.0f, 0.0f,
                                                             1.13f}, // not clamped
                                             OutputBlendCase{0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.66f},
                                             OutputBlendCase{0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.44f}));
} // namespace
