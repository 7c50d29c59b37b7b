/*
 * Tests how the processor keeps two sets of sound values, slots A and B, and how the slots, the
 * parameters and the preset name come through saving and restoring. Helpers put known values into
 * the parameters, take plain snapshots of the processor and turn a state into a binary block, XML
 * or back. A typical test prepares one processor, saves it, restores the block into another and
 * compares snapshots. Saving also writes the present values into the active slot, so a snapshot
 * meant to match a saved block has to be taken after the save. The last table feeds damaged blocks
 * to a restore and expects the target to stay as it was.
 */
#include "TestHelpers.h"

#include "ABSlots.h"

#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace
{
using tharn::getParameterPlainValue;
using tharn::setParameterPlainValue;
namespace ParamID = tharn::ParamID;
using ABSlot = TharnMachineAudioProcessor::ABSlot;

// Lives as a property on the parameter tree and not as a parameter, so allPlainValues does not
// pick it up and StateParts reads it separately.
const juce::Identifier visualsEnabled{"visualsEnabled"};

// The order is part of what is tested: entry i of a new slot must carry id i of this list. "mix"
// stands at index 12, which a later test relies on. Bypass, theme and ui_size are absent because a
// slot does not hold them.
const juce::StringArray abParameterIds{
    "input_gain", "output_gain", "memory", "confession", "burden", "tharn", "shame",      "spiral",
    "erase",      "punishment",  "decay",  "collapse",   "mix",    "mode",  "oversample", "sync"};

using PlainValues = std::map<juce::String, float>;

// Reads each parameter that has an id, keyed by that id. The map sorts its keys, so two results
// compare equal whatever order the processor lists its parameters in.
PlainValues allPlainValues (TharnMachineAudioProcessor& processor)
{
    PlainValues values;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[withId->paramID] = getParameterPlainValue (processor.parameters, withId->paramID);
    return values;
}

// Touches only the ids in the map; a parameter that is not listed keeps its value.
void setAll (TharnMachineAudioProcessor& processor, const PlainValues& values)
{
    for (const auto& [id, value] : values)
        setParameterPlainValue (processor.parameters, id, value);
}

/** A slot's entries as (id, value) in stored order. Values are compared at the parameters' float precision:
    a float widened to double does not always come back bit-exact from its decimal text. */
using SlotEntries = std::vector<std::pair<juce::String, float>>;

// Goes through double because that is what the stored value converts to, whether it is held as a
// number or as text read from XML, and then narrows to float so that both forms compare equal.
float plainValueOf (const juce::ValueTree& entry)
{
    return static_cast<float> (static_cast<double> (entry["value"]));
}

// Takes each child whatever its type, so a test that cares about the type has to check it
// separately. An invalid tree has no children and gives an empty list.
SlotEntries entriesOf (const juce::ValueTree& slot)
{
    SlotEntries entries;
    for (const auto& entry : slot)
        entries.emplace_back (entry["id"].toString(), plainValueOf (entry));
    return entries;
}

// Two settings of all nineteen parameters, each value different from the first factory preset, from the
// defaults and from the other setting.
const PlainValues settingOne{
    {"input_gain", 4.5f}, {"output_gain", -6.0f}, {"memory", 1200.0f},  {"confession", 11.0f},
    {"burden", 22.0f},    {"tharn", 33.0f},       {"shame", 2500.0f},   {"spiral", 44.0f},
    {"erase", 55.0f},     {"punishment", 66.0f},  {"decay", 9.5f},      {"collapse", 77.0f},
    {"mix", 88.0f},       {"mode", 1.0f},         {"oversample", 0.0f}, {"sync", 1.0f},
    {"bypass", 1.0f},     {"theme", 1.0f},        {"ui_size", 125.0f}};

// Bypass, theme and ui_size differ from setting one as well, so a test can tell whether a slot
// switch left those three alone.
const PlainValues settingTwo{
    {"input_gain", -12.0f}, {"output_gain", 2.5f}, {"memory", 3000.0f},  {"confession", 91.0f},
    {"burden", 8.0f},       {"tharn", 19.5f},      {"shame", 10500.0f},  {"spiral", 3.0f},
    {"erase", 71.0f},       {"punishment", 2.0f},  {"decay", 15.0f},     {"collapse", 12.0f},
    {"mix", 61.0f},         {"mode", 5.0f},        {"oversample", 1.0f}, {"sync", 0.0f},
    {"bypass", 0.0f},       {"theme", 0.0f},       {"ui_size", 75.0f}};

// Checks only the ids in the expected map, each within 0.001. An id the processor does not have
// makes at() throw, which fails the test instead of passing unnoticed.
void expectValues (TharnMachineAudioProcessor& processor, const PlainValues& expected)
{
    const auto actual = allPlainValues (processor);
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (actual.at (id), value, 1.0e-3f) << id;
}

// Not a pure read: with B active, for instance, slot B takes over the present parameter values
// during the save.
juce::MemoryBlock savedState (TharnMachineAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Strips the binary header and parses the text behind it. The result is null if that fails, so
// callers assert on it before use.
std::unique_ptr<juce::XmlElement> savedXml (TharnMachineAudioProcessor& processor)
{
    const auto block = savedState (processor);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

// Parses the text and writes it out again, so it suits well-formed XML only. Text that does not
// parse gives an empty block; wrapText and wrapBytes exist for documents that have to stay broken.
juce::MemoryBlock wrap (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    juce::MemoryBlock block;
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

// The processor gets a pointer into the block for the length of the call; the block remains the
// caller's.
void restore (TharnMachineAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

/** Everything the saved state is made of, for before/after comparisons. */
struct StateParts
{
    // Copied out as strings and floats on purpose. A juce::ValueTree is a handle to shared data,
    // so keeping the slots themselves would let a snapshot change along with the processor.
    PlainValues values;
    SlotEntries slotA, slotB;
    ABSlot active;
    juce::var visuals;

    // Reads the processor as it stands and does not save it first. If the visuals property is
    // missing, the snapshot holds a void var, which differs from a stored false.
    explicit StateParts (TharnMachineAudioProcessor& processor)
        : values (allPlainValues (processor))
        , slotA (entriesOf (processor.abSlotA))
        , slotB (entriesOf (processor.abSlotB))
        , active (processor.activeABSlot)
        , visuals (processor.parameters.state[visualsEnabled])
    {
    }

    // Compares floats exactly, unlike expectValues, because both sides should come from the same
    // stored numbers. The checks do not stop at the first mismatch, so a failure shows each part
    // that differs.
    void expectEqual (const StateParts& other) const
    {
        EXPECT_EQ (values, other.values);
        EXPECT_EQ (slotA, other.slotA);
        EXPECT_EQ (slotB, other.slotB);
        EXPECT_EQ (active, other.active);
        EXPECT_EQ (visuals, other.visuals);
    }
};

/** A processor with setting one in slot A, setting two in force in slot B, B active, visual effects off. */
std::unique_ptr<TharnMachineAudioProcessor> makeComparingProcessor()
{
    // The order of the next steps matters: the switch is what puts setting one away in slot A, so
    // setting two must come after it or it would land in A. The visuals property is set explicitly
    // so that a saved state has one to carry.
    auto processor = std::make_unique<TharnMachineAudioProcessor>();
    setAll (*processor, settingOne);
    processor->switchABSlot();
    setAll (*processor, settingTwo);
    processor->parameters.state.setProperty (visualsEnabled, false, nullptr);
    return processor;
}

/** Names a table's test cases after their labels. */
template <typename Case>
std::string labelOf (const ::testing::TestParamInfo<Case>& testCase)
{
    // GoogleTest accepts only letters, digits and underscores here, and the labels within one
    // table must be unique.
    return testCase.param.label;
}
} // namespace

// Fixes the layout of a new slot: its type comes from the name passed in, and its children follow
// abParameterIds.
TEST (ABSlots, SlotHoldsTheSixteenSoundParametersInOrder)
{
    TharnMachineAudioProcessor processor;
    setAll (processor, settingOne);

    const auto slot = tharn::makeABSlot (processor.parameters, "ABSlotA");

    EXPECT_TRUE (slot.hasType ("ABSlotA"));
    // An assertion and not an expectation, because the loop below pairs children with ids by index
    // and would report nonsense if the counts differed.
    ASSERT_EQ (slot.getNumChildren(), abParameterIds.size());
    for (int i = 0; i < slot.getNumChildren(); ++i)
    {
        const auto entry = slot.getChild (i);
        EXPECT_TRUE (entry.hasType ("Parameter"));
        EXPECT_EQ (entry["id"].toString(), abParameterIds[i]);
        EXPECT_NEAR (plainValueOf (entry), settingOne.at (abParameterIds[i]), 1.0e-3f);
    }
}

// A parameter tree is filtered by id and put into slot order. Of the four entries here, "bypass"
// is a real parameter but not a slot one and "bogus" is unknown, so both drop out. "mix" comes
// first in the source but after "memory" in the result, as their list positions are 12 and 2.
TEST (ABSlots, CopyFromAParameterTreeTakesOnlyKnownSlotEntriesInListOrder)
{
    const juce::ValueTree parameterTree{"PARAMETERS",
                                        {},
                                        {juce::ValueTree{"PARAM", {{"id", "mix"}, {"value", 12.0}}},
                                         juce::ValueTree{"PARAM", {{"id", "bypass"}, {"value", 1.0}}},
                                         juce::ValueTree{"PARAM", {{"id", "bogus"}, {"value", 3.0}}},
                                         juce::ValueTree{"PARAM", {{"id", "memory"}, {"value", 700.0}}}}};
    const SlotEntries expected{{"memory", 700.0}, {"mix", 12.0}};

    const auto direct = tharn::copyABSlotAs (parameterTree, "ABRestore");
    EXPECT_TRUE (direct.hasType ("ABRestore"));
    EXPECT_EQ (entriesOf (direct), expected);
    EXPECT_TRUE (direct.getChild (0).hasType ("PARAM")) << "entries keep their own type";

    // The same parameters one level down, inside a state document, must give the same result. The
    // copy keeps parameterTree itself free of a parent.
    const juce::ValueTree holder{"TharnMachineState", {}, {parameterTree.createCopy()}};
    EXPECT_EQ (entriesOf (tharn::copyABSlotAs (holder, "ABSlotB")), expected);
}

// From a slot the entry type decides and not the id, the reverse of the test above. "bogus" is
// kept because it is a Parameter entry, "tharn" is dropped because its type is Other, and "mix"
// stays ahead of "memory" as in the source.
TEST (ABSlots, CopyFromASlotTakesEveryParameterEntryInItsOrder)
{
    const juce::ValueTree slot{"ABSlotA",
                               {},
                               {juce::ValueTree{"Parameter", {{"id", "mix"}, {"value", 12.0}}},
                                juce::ValueTree{"Other", {{"id", "tharn"}, {"value", 50.0}}},
                                juce::ValueTree{"Parameter", {{"id", "bogus"}, {"value", 3.0}}},
                                juce::ValueTree{"Parameter", {{"id", "memory"}, {"value", 700.0}}}}};

    const auto copy = tharn::copyABSlotAs (slot, "ABSlotB");

    EXPECT_TRUE (copy.hasType ("ABSlotB"));
    EXPECT_EQ (entriesOf (copy), (SlotEntries{{"mix", 12.0}, {"bogus", 3.0}, {"memory", 700.0}}));
    // Comparing two ValueTrees asks whether they share the same underlying data, not whether their
    // contents match, so this holds only for a real copy.
    EXPECT_NE (copy.getChild (0), slot.getChild (0)) << "a deep copy, not the source's entry";
}

TEST (ABSlots, ConstructionFillsBothSlotsWithTheFirstPresetAndMakesAActive)
{
    TharnMachineAudioProcessor processor;
    // Built from the live parameters, so matching it shows that both slots agree with what is in
    // force and not merely with each other.
    const auto current = entriesOf (tharn::makeABSlot (processor.parameters, "ABSlotA"));

    EXPECT_EQ (processor.activeABSlot, ABSlot::A);
    EXPECT_TRUE (processor.abSlotA.hasType ("ABSlotA"));
    EXPECT_TRUE (processor.abSlotB.hasType ("ABSlotB"));
    EXPECT_EQ (entriesOf (processor.abSlotA), current);
    EXPECT_EQ (entriesOf (processor.abSlotB), current);
    // Ties the starting values to a known number of the first preset; without it the checks above
    // would pass for any common starting sound.
    EXPECT_NEAR (getParameterPlainValue (processor.parameters, ParamID::memory), 260.0f, 1.0e-3f);
}

TEST (ABSlots, SwitchingThereAndBackRestoresTheSoundButNotBypassThemeOrSize)
{
    TharnMachineAudioProcessor processor;
    // Taken before the edit, because this is what slot B was filled with at construction and what
    // the first switch has to bring up.
    const auto firstPreset = allPlainValues (processor);
    setAll (processor, settingOne);

    processor.switchABSlot();
    EXPECT_EQ (processor.activeABSlot, ABSlot::B);
    for (const auto& id : abParameterIds)
        EXPECT_NEAR (getParameterPlainValue (processor.parameters, id), firstPreset.at (id), 1.0e-3f) << id;

    // Now B is active, so these values belong to B, while bypass, theme and ui_size apply
    // whichever slot is active.
    setAll (processor, settingTwo);
    processor.switchABSlot();

    EXPECT_EQ (processor.activeABSlot, ABSlot::A);
    for (const auto& id : abParameterIds)
        EXPECT_NEAR (getParameterPlainValue (processor.parameters, id), settingOne.at (id), 1.0e-3f) << id;
    // Set while B was active and still in force after returning to A: a switch neither stores nor
    // restores these three.
    for (const auto& id : {ParamID::bypass, ParamID::theme, ParamID::uiSize})
        EXPECT_NEAR (getParameterPlainValue (processor.parameters, id), settingTwo.at (id), 1.0e-3f) << id;

    // A third switch shows that leaving B stored setting two there; the first switch could only
    // show B's starting values.
    processor.switchABSlot();
    for (const auto& id : abParameterIds)
        EXPECT_NEAR (getParameterPlainValue (processor.parameters, id), settingTwo.at (id), 1.0e-3f) << id;
}

// With nothing to load, the switch still moves the flag, keeps the present parameters and does not
// create a slot in place of the invalid one.
TEST (ABSlots, SwitchingToAnInvalidSlotOnlyChangesTheFlag)
{
    TharnMachineAudioProcessor processor;
    setAll (processor, settingOne);
    processor.abSlotB = juce::ValueTree();

    processor.switchABSlot();

    EXPECT_EQ (processor.activeABSlot, ABSlot::B);
    expectValues (processor, settingOne);
    EXPECT_FALSE (processor.abSlotB.isValid());
}

// Slot A still holds the first preset from construction when the edit is made, so a copy of the
// stored A would be out of date. The present values have to be used.
TEST (ABSlots, CopyingAToBWhileAIsActiveTakesThePresentValues)
{
    TharnMachineAudioProcessor processor;
    setAll (processor, settingOne);

    processor.copyABSlotAToB();

    EXPECT_EQ (processor.activeABSlot, ABSlot::A);
    expectValues (processor, settingOne);
    EXPECT_TRUE (processor.abSlotB.hasType ("ABSlotB"));
    EXPECT_EQ (entriesOf (processor.abSlotB),
               entriesOf (tharn::makeABSlot (processor.parameters, "ABSlotA")));
    // The copy brings the stored slot A up to date too, so both slots end up with setting one.
    EXPECT_EQ (entriesOf (processor.abSlotA), entriesOf (processor.abSlotB));
}

// With B active the live parameters belong to B, so the source has to be the stored slot A.
TEST (ABSlots, CopyingAToBWhileBIsActiveTakesTheStoredA)
{
    auto processor = makeComparingProcessor();
    const auto storedA = entriesOf (processor->abSlotA);

    processor->copyABSlotAToB();

    EXPECT_EQ (processor->activeABSlot, ABSlot::B);
    // Only the stored slot B changes. The copy is not loaded, so setting two stays in force even
    // though B now holds setting one.
    expectValues (*processor, settingTwo);
    EXPECT_EQ (entriesOf (processor->abSlotB), storedA);
    EXPECT_NE (processor->abSlotB, processor->abSlotA) << "B is a copy, not the same tree";
}

// Covers the whole saved state at once: parameters, both slots, the active flag, the visuals
// property and the preset name.
TEST (PluginState, RoundTripIntoAFreshProcessorBringsEverythingBack)
{
    auto source = makeComparingProcessor();
    const auto block = savedState (*source);
    const StateParts saved (*source); // B now holds the values saved with it

    TharnMachineAudioProcessor fresh;
    restore (fresh, block);

    StateParts (fresh).expectEqual (saved);
    expectValues (fresh, settingTwo);
    EXPECT_EQ (fresh.activeABSlot, ABSlot::B);
    EXPECT_TRUE (fresh.parameters.state.hasProperty (visualsEnabled));
    EXPECT_EQ (fresh.presetManager.displayName(), "Ghost Behind Each Note *")
        << "the values are the first preset's, edited";

    // Switching after the restore proves that slot A's contents can be applied and were not merely
    // stored.
    fresh.switchABSlot();
    expectValues (fresh,
                  []
                  {
                      // A brings back the sixteen sound values of setting one, while bypass, theme
                      // and ui_size stay as setting two left them.
                      auto soundOfA = settingOne;
                      for (const auto& id : {"bypass", "theme", "ui_size"})
                          soundOfA[id] = settingTwo.at (id);
                      return soundOfA;
                  }());
}

// Pins the binary layout and the element order, so a change that would alter the format of saved
// sessions fails here even if a round trip still works.
TEST (PluginState, SavedDocumentIsWrappedAndOrderedAsHostsExpect)
{
    auto processor = makeComparingProcessor();
    const auto block = savedState (*processor);
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto size = block.getSize();

    // Eight bytes of header and one terminating zero make nine, so a block must be longer than
    // that to contain any text. The reads below depend on it.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    // Bytes 4 to 7 hold the length of the text alone. For a text of N bytes the block is 4 + 4 + N
    // + 1 bytes long, hence N + 9.
    const auto storedLength = static_cast<size_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    EXPECT_EQ (storedLength + 9, size) << "magic, length, text and a terminating zero";
    EXPECT_EQ (bytes[size - 1], '\0');
    const juce::String text (juce::CharPointer_UTF8 (bytes + 8), storedLength);
    EXPECT_FALSE (text.containsAnyOf ("\r\n")) << "the text is on a single line";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TharnMachineState");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.0.6");
    EXPECT_EQ (xml->getStringAttribute ("activeABSlot"), "B");
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "ABSlotA");
    EXPECT_EQ (xml->getChildElement (2)->getTagName(), "ABSlotB");
    // The parameter element carries all nineteen values, including the three that the slots leave
    // out.
    EXPECT_EQ (xml->getChildElement (0)->getNumChildElements(), 19);
}

// Guards the refresh of the active slot during a save. Without it slot B would be written with the
// values from before the last edit and would disagree with the parameters beside it.
TEST (PluginState, WithBActiveTheSavedSlotBEqualsTheSavedParameters)
{
    auto processor = makeComparingProcessor();
    // Moves mix from 61 to 13 in the live parameters, with no switch afterwards to store it in the
    // slot.
    setParameterPlainValue (processor->parameters, ParamID::mix, 13.0f); // after the last switch

    const auto xml = savedXml (*processor);
    ASSERT_NE (xml, nullptr);
    const auto state = juce::ValueTree::fromXml (*xml);

    const auto savedB = entriesOf (state.getChildWithName ("ABSlotB"));
    ASSERT_EQ (savedB.size(), 16u);
    const auto savedParameters = state.getChildWithName ("PARAMETERS");
    for (const auto& [id, value] : savedB)
        EXPECT_EQ (value, plainValueOf (savedParameters.getChildWithProperty ("id", id))) << id;
    // Index 12 is the place of "mix" in the slot order. Checking the number itself makes sure that
    // both sides agree on the edit and not on an old value.
    EXPECT_EQ (savedB[12], (std::pair<juce::String, float> ("mix", 13.0f)))
        << "the edit made after switching";
}

//==============================================================================
// The preset the values belong to

/** A processor whose user presets live in a scratch folder that is removed afterwards. */
class PresetNaming : public ::testing::Test
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // Processors made within one test share the same folder, so a fresh one can find the preset
    // files that the source has saved.
    std::unique_ptr<TharnMachineAudioProcessor> makeProcessor() const
    {
        auto processor = std::make_unique<TharnMachineAudioProcessor>();
        processor->presetManager.setUserPresetDirectory (folder);
        return processor;
    }

    // GoogleTest builds a new fixture object for each test, so each gets its own folder and no
    // preset files carry over from one to the next.
    juce::File folder = tharn::test::uniqueScratchFolder ("tharn-state-presets");
};

// Follows the name through four switches: a factory preset in A, an edited one in B, a save under
// a new name in A, then B and A again. The star marks values that differ from the preset they are
// named after.
TEST_F (PresetNaming, EachABSlotKeepsTheNameOfItsValues)
{
    auto processor = makeProcessor();
    auto& presets = processor->presetManager;
    processor->setCurrentProgram (4);

    processor->switchABSlot();
    EXPECT_EQ (presets.displayName(), "Ghost Behind Each Note") << "B holds the first preset from the start";
    processor->setCurrentProgram (5);
    setParameterPlainValue (processor->parameters, ParamID::mix, 3.0f);
    EXPECT_EQ (presets.displayName(), "The Weight of One Note *");

    processor->switchABSlot();
    EXPECT_EQ (presets.displayName(), "Tape Grief");
    // The factory index has to travel with the slot as well as the name, or stepping to the next
    // preset would go on from B's program 5.
    EXPECT_EQ (presets.currentFactoryIndex, 4) << "the arrows step on from Tape Grief";
    tharn::test::saveAsProposed (presets);
    EXPECT_EQ (presets.displayName(), "Tape Grief User");

    processor->switchABSlot();
    EXPECT_EQ (presets.displayName(), "The Weight of One Note *");
    EXPECT_EQ (presets.currentFactoryIndex, 5);

    // The user preset was saved while A was active, so A has to come back under the saved name and
    // not under the factory name it had earlier.
    processor->switchABSlot();
    EXPECT_EQ (presets.displayName(), "Tape Grief User");
    EXPECT_TRUE (presets.isUserPresetCurrent());
}

// B starts out named after the first preset, so finding program 7's name there after the switch
// shows that the copy took the name along with the values.
TEST_F (PresetNaming, CopyingAToBCopiesTheName)
{
    auto processor = makeProcessor();
    processor->setCurrentProgram (7);

    processor->copyABSlotAToB();
    processor->switchABSlot();

    EXPECT_EQ (processor->presetManager.displayName(), "Memory Furnace");
}

// One way of arriving at a preset name. The name must hold on the prepared processor and again on
// the one restored from its state.
struct RestoredNameCase
{
    const char* label;
    std::function<void (TharnMachineAudioProcessor&)> prepare;
    const char* expectedName;
    bool expectUserPreset;
};

// Joins the scratch folder fixture with parameters; TEST_P needs both, and TestWithParam would
// bring a second Test base.
class RestoredPresetName : public PresetNaming, public ::testing::WithParamInterface<RestoredNameCase>
{
};

TEST_P (RestoredPresetName, ComesBackWithTheValues)
{
    auto source = makeProcessor();
    GetParam().prepare (*source);
    // Checks the preparation first, so that a failure further down can be put down to saving or
    // restoring.
    ASSERT_EQ (source->presetManager.displayName(), GetParam().expectedName);
    const auto block = savedState (*source);

    auto fresh = makeProcessor();
    restore (*fresh, block);

    EXPECT_EQ (fresh->presetManager.displayName(), GetParam().expectedName);
    EXPECT_EQ (fresh->presetManager.isUserPresetCurrent(), GetParam().expectUserPreset);
    // Compares the two blocks byte for byte, which also catches losses that the name does not
    // show.
    EXPECT_EQ (savedState (*fresh), block) << "the restored state saves as it was loaded";
}

INSTANTIATE_TEST_SUITE_P (
    Cases, RestoredPresetName,
    ::testing::Values (RestoredNameCase{"Factory",
                                        [] (TharnMachineAudioProcessor& p) { p.setCurrentProgram (4); },
                                        "Tape Grief", false},
                       RestoredNameCase{"FactoryEdited",
                                        [] (TharnMachineAudioProcessor& p)
                                        {
                                            // Changing one parameter after loading the preset is
                                            // enough to earn the star.
                                            p.setCurrentProgram (6);
                                            setParameterPlainValue (p.parameters, ParamID::decay, 1.0f);
                                        },
                                        "Absolution Glow *", false},
                       RestoredNameCase{"User",
                                        [] (TharnMachineAudioProcessor& p)
                                        {
                                            p.setCurrentProgram (2);
                                            p.presetManager.saveUserPreset ("Soft Hands", false);
                                        },
                                        "Soft Hands", true},
                       RestoredNameCase{"UserWithBActive",
                                        [] (TharnMachineAudioProcessor& p)
                                        {
                                            // Here the name belongs to slot B, so the restore has
                                            // to take it from the active slot and not from A.
                                            p.switchABSlot();
                                            p.setCurrentProgram (3);
                                            p.presetManager.saveUserPreset ("Prayer Two", false);
                                            setParameterPlainValue (p.parameters, ParamID::mix, 70.0f);
                                        },
                                        "Prayer Two *", true},
                       RestoredNameCase{"DeletedUserPreset",
                                        [] (TharnMachineAudioProcessor& p)
                                        {
                                            // Deleting the preset leaves its values in force. The
                                            // name stays, but as an unsaved one, and it no longer
                                            // counts as a user preset.
                                            p.presetManager.saveUserPreset ("Short Lived", false);
                                            p.presetManager.deleteCurrentUserPreset();
                                        },
                                        "Short Lived *", false}),
    labelOf<RestoredNameCase>);

// The state still refers to a preset file that is deleted between saving and restoring. The name
// survives with a star, since there is no longer a file that the values could match.
TEST_F (PresetNaming, UserPresetWhoseFileIsGoneComesBackAsUnsaved)
{
    auto source = makeProcessor();
    source->presetManager.saveUserPreset ("Borrowed", false);
    const auto block = savedState (*source);
    ASSERT_TRUE (source->presetManager.currentUserPresetFile.deleteFile());

    auto fresh = makeProcessor();
    restore (*fresh, block);

    EXPECT_EQ (fresh->presetManager.displayName(), "Borrowed *");
    EXPECT_FALSE (fresh->presetManager.isUserPresetCurrent());
}

// Describes a state without preset names: either a full document or just its parameter element,
// with values that do or do not match a factory preset.
struct OlderStateCase
{
    const char* label;
    bool bareParameterTree;
    bool edited;
    const char* expectedName;
};

class OlderState : public PresetNaming, public ::testing::WithParamInterface<OlderStateCase>
{
};

// Without a stored name the restore has to find one by comparing values. Program 5 unchanged gives
// "The Weight of One Note"; with mix set to 71 no factory preset fits and the name becomes
// "Untitled Memory *".
TEST_P (OlderState, LoadsAndIsNamedAfterTheFactoryPresetItMatches)
{
    auto source = makeProcessor();
    source->setCurrentProgram (5);
    if (GetParam().edited)
        setParameterPlainValue (source->parameters, ParamID::mix, 71.0f);
    const auto values = allPlainValues (*source);

    // A state as written before slots named their preset.
    auto xml = savedXml (*source);
    ASSERT_NE (xml, nullptr);
    // Visits the parameter element too, which does no harm: removing an attribute that is not
    // there has no effect.
    for (auto* slot : xml->getChildIterator())
        for (const auto* name : {"presetName", "presetKind", "presetFile", "presetEdited"})
            slot->removeAttribute (name);
    // The child is copied before the assignment destroys the document that owns it.
    if (GetParam().bareParameterTree)
        xml = std::make_unique<juce::XmlElement> (*xml->getChildByName ("PARAMETERS"));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    auto fresh = makeProcessor();
    // Starts from a different preset than the source, so a name or values simply left over from
    // before the restore would fail the checks.
    fresh->setCurrentProgram (2);
    restore (*fresh, block);

    EXPECT_EQ (allPlainValues (*fresh), values);
    EXPECT_EQ (fresh->presetManager.displayName(), GetParam().expectedName);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, OlderState,
    ::testing::Values (OlderStateCase{"Matching", false, false, "The Weight of One Note"},
                       OlderStateCase{"MatchingNothing", false, true, "Untitled Memory *"},
                       OlderStateCase{"BareParameterTree", true, false, "The Weight of One Note"},
                       OlderStateCase{"BareParameterTreeMatchingNothing", true, true, "Untitled Memory *"}),
    labelOf<OlderStateCase>);

// A block whose root is the parameter tree itself changes the live values and nothing else: both
// slots and the active flag stay, and B remains active.
TEST (PluginState, BareParameterTreeRestoresParametersAndLeavesTheSlots)
{
    TharnMachineAudioProcessor source;
    setAll (source, settingOne);
    const auto parametersOnly = source.parameters.copyState().createXml();
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*parametersOnly, block);

    auto processor = makeComparingProcessor();
    const StateParts before (*processor);

    restore (*processor, block);

    expectValues (*processor, settingOne);
    EXPECT_EQ (entriesOf (processor->abSlotA), before.slotA);
    EXPECT_EQ (entriesOf (processor->abSlotB), before.slotB);
    EXPECT_EQ (processor->activeABSlot, ABSlot::B);
}

