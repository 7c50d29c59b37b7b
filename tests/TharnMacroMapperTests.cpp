/*
 * Pins the mapping from a knob snapshot to its macro targets against numbers written out in the
 * tests. A test builds a snapshot, passes it through the local map helper and compares the targets
 * that come back. Several start from one baseline with the knobs at zero, so that a target shows
 * only its constant term and mode factor. Two parameterised suites repeat this per mode, one for
 * the feedback ceiling and one for the factors. The last test feeds values far outside the knob
 * ranges and checks only the limits.
 */
#include "TharnMacroMapper.h"

#include <gtest/gtest.h>

namespace
{
using tharn::MacroTargets;
using tharn::ParameterSnapshot;
using tharn::TharnMode;

// Every knob at 0, decay at its minimum: each target reduces to its constant term times the mode factor.
ParameterSnapshot allKnobsAtZero (TharnMode mode)
{
    // Shame is not set here and keeps the snapshot's default, so a test that reads the cutoff sets
    // it itself.
    ParameterSnapshot s;
    s.confession = s.burden = s.tharn = s.spiral = s.erase = s.punishment = s.collapse = 0.0f;
    s.decay = 0.2f;
    s.mode = mode;
    return s;
}

// Builds a fresh mapper for each call, so no result can depend on a snapshot mapped earlier.
MacroTargets map (const ParameterSnapshot& s)
{
    return tharn::TharnMacroMapper().map (s);
}
} // namespace

TEST (TharnMacroMapper, DefaultsGiveTheDocumentedCutoffWeightAndDrive)
{
    // Gives 2310 Hz and a weight of 0.567. The 350 and the 0.9 equal Aftermath's cutoff offset and
    // weight factor in the mode table below, so these numbers depend on the snapshot's defaults as
    // well as on the formulas.
    const auto t = map (ParameterSnapshot{});
    EXPECT_NEAR (t.shameCutoffHz, 5200.0f - 3240.0f + 350.0f, 1e-3f);
    EXPECT_NEAR (t.weight, 0.9f * 0.63f, 1e-6f);
    EXPECT_GE (t.wetDrive, 1.0f);
    EXPECT_LE (t.wetDrive, 2.1f);
}

TEST (TharnMacroMapper, EverythingAtZeroInConfession)
{
    // The expected values are Confession's factors times the constant terms: 1.15 × 0.03 = 0.0345
    // for reverseMix, 0.78 × 0.2 = 0.156 for smear. The drive takes in reverseMix and voicing
    // after their mode factors: 1.04 + 0.0062 + 0.0627, about 1.109.
    auto s = allKnobsAtZero (TharnMode::Confession);
    s.shame = 5000.0f;
    const auto t = map (s);
    EXPECT_NEAR (t.reverseMix, 0.0345f, 1e-6f);
    EXPECT_NEAR (t.feedback, 0.0287f, 1e-6f);
    EXPECT_NEAR (t.smear, 0.156f, 1e-6f);
    EXPECT_NEAR (t.chamber, 0.304f, 1e-6f);
    EXPECT_NEAR (t.voicing, 0.224f, 1e-6f);
    EXPECT_NEAR (t.wetDrive, 1.04f + 0.18f * 0.0345f + 0.28f * 0.224f, 1e-6f);
    EXPECT_EQ (t.drift, 0.0f);
    EXPECT_EQ (t.flutter, 0.0f);
    EXPECT_EQ (t.scatter, 0.0f);
    EXPECT_EQ (t.degradation, 0.0f);
    EXPECT_EQ (t.chaos, 0.0f);
    EXPECT_EQ (t.weight, 0.0f);
    EXPECT_EQ (t.shameCutoffHz, 5900.0f);

    // With Confession's offset of 900 the sum would be 12900 Hz; the upper limit holds it at
    // 12000.
    s.shame = 12000.0f;
    EXPECT_EQ (map (s).shameCutoffHz, 12000.0f);
}

struct FeedbackCase
{
    TharnMode mode;
    float expected;
};

class FullPunishment : public ::testing::TestWithParam<FeedbackCase>
{
};

