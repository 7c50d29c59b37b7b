/*
 * Checks the built-in presets against a hand-written table, first as stored records and then as
 * plain parameter values in a live processor. Each table row runs through two parameterised tests:
 * one reads the record from getFactoryPresets, the other selects the program and reads the
 * parameters back. valueOrder ties the two together, since position i in a row, in a stored preset
 * and in valueOrder must mean the same parameter. The remaining tests cover the start-up state,
 * out-of-range programs, the parameters a preset must leave alone and the order of host gestures.
 * Tests that need a processor build their own, so no state carries over.
 */
#include "TestHelpers.h"

#include "presets/FactoryPresets.h"

#include <array>
#include <vector>

namespace
{
using tharn::getParameterPlainValue;
using tharn::setParameterPlainValue;
namespace ParamID = tharn::ParamID;

/** One row of the factory table: mode and oversample as choice indices. */
struct PresetRow
{
    // Serves both as index into getFactoryPresets() and as the program number given to the
    // processor, so it must equal the row's position in the shipped list.
    int program;
    const char* name;
    const char* category;
    const char* description;
    // Plain values, not normalised to 0..1, matched to parameters by position alone through
    // valueOrder.
    std::array<float, 13> values; // mode, memory, confession ... mix, oversample
};

// Gives the meaning of each position in PresetRow::values and the order the ids must have inside a
// stored preset. In row 0, for example, 260 is memory at position 1 and 6000 is shame at position
// 5. Reordering this list means reordering every row with it.
const std::array<juce::String, 13> valueOrder{
    ParamID::mode,     ParamID::memory, ParamID::confession, ParamID::burden,     ParamID::tharn,
    ParamID::shame,    ParamID::spiral, ParamID::erase,      ParamID::punishment, ParamID::decay,
    ParamID::collapse, ParamID::mix,    ParamID::oversample};

// A second copy of the shipped values, kept by hand: changing a factory preset means changing its
// row here too.
const PresetRow factoryTable[] = {
    {0,
     "Ghost Behind Each Note",
     "Relapse",
     "A haunted shadow trailing every note you play.",
     {3, 260, 42, 34, 76, 6000, 54, 56, 28, 2.2f, 52, 42, 2}},
    {1,
     "Aftermath Cathedral",
     "Aftermath",
     "Cinematic tail that stays playable.",
     {2, 680, 28, 36, 58, 7200, 24, 12, 32, 5.8f, 8, 42, 1}},
    {2,
     "Velvet Tremor",
     "Absolution",
     "Soft pitch-drift shimmer for clean chords.",
     {5, 280, 12, 24, 30, 9600, 38, 4, 18, 3.0f, 4, 24, 1}},
    {3,
     "Backwards Prayer",
     "Confession",
     "Reverse swells that bloom under arpeggios.",
     {0, 400, 56, 20, 44, 8800, 16, 8, 22, 3.2f, 6, 34, 1}},
    {4,
     "Tape Grief",
     "Buried",
     "Worn tape memory, lo-fi and characterful.",
     {1, 340, 20, 56, 52, 4200, 22, 44, 28, 2.8f, 34, 38, 1}},
    {5,
     "The Weight of One Note",
     "The Weight",
     "Heavy low-end grief for slow notes.",
     {4, 520, 12, 90, 66, 3400, 9, 18, 28, 2.6f, 16, 34, 1}},
    {6,
     "Absolution Glow",
     "Absolution",
     "Bright wounded clean sustain.",
     {5, 450, 18, 22, 40, 11000, 28, 3, 22, 4.8f, 5, 38, 1}},
    {7,
     "Memory Furnace",
     "Aftermath",
     "Hot damaged memory for riffs.",
     {2, 310, 26, 58, 78, 4800, 32, 68, 36, 2.4f, 34, 44, 2}},
    {8,
     "Last Sunrise",
     "Absolution",
     "Hopeful final shimmer, not a flood.",
     {5, 760, 20, 32, 52, 9800, 36, 9, 24, 6.0f, 8, 46, 1}},
};

// Parameters snap to their intervals (the finest is 0.01 s for decay), so a legal preset value comes back
// within float rounding; an illegal one would move by at least half an interval.
constexpr float plainTolerance = 1.0e-3f;

class FactoryPresetTable : public ::testing::TestWithParam<PresetRow>
{
};

/** Records the order in which parameter gestures reach the host. */
struct GestureRecorder : juce::AudioProcessorListener
{
    // This callback and the next are pure virtual in the JUCE listener, so they need bodies even
    // though only gestures are recorded.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        begun.push_back (index);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }

    // Host parameter indices, one per gesture begun, in order of arrival.
    std::vector<int> begun;
    // Ends are only counted; comparing the count with the size of begun shows whether gestures
    // were closed.
    int ended = 0;
};
} // namespace

TEST_P (FactoryPresetTable, RecordMatchesTheTable)
{
    const auto& row = GetParam();
    const auto& presets = tharn::getFactoryPresets();
    // An assertion rather than an expectation, because the indexing below would run past the end
    // of a list that is too short.
    ASSERT_GT (presets.size(), static_cast<size_t> (row.program));
    const auto& preset = presets[static_cast<size_t> (row.program)];

    EXPECT_EQ (preset.name, row.name);
    EXPECT_EQ (preset.category, row.category);
    EXPECT_EQ (preset.author, "Factory");
    EXPECT_EQ (preset.description, row.description);
    // Stops here on a length mismatch, which keeps the loop below inside preset.values.
    ASSERT_EQ (preset.values.size(), valueOrder.size());
    for (size_t i = 0; i < valueOrder.size(); ++i)
    {
        // Compares ids by position, so a preset holding the right values in another order still
        // fails.
        EXPECT_EQ (preset.values[i].id, valueOrder[i]) << row.name;
        EXPECT_FLOAT_EQ (preset.values[i].value, row.values[i]) << row.name << " " << valueOrder[i];
    }
}

TEST_P (FactoryPresetTable, ProgramAppliesEveryValueAndIsNamedByTheHost)
{
    const auto& row = GetParam();
    TharnMachineAudioProcessor processor;

    EXPECT_EQ (processor.getProgramName (row.program), row.name);

    processor.setCurrentProgram (row.program);
    EXPECT_EQ (processor.getCurrentProgram(), row.program);
    EXPECT_EQ (processor.presetManager.currentPresetName, row.name);
    EXPECT_TRUE (processor.presetManager.isFactoryPreset);
    // Reads back through the parameters, where snapping and normalising may round, hence the
    // tolerance instead of the near-exact comparison used on the stored record.
    for (size_t i = 0; i < valueOrder.size(); ++i)
        EXPECT_NEAR (getParameterPlainValue (processor.parameters, valueOrder[i]), row.values[i],
                     plainTolerance)
            << row.name << " " << valueOrder[i];
}

// Rows are listed in program order, so the index in a test's name is the program number: instance
// 5 is "The Weight of One Note".
INSTANTIATE_TEST_SUITE_P (NinePresets, FactoryPresetTable, ::testing::ValuesIn (factoryTable));

TEST (FactoryPresets, TableHasNinePresetsSharedByEveryCaller)
{
    const auto& first = tharn::getFactoryPresets();
    const auto& second = tharn::getFactoryPresets();
    // Compares addresses, not contents: a function that rebuilt an equal list on each call would
    // fail.
    EXPECT_EQ (&first, &second);
    EXPECT_EQ (first.size(), 9u);
}

TEST (FactoryPresets, MakePresetStoresChoicesAsIndices)
{
    const auto preset = tharn::makePreset ("Name", "Group", tharn::TharnMode::Absolution, 100, 1, 2, 3, 4000,
                                           5, 6, 7, 8, 9, 10, tharn::OversampleMode::Off, "Words.");
    EXPECT_EQ (preset.name, "Name");
    EXPECT_EQ (preset.category, "Group");
    EXPECT_EQ (preset.author, "Factory");
    EXPECT_EQ (preset.description, "Words.");
    // The plain numbers passed in differ from one another, so two swapped arguments would show up.
    // The enums land at the two ends as indices: Absolution becomes 5 at the front, Off becomes 0
    // at the back.
    const std::array<float, 13> expected{5, 100, 1, 2, 3, 4000, 5, 6, 7, 8, 9, 10, 0};
    ASSERT_EQ (preset.values.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (preset.values[i].id, valueOrder[i]);
        EXPECT_EQ (preset.values[i].value, expected[i]) << valueOrder[i];
    }
}