// The flag is matched by exact case, and anything else than "B" here falls back to A. The target
// begins with B active, so A can only be the result of the restore.
TEST (PluginState, LowerCaseActiveSlotRestoresA)
{
    auto source = makeComparingProcessor();
    auto xml = savedXml (*source);
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("activeABSlot", "b");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    auto processor = makeComparingProcessor();
    restore (*processor, block);

    EXPECT_EQ (processor->activeABSlot, ABSlot::A);
    // The live values come from the parameter element and not from the slot named by the flag;
    // slot A holds setting one here.
    expectValues (*processor, settingTwo);
}

// The root element is valid but empty. Parameters and slots keep what they had, while the flag is
// the exception: it goes from B to A.
TEST (PluginState, MissingPartsLeaveTheirCounterpartsAlone)
{
    auto processor = makeComparingProcessor();
    const StateParts before (*processor);

    restore (*processor, wrap ("<TharnMachineState version=\"1.0.6\"/>"));

    EXPECT_EQ (entriesOf (processor->abSlotA), before.slotA);
    EXPECT_EQ (entriesOf (processor->abSlotB), before.slotB);
    EXPECT_EQ (allPlainValues (*processor), before.values);
    EXPECT_EQ (processor->activeABSlot, ABSlot::A) << "a missing flag means A";
}