TEST_P (FullPunishment, FeedbackIsLimitedByTheModeCeiling)
{
    auto s = allKnobsAtZero (GetParam().mode);
    s.punishment = 100.0f;
    s.tharn = 100.0f;
    EXPECT_NEAR (map (s).feedback, GetParam().expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Modes, FullPunishment,
                          ::testing::Values (FeedbackCase{TharnMode::Relapse, 0.98f},
                                             FeedbackCase{TharnMode::TheWeight, 0.92f},
                                             FeedbackCase{TharnMode::Aftermath, 0.95f * 0.895f},
                                             FeedbackCase{static_cast<TharnMode> (9), 0.895f}));

TEST (TharnMacroMapper, CutoffNeverFallsBelow800)
{
    // Buried's offset of -2100 alone would take 800 Hz below zero, so the result can only come
    // from the lower limit.
    auto s = allKnobsAtZero (TharnMode::Buried);
    s.shame = 800.0f;
    s.tharn = 100.0f;
    EXPECT_EQ (map (s).shameCutoffHz, 800.0f);
}

TEST (TharnMacroMapper, DecayEndsMapToZeroAndOne)
{
    // Dn enters smear with weight 0.14 × modeSmear: in a neutral mode it moves smear by exactly 0.14.
    auto s = allKnobsAtZero (static_cast<TharnMode> (-1));
    // Subtracting the two readings cancels the constant term: smear goes from 0.2 to 0.34.
    const float shortDecay = map (s).smear;
    s.decay = 20.0f;
    EXPECT_NEAR (map (s).smear - shortDecay, 0.14f, 1e-6f);
}

// The per-mode factors, one row per mode, read through targets that isolate each factor.
struct ModeRow
{
    // The cutoff offset is added in Hz, while the other numbers multiply. Depth scales both
    // chamber and voicing.
    TharnMode mode;
    float reverse, feedback, cutoffOffset, smear, depth, chaos, weight, degradation;
};

class ModeFactors : public ::testing::TestWithParam<ModeRow>
{
};

TEST_P (ModeFactors, ScaleTheirTargets)
{
    const auto& row = GetParam();
    auto s = allKnobsAtZero (row.mode);
    // From 5200 Hz the offsets lead to between 3100 and 7600 Hz, so neither cutoff limit can hide
    // a wrong one.
    s.shame = 5200.0f;
    const auto quiet = map (s);
    EXPECT_NEAR (quiet.reverseMix, row.reverse * 0.03f, 1e-6f);
    EXPECT_NEAR (quiet.feedback, row.feedback * 0.035f, 1e-6f);
    EXPECT_NEAR (quiet.shameCutoffHz, 5200.0f + row.cutoffOffset, 1e-3f);
    EXPECT_NEAR (quiet.smear, row.smear * 0.2f, 1e-6f);
    EXPECT_NEAR (quiet.chamber, row.depth * 0.38f, 1e-6f);
    EXPECT_NEAR (quiet.voicing, row.depth * 0.28f, 1e-6f);

    // At zero these knobs give zero targets, which would hide the factors of weight, degradation
    // and chaos. Drift, flutter and scatter have no factor in the row and must come out the same
    // in each mode.
    s.burden = 50.0f;
    s.erase = 50.0f;
    s.collapse = 50.0f;
    const auto loud = map (s);
    EXPECT_NEAR (loud.weight, std::min (1.0f, row.weight * 0.5f), 1e-6f);
    EXPECT_NEAR (loud.degradation, std::min (1.0f, row.degradation * (0.43f + 0.09f)), 1e-6f);
    EXPECT_NEAR (loud.chaos, std::min (1.0f, row.chaos * 0.5f), 1e-6f);
    EXPECT_NEAR (loud.drift, 0.7f * 0.03f, 1e-6f);
    EXPECT_NEAR (loud.flutter, 0.06f, 1e-6f);
    EXPECT_NEAR (loud.scatter, 0.29f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (
    AllSix, ModeFactors,
    ::testing::Values (
        ModeRow{TharnMode::Confession, 1.15f, 0.82f, 900.0f, 0.78f, 0.8f, 0.55f, 0.7f, 0.7f},
        ModeRow{TharnMode::Buried, 0.9f, 0.9f, -2100.0f, 0.68f, 1.05f, 0.72f, 1.35f, 1.1f},
        ModeRow{TharnMode::Aftermath, 1.05f, 0.95f, 350.0f, 1.12f, 1.35f, 0.72f, 0.9f, 0.72f},
        ModeRow{TharnMode::Relapse, 1.2f, 1.23f, -750.0f, 1.28f, 1.0f, 1.55f, 0.95f, 1.2f},
        ModeRow{TharnMode::TheWeight, 0.82f, 1.05f, -1200.0f, 0.84f, 1.1f, 0.88f, 1.55f, 0.95f},
        ModeRow{TharnMode::Absolution, 0.95f, 0.78f, 2400.0f, 0.82f, 1.25f, 0.45f, 0.65f, 0.38f},
        ModeRow{static_cast<TharnMode> (6), 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}));

TEST (TharnMacroMapper, EveryTargetStaysInItsRangeForWildSnapshots)
{
    // The fixed seed repeats the same 2000 snapshots on each run, so a failure can be reproduced.
    juce::Random random (11);
    for (int i = 0; i < 2000; ++i)
    {
        ParameterSnapshot s;
        s.tharn = random.nextFloat() * 400.0f - 200.0f;
        s.confession = random.nextFloat() * 400.0f - 200.0f;
        s.burden = random.nextFloat() * 400.0f - 200.0f;
        s.spiral = random.nextFloat() * 400.0f - 200.0f;
        s.erase = random.nextFloat() * 400.0f - 200.0f;
        s.punishment = random.nextFloat() * 400.0f - 200.0f;
        s.collapse = random.nextFloat() * 400.0f - 200.0f;
        s.decay = random.nextFloat() * 40.0f - 10.0f;
        s.shame = random.nextFloat() * 30000.0f - 5000.0f;
        // The upper end is exclusive: modes run from -2 to 8, so values outside the named ones are
        // drawn too.
        s.mode = static_cast<TharnMode> (random.nextInt ({-2, 9}));
        const auto t = map (s);
        for (float unit : {t.reverseMix, t.drift, t.flutter, t.smear, t.scatter, t.degradation, t.chamber,
                           t.chaos, t.weight, t.voicing})
        {
            EXPECT_GE (unit, 0.0f);
            EXPECT_LE (unit, 1.0f);
        }
        EXPECT_GE (t.feedback, 0.0f);
        EXPECT_LE (t.feedback, s.mode == TharnMode::Relapse ? 0.98f : 0.92f);
        EXPECT_GE (t.shameCutoffHz, 800.0f);
        EXPECT_LE (t.shameCutoffHz, 12000.0f);
        EXPECT_GE (t.wetDrive, 1.0f);
        EXPECT_LE (t.wetDrive, 2.1f);
    }
}