// No program is selected here, so the name and values must already be in place once the processor
// is constructed.
TEST (FactoryPresets, HostSeesNineProgramsStartingWithTheFirstPreset)
{
    TharnMachineAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 9);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Ghost Behind Each Note");
    EXPECT_EQ (processor.presetManager.currentPresetName, "Ghost Behind Each Note");
    EXPECT_EQ (getParameterPlainValue (processor.parameters, ParamID::shame), 6000.0f);
    EXPECT_EQ (getParameterPlainValue (processor.parameters, ParamID::mode), 3.0f);
}

// Valid programs are 0 to 8; -1 and 9 are the nearest misses on either side.
TEST (FactoryPresets, ProgramNamesOutsideTheTableAreEmpty)
{
    TharnMachineAudioProcessor processor;
    EXPECT_EQ (processor.getProgramName (-1), juce::String());
    EXPECT_EQ (processor.getProgramName (9), juce::String());
}

TEST (FactoryPresets, ProgramOutsideTheTableLoadsTheNearestEnd)
{
    TharnMachineAudioProcessor processor;

    // 100 is clamped to 8, the last preset.
    processor.setCurrentProgram (100);
    EXPECT_EQ (processor.getCurrentProgram(), 8);
    EXPECT_EQ (processor.presetManager.currentPresetName, "Last Sunrise");
    EXPECT_EQ (getParameterPlainValue (processor.parameters, ParamID::memory), 760.0f);

    // Goes through the preset manager directly, and the processor's program number must still
    // follow. Coming from program 8 makes the move to 0 visible, as a new processor already starts
    // at 0.
    processor.presetManager.loadFactoryPreset (-3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.presetManager.currentPresetName, "Ghost Behind Each Note");
    EXPECT_EQ (getParameterPlainValue (processor.parameters, ParamID::memory), 260.0f);
}

TEST (FactoryPresets, WeightOfOneNoteLeavesLevelsSyncAndWindowAlone)
{
    TharnMachineAudioProcessor processor;
    auto& parameters = processor.parameters;
    // None of these ids is in valueOrder, so a preset carries no value for them. They are set
    // before the program loads, and must read the same afterwards.
    const std::pair<juce::String, float> untouched[] = {
        {ParamID::inputGain, -7.5f}, {ParamID::outputGain, 3.2f}, {ParamID::sync, 1.0f},
        {ParamID::bypass, 1.0f},     {ParamID::theme, 1.0f},      {ParamID::uiSize, 125.0f}};
    for (const auto& [id, value] : untouched)
        setParameterPlainValue (parameters, id, value);

    processor.setCurrentProgram (5);

    EXPECT_EQ (processor.presetManager.currentPresetName, "The Weight of One Note");
    EXPECT_EQ (getParameterPlainValue (parameters, ParamID::mode), 4.0f);
    EXPECT_EQ (parameters.getParameter (ParamID::mode)->getCurrentValueAsText(), "The Weight");
    EXPECT_NEAR (getParameterPlainValue (parameters, ParamID::mix), 34.0f, 1.0e-4f);
    for (const auto& [id, value] : untouched)
        EXPECT_NEAR (getParameterPlainValue (parameters, id), value, 1.0e-4f) << id;
}

TEST (FactoryPresets, AbsolutionGlowIsBrightAtTwiceOversampling)
{
    TharnMachineAudioProcessor processor;
    processor.setCurrentProgram (6);
    EXPECT_EQ (getParameterPlainValue (processor.parameters, ParamID::shame), 11000.0f);
    // Checks the text shown for choice index 1, the value stored in this preset's last position.
    EXPECT_EQ (processor.parameters.getParameter (ParamID::oversample)->getCurrentValueAsText(), "2x");
}

TEST (FactoryPresets, ValuesReachTheHostAsOneGestureEachModeFirst)
{
    TharnMachineAudioProcessor processor;
    GestureRecorder recorder;
    // Attached after construction, so only gestures from the program change below are recorded.
    processor.addListener (&recorder);

    processor.setCurrentProgram (4);
    // The recorder is destroyed before the processor, which must not be left holding a pointer to
    // it.
    processor.removeListener (&recorder);

    // Host indices in layout order: memory 2 ... mix 12, mode 13, oversample 14.
    const std::vector<int> expected{13, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14};
    // Punishment, index 9, is 28 in both the start-up preset and program 4, yet it is expected
    // here: an unchanged value still gets its gesture.
    EXPECT_EQ (recorder.begun, expected);
    EXPECT_EQ (recorder.ended, 13);
}