// The document has no parameter element, so setting two stays in force until the switch applies
// slot B. There mix goes from 61 to 5, the unknown id is passed over and the other values stay
// put.
TEST (PluginState, SlotWithUnknownAndMissingIdsAppliesOnlyWhatIsKnown)
{
    auto processor = makeComparingProcessor();
    restore (*processor, wrap ("<TharnMachineState activeABSlot=\"A\">"
                               "<ABSlotB>"
                               "<Parameter id=\"mix\" value=\"5\"/>"
                               "<Parameter id=\"not_a_parameter\" value=\"1\"/>"
                               "</ABSlotB>"
                               "</TharnMachineState>"));
    ASSERT_EQ (processor->activeABSlot, ABSlot::A);

    processor->switchABSlot();

    auto expected = settingTwo;
    expected["mix"] = 5.0f;
    expectValues (*processor, expected);
}

namespace
{
// Each case receives a valid block and returns a damaged one, so that as a rule just one thing is
// wrong with it.
struct BadState
{
    const char* label;
    std::function<juce::MemoryBlock (const juce::MemoryBlock& valid)> make;
};

class BadStateTable : public ::testing::TestWithParam<BadState>
{
};

// Takes the block by value, so the caller's valid one stays intact. Only the four length bytes at
// offset 4 are overwritten, in little-endian order on any machine; the text is left alone.
juce::MemoryBlock withLength (juce::MemoryBlock block, juce::uint32 length)
{
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    block.copyFrom (&littleEndian, 4, 4);
    return block;
}

// A count beyond the end is cut to the size of the block.
juce::MemoryBlock firstBytes (const juce::MemoryBlock& block, size_t count)
{
    return {block.getData(), std::min (count, block.getSize())};
}

/** A blob with the valid header's magic around the given bytes, taken as they are (not re-serialised). */
juce::MemoryBlock wrapBytes (const juce::MemoryBlock& valid, const char* bytes, size_t count)
{
    // Keeps the eight header bytes and replaces the length, so the header agrees with the new
    // text. No terminating zero is added: the text ends exactly where the block does.
    auto block = withLength (firstBytes (valid, 8), static_cast<juce::uint32> (count));
    block.append (bytes, count);
    return block;
}

// The byte count excludes the string's terminating zero, so the stored length covers the text
// alone.
juce::MemoryBlock wrapText (const juce::MemoryBlock& valid, const juce::String& text)
{
    return wrapBytes (valid, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

// A restore has to be all or nothing. The valid block holds setting one with A active and the
// target has setting two with B active, so even a partly applied state would show up in the
// comparison.
TEST_P (BadStateTable, ChangesNothing)
{
    TharnMachineAudioProcessor source;
    setAll (source, settingOne);
    const auto valid = savedState (source);

    auto processor = makeComparingProcessor();
    const StateParts before (*processor);

    restore (*processor, GetParam().make (valid));

    StateParts (*processor).expectEqual (before);
}

// The length cases run from 0 through half the block to 0x7fffffff, the largest signed 32-bit
// value, and 0xffffffff, which is -1 when read as signed. The other cases damage the header, the
// XML or the root element.
INSTANTIATE_TEST_SUITE_P (
    Cases, BadStateTable,
    ::testing::Values (
        BadState{"Empty", [] (const juce::MemoryBlock&) { return juce::MemoryBlock(); }},
        BadState{"FourBytes", [] (const juce::MemoryBlock& valid) { return firstBytes (valid, 4); }},
        BadState{"EightBytes", [] (const juce::MemoryBlock& valid) { return firstBytes (valid, 8); }},
        BadState{"WrongMagic",
                 [] (const juce::MemoryBlock& valid)
                 {
                     // Changes the last character of the magic and nothing else, so the rest of
                     // the block would still load.
                     auto block = valid;
                     block[3] = '?';
                     return block;
                 }},
        BadState{"ZeroLength", [] (const juce::MemoryBlock& valid) { return withLength (valid, 0); }},
        BadState{"NegativeLength",
                 [] (const juce::MemoryBlock& valid) { return withLength (valid, 0xffffffffu); }},
        BadState{"OversizedLengthOverCutText", [] (const juce::MemoryBlock& valid)
                 { return withLength (firstBytes (valid, valid.getSize() / 2), 0x7fffffffu); }},
        BadState{"LengthShorterThanTheText", [] (const juce::MemoryBlock& valid)
                 { return withLength (valid, static_cast<juce::uint32> (valid.getSize() / 2)); }},
        BadState{"TruncatedXml",
                 [] (const juce::MemoryBlock& valid)
                 {
                     // Drops the terminating zero and the last 39 bytes of text, and with them the
                     // end of the root element.
                     auto cut = firstBytes (valid, valid.getSize() - 40);
                     // Sets the length to what is left after the eight header bytes, so the header
                     // is consistent and only the XML is incomplete.
                     return withLength (cut, static_cast<juce::uint32> (cut.getSize() - 8));
                 }},
        BadState{"NotXml", [] (const juce::MemoryBlock& valid)
                 { return wrapText (valid, "all the noise of the world"); }},
        BadState{"ForeignRoot",
                 [] (const juce::MemoryBlock&)
                 {
                     // Well-formed and with familiar child names, so only the root's name can
                     // cause the refusal.
                     return wrap ("<PluginState><PARAMETERS><PARAM id=\"mix\" value=\"1\"/></PARAMETERS>"
                                  "<ABSlotA/><ABSlotB/></PluginState>");
                 }},
        BadState{"RootInOtherCase", [] (const juce::MemoryBlock&)
                 { return wrap ("<tharnmachinestate activeABSlot=\"A\"><ABSlotA/></tharnmachinestate>"); }},
        BadState{"TextEndsInsideAMultiByteCharacter",
                 [] (const juce::MemoryBlock& valid)
                 {
                     // A lead byte promising three more bytes, then the end of the text.
                     const char text[] = {'<', 'P', 'A', 'R', 'A', 'M', 'E', 'T', 'E', 'R', 'S', '>', '\xf0'};
                     // Passes 13 bytes, the twelve characters of the tag and the lead byte. The
                     // array has no terminating zero, so its size is exactly the length of the
                     // text.
                     return wrapBytes (valid, text, sizeof (text));
                 }},
        BadState{"InnerProcessingInstruction",
                 [] (const juce::MemoryBlock& valid) {
                     // The instruction sits in the middle of an attribute name. Were it simply cut
                     // out, the pieces would join into a valid "value" and mix would be set to 1.
                     return wrapText (
                         valid, "<PARAMETERS><PARAM id=\"mix\" va<?xml =\"1.0\"?>lue=\"1\"/></PARAMETERS>");
                 }},
        // XML forbids a repeated attribute; restoring one would leave a state that does not restore to
        // itself.
        BadState{"ParameterValueGivenTwice",
                 [] (const juce::MemoryBlock& valid) {
                     return wrapText (valid,
                                      "<PARAMETERS><PARAM id=\"mix\" value=\"4\" value=\"\"/></PARAMETERS>");
                 }},
        BadState{"SlotFlagGivenTwice",
                 [] (const juce::MemoryBlock& valid)
                 {
                     // The two flags contradict each other and slot B has a new mix value, so
                     // accepting either flag would leave a visible change.
                     return wrapText (valid, "<TharnMachineState activeABSlot=\"B\" activeABSlot=\"A\">"
                                             "<ABSlotB><Parameter id=\"mix\" value=\"5\"/></ABSlotB>"
                                             "</TharnMachineState>");
                 }},
        BadState{"SlotEntryGivesItsIdTwice",
                 [] (const juce::MemoryBlock& valid)
                 {
                     // Two different ids on one entry leave open which parameter the 5 belongs to,
                     // so slot A must keep its old contents.
                     return wrapText (valid, "<TharnMachineState><ABSlotA>"
                                             "<Parameter id=\"mix\" id=\"decay\" value=\"5\"/>"
                                             "</ABSlotA></TharnMachineState>");
                 }}),
    labelOf<BadState>);
