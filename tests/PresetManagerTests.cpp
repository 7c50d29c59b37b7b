/*
 * Exercises the preset manager against real files on disk: saving, loading, listing, deleting,
 * edit marks and the naming of A/B slots. GoogleTest builds a new PresetManagerTest for each test
 * that uses the fixture, so each of these gets its own processor and scratch folder, and the
 * folder goes away in TearDown. A typical test puts the manager and the parameters into a known
 * state, takes a ManagerFields snapshot and an allPlainValues map, makes one call, and compares
 * both with what is there afterwards. The table-driven suites derive from the same fixture and add
 * a case struct, so a new situation usually needs just another row.
 */
#include "TestHelpers.h"

#include "presets/PresetManager.h"

#include <map>
#include <vector>

namespace
{
using tharn::getParameterPlainValue;
using tharn::setParameterPlainValue;
namespace ParamID = tharn::ParamID;

// The tag is left open on purpose: the expected document appends the remaining attributes,
// starting with a space, and closes it there. The version is spelled out here, so the exact-text
// comparison fails if the saved version attribute differs.
const juce::String presetRootAttributes = "<TharnMachinePreset plugin=\"The Tharn Device\" version=\"1.0.6\"";

/** Every parameter's plain value, by ID. */
std::map<juce::String, float> allPlainValues (juce::AudioProcessorValueTreeState& parameters)
{
    std::map<juce::String, float> values;
    // Parameters that are not RangedAudioParameter are passed over. Keying by ID makes two maps
    // comparable whatever the parameter order, and comparing maps with == compares the floats
    // exactly, so even a tiny unintended change of a value shows up.
    for (auto* parameter : parameters.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[withId->paramID] = getParameterPlainValue (parameters, withId->paramID);
    return values;
}

/** The preset manager's four public fields, for before/after comparisons. */
struct ManagerFields
{
    // These are copies, not references, so a snapshot keeps the old state while the manager goes
    // on changing.
    int factoryIndex;
    juce::String name;
    juce::File file;
    bool factory;

    // Explicit, so a manager is never turned into a snapshot silently inside a comparison; tests
    // write ManagerFields (manager) at the moment they want the state read.
    explicit ManagerFields (const tharn::PresetManager& manager)
        : factoryIndex (manager.currentFactoryIndex)
        , name (manager.currentPresetName)
        , file (manager.currentUserPresetFile)
        , factory (manager.isFactoryPreset)
    {
    }

    bool operator== (const ManagerFields& other) const
    {
        // All four fields must agree. A field added to the manager's state has to be added here as
        // well, or the tests that expect nothing to change will not notice it.
        return factoryIndex == other.factoryIndex && name == other.name && file == other.file &&
               factory == other.factory;
    }
};

/** A processor whose preset manager works in a scratch folder that is removed afterwards. */
class PresetManagerTest : public ::testing::Test
{
protected:
    // Creates the scratch folder but not presetFolder inside it, since several tests depend on the
    // preset folder being absent at the start. Redirecting the manager here, before a test body
    // runs, keeps saves and deletes out of the user's real preset folder. If the assertion fails,
    // GoogleTest skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE (scratch.createDirectory().wasOk());
        manager.setUserPresetDirectory (presetFolder);
    }

    // Runs while the processor and its manager still exist, because the fixture's members are
    // destroyed only after TearDown.
    void TearDown() override { scratch.deleteRecursively(); }

    // Creates the preset folder when needed, so a test that wants it absent must not call this
    // first. The name may lead into a subfolder, as in "sub/c.tmpreset". The text is written as
    // given, which lets tests store documents that the manager itself would not write.
    juce::File writePresetFile (const juce::String& fileName, const juce::String& text) const
    {
        presetFolder.createDirectory();
        const auto file = presetFolder.getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    float plain (const juce::String& id) { return getParameterPlainValue (processor.parameters, id); }

    // Members are initialised in the order they are declared, and that order matters here:
    // presetFolder is derived from scratch, and manager refers to a member of processor. Moving
    // either one above its source would use an object before it is constructed.
    juce::File scratch = tharn::test::uniqueScratchFolder ("tharn-preset-test");
    // Two levels deep, so saving has to create missing parents.
    juce::File presetFolder = scratch.getChildFile ("Library").getChildFile ("Presets");
    TharnMachineAudioProcessor processor;
    tharn::PresetManager& manager = processor.presetManager;
};

/** Names a table's test cases after their labels. */
template <typename Case>
std::string labelOf (const ::testing::TestParamInfo<Case>& testCase)
{
    // GoogleTest puts this into the test's name, so labels have to be unique within a table and
    // consist of letters, digits and underscores. Tables whose case struct has no label are
    // numbered instead.
    return testCase.param.label;
}
} // namespace

TEST (PresetManagerLocation, DefaultsToTheUsersApplicationDataFolder)
{
    // Uses a bare processor rather than the fixture, because SetUp replaces the folder and the
    // default is what is being checked. Nothing is written, so the user's folder stays as it was.
    TharnMachineAudioProcessor processor;
    const auto expected = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                              .getChildFile ("Varnel Labs")
                              .getChildFile ("The Tharn Device")
                              .getChildFile ("Presets");
    EXPECT_EQ (processor.presetManager.getUserPresetDirectory(), expected);
}

TEST_F (PresetManagerTest, SavingTheFirstFactoryPresetWritesTheDocumentFormat)
{
    // A new processor starts on factory preset 0, "Ghost Behind Each Note". Saving from a factory
    // preset adds " User" to the name, which gives the file name looked for below.
    tharn::test::saveAsProposed (manager);

    const auto file = presetFolder.getChildFile ("Ghost Behind Each Note User.tmpreset");
    ASSERT_TRUE (file.existsAsFile());

    // XmlElement::writeTo defaults: header and a blank line, two-space indent, "\r\n" line ends, and an
    // attribute moved to a new line (indented past the tag) once the line's attributes exceed 60 characters.
    // Values are the parameters' float plain values written as doubles: the first preset's 2.2 s decay is
    // the float nearest 2.2.
    const juce::String expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n" +
                                  presetRootAttributes +
                                  " presetName=\"Ghost Behind Each Note User\"\r\n"
                                  "                    category=\"User\" author=\"User\" description=\"User "
                                  "preset saved from The Tharn "
                                  "Device.\">\r\n"
                                  "  <Parameters>\r\n"
                                  "    <Parameter id=\"input_gain\" value=\"0.0\"/>\r\n"
                                  "    <Parameter id=\"output_gain\" value=\"0.0\"/>\r\n"
                                  "    <Parameter id=\"memory\" value=\"260.0\"/>\r\n"
                                  "    <Parameter id=\"confession\" value=\"42.0\"/>\r\n"
                                  "    <Parameter id=\"burden\" value=\"34.0\"/>\r\n"
                                  "    <Parameter id=\"tharn\" value=\"76.0\"/>\r\n"
                                  "    <Parameter id=\"shame\" value=\"6000.0\"/>\r\n"
                                  "    <Parameter id=\"spiral\" value=\"54.0\"/>\r\n"
                                  "    <Parameter id=\"erase\" value=\"56.0\"/>\r\n"
                                  "    <Parameter id=\"punishment\" value=\"28.0\"/>\r\n"
                                  "    <Parameter id=\"decay\" value=\"2.200000047683716\"/>\r\n"
                                  "    <Parameter id=\"collapse\" value=\"52.0\"/>\r\n"
                                  "    <Parameter id=\"mix\" value=\"42.0\"/>\r\n"
                                  "    <Parameter id=\"mode\" value=\"3.0\"/>\r\n"
                                  "    <Parameter id=\"oversample\" value=\"2.0\"/>\r\n"
                                  "    <Parameter id=\"sync\" value=\"0.0\"/>\r\n"
                                  "  </Parameters>\r\n"
                                  "</TharnMachinePreset>\r\n";

    // Read as raw bytes so that the header, the blank line and the "\r\n" line ends are all part
    // of the comparison.
    juce::MemoryBlock written;
    ASSERT_TRUE (file.loadFileAsData (written));
    EXPECT_EQ (written.toString(), expected);

    EXPECT_EQ (manager.currentPresetName, "Ghost Behind Each Note User");
    EXPECT_EQ (manager.currentUserPresetFile, file);
    EXPECT_FALSE (manager.isFactoryPreset);
    // The index stays at 0 even though a user preset is now current. It remembers the last factory
    // preset, so isFactoryPreset has to be consulted before it is taken as the current one.
    EXPECT_EQ (manager.currentFactoryIndex, 0);
}

TEST_F (PresetManagerTest, SavingAgainRewritesTheSameFile)
{
    // After this save the current preset is a user preset, so the second save proposes the same
    // name again. If " User" were added each time, the second file would be "Ghost Behind Each
    // Note User User.tmpreset" and the list below would hold two files.
    tharn::test::saveAsProposed (manager);
    const auto firstFile = manager.currentUserPresetFile;

    setParameterPlainValue (processor.parameters, ParamID::mix, 77.0f);
    tharn::test::saveAsProposed (manager);

    EXPECT_EQ (manager.currentUserPresetFile, firstFile);
    EXPECT_EQ (manager.currentPresetName, "Ghost Behind Each Note User");
    EXPECT_EQ (manager.getUserPresetFiles(), juce::Array<juce::File> (firstFile));

    // Mix is moved from 77 to 10 before loading, so finding 77 again proves that it came from the
    // rewritten file and not from the value still in force.
    setParameterPlainValue (processor.parameters, ParamID::mix, 10.0f);
    manager.loadUserPreset (firstFile);
    EXPECT_NEAR (plain (ParamID::mix), 77.0f, 1.0e-4f);
}

namespace
{
// A name and factory flag to save from, with the file name and the stored preset name that should
// result. The two results are separate because characters lost from the file name are kept in the
// preset name.
struct SaveNameCase
{
    const char* currentName;
    bool factory;
    const char* expectedFileName;
    const char* expectedPresetName;
};

class PresetSaveName : public PresetManagerTest, public ::testing::WithParamInterface<SaveNameCase>
{
};
} // namespace

TEST_P (PresetSaveName, FileNameComesFromThePresetName)
{
    const auto& c = GetParam();
    // The fields are set directly, so the table can use names that belong to no factory preset.
    // The parameter values play no part in the naming.
    manager.currentPresetName = c.currentName;
    manager.isFactoryPreset = c.factory;

    tharn::test::saveAsProposed (manager);

    const auto file = presetFolder.getChildFile (c.expectedFileName);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (manager.getUserPresetFiles(), juce::Array<juce::File> (file));
    EXPECT_EQ (manager.currentUserPresetFile, file);
    EXPECT_EQ (manager.currentPresetName, c.expectedPresetName);

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    // The full name has to survive in the document, since the file name alone could not give it
    // back: "AB mix.tmpreset" no longer shows where the slash and the colon were.
    EXPECT_EQ (xml->getStringAttribute ("presetName"), c.expectedPresetName);
}

// " User" is added only when the factory flag is set, and an empty name becomes "Untitled Memory"
// before that, giving "Untitled Memory User" for a factory preset. In the file name, "Take 2.5"
// loses what follows its last dot to the extension and becomes "Take 2.tmpreset". The characters /
// : " and ? are dropped, so A/B: "mix"? is stored as "AB mix.tmpreset".
INSTANTIATE_TEST_SUITE_P (
    Names, PresetSaveName,
    ::testing::Values (SaveNameCase{"Tape Grief", true, "Tape Grief User.tmpreset", "Tape Grief User"},
                       SaveNameCase{"Tape Grief User", false, "Tape Grief User.tmpreset", "Tape Grief User"},
                       SaveNameCase{"Take 2.5", false, "Take 2.tmpreset", "Take 2.5"},
                       SaveNameCase{"", false, "Untitled Memory.tmpreset", "Untitled Memory"},
                       SaveNameCase{"", true, "Untitled Memory User.tmpreset", "Untitled Memory User"},
                       SaveNameCase{"A/B: \"mix\"?", false, "AB mix.tmpreset", "A/B: \"mix\"?"}));

TEST_F (PresetManagerTest, NameWithNothingLegalInItWritesNothing)
{
    // Left as a bare "" or "..", the file name would resolve to the folder itself or to its parent.
    for (const auto* name : {"???", ".."})
    {
        manager.currentPresetName = name;
        manager.isFactoryPreset = false;
        const ManagerFields fieldsBefore (manager);

        tharn::test::saveAsProposed (manager);

        EXPECT_TRUE (ManagerFields (manager) == fieldsBefore) << name;
        // The search is recursive and includes folders, so a stray or temporary file anywhere
        // under scratch would show. The refused save may leave the two folders it created, Library
        // and Presets inside it, but nothing else.
        const auto everything = scratch.findChildFiles (juce::File::findFilesAndDirectories, true);
        EXPECT_EQ (everything, juce::Array<juce::File> (presetFolder.getParentDirectory(), presetFolder))
            << name;
    }
}

TEST_F (PresetManagerTest, UserPresetCarriesGainsAndSyncButNotBypassThemeOrSize)
{
    auto& parameters = processor.parameters;
    setParameterPlainValue (parameters, ParamID::inputGain, 6.0f);
    setParameterPlainValue (parameters, ParamID::outputGain, -3.5f);
    setParameterPlainValue (parameters, ParamID::sync, 1.0f);
    tharn::test::saveAsProposed (manager);
    const auto file = manager.currentUserPresetFile;

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    const auto* list = xml->getChildByName ("Parameters");
    ASSERT_NE (list, nullptr);
    juce::StringArray storedIds;
    for (const auto* entry : list->getChildIterator())
        storedIds.add (entry->getStringAttribute ("id"));
    // The comparison depends on order as well as content, so this list fixes the order in which
    // entries are written. Bypass, theme and ui_size are absent, which is why loading cannot touch
    // them.
    const juce::StringArray abParameters{
        "input_gain", "output_gain", "memory", "confession", "burden", "tharn", "shame",      "spiral",
        "erase",      "punishment",  "decay",  "collapse",   "mix",    "mode",  "oversample", "sync"};
    EXPECT_EQ (storedIds, abParameters);

    // Everything is moved away from what the file holds, so a value that matches afterwards must
    // have been loaded. Bypass, theme and size are set after the save, so a load that touched them
    // would show in the checks below.
    processor.setCurrentProgram (3);
    setParameterPlainValue (parameters, ParamID::inputGain, 0.0f);
    setParameterPlainValue (parameters, ParamID::outputGain, 0.0f);
    setParameterPlainValue (parameters, ParamID::sync, 0.0f);
    setParameterPlainValue (parameters, ParamID::bypass, 1.0f);
    setParameterPlainValue (parameters, ParamID::theme, 1.0f);
    setParameterPlainValue (parameters, ParamID::uiSize, 150.0f);

    manager.loadUserPreset (file);

    EXPECT_NEAR (plain (ParamID::inputGain), 6.0f, 1.0e-4f);
    EXPECT_NEAR (plain (ParamID::outputGain), -3.5f, 1.0e-4f);
    EXPECT_EQ (plain (ParamID::sync), 1.0f);
    EXPECT_EQ (plain (ParamID::mode), 3.0f) << "the first preset's Relapse is back";
    EXPECT_EQ (plain (ParamID::bypass), 1.0f);
    EXPECT_EQ (plain (ParamID::theme), 1.0f);
    EXPECT_EQ (plain (ParamID::uiSize), 150.0f);
    EXPECT_EQ (manager.currentPresetName, "Ghost Behind Each Note User");
    EXPECT_EQ (manager.currentUserPresetFile, file);
    EXPECT_FALSE (manager.isFactoryPreset);
    EXPECT_EQ (manager.currentFactoryIndex, 3) << "a user preset leaves the factory index alone";
}

TEST_F (PresetManagerTest, DeletingWhileAFactoryPresetIsCurrentTouchesNothing)
{
    // This file would qualify for deletion by itself: it exists, lies in the preset folder and has
    // the right extension. Only the factory flag, still set from construction, stands in the way.
    const auto bystander = writePresetFile ("Ghost Behind Each Note User.tmpreset", "<TharnMachinePreset/>");
    manager.currentUserPresetFile = bystander; // a stale file must not be deleted while the flag says factory
    const auto valuesBefore = allPlainValues (processor.parameters);

    EXPECT_FALSE (manager.deleteCurrentUserPreset());

    EXPECT_TRUE (bystander.existsAsFile());
    EXPECT_EQ (allPlainValues (processor.parameters), valuesBefore);
    EXPECT_TRUE (manager.isFactoryPreset);
}

TEST_F (PresetManagerTest, DeletingTheCurrentUserPresetKeepsItsValuesUnderAnUnsavedName)
{
    processor.setCurrentProgram (4);
    tharn::test::saveAsProposed (manager);
    const auto file = manager.currentUserPresetFile;
    ASSERT_TRUE (file.existsAsFile());
    // The edit comes after the save, so the values in force differ from those in the file. Had
    // deleting reloaded the file or gone back to factory preset 4, the comparison of the two maps
    // would fail on mix.
    setParameterPlainValue (processor.parameters, ParamID::mix, 90.0f);
    const auto valuesBefore = allPlainValues (processor.parameters);

    EXPECT_TRUE (manager.deleteCurrentUserPreset());

    EXPECT_FALSE (file.exists());
    EXPECT_EQ (allPlainValues (processor.parameters), valuesBefore) << "the present values stay loaded";
    EXPECT_FALSE (manager.isFactoryPreset);
    EXPECT_FALSE (manager.isUserPresetCurrent());
    EXPECT_EQ (manager.currentUserPresetFile, juce::File());
    EXPECT_EQ (manager.currentFactoryIndex, 4);
    EXPECT_EQ (manager.displayName(), "Tape Grief User *") << "no longer stored anywhere";
    EXPECT_EQ (manager.proposedUserPresetName(), "Tape Grief User") << "saving again brings it back";
    // The first deletion reset currentUserPresetFile to an empty File, and that is what makes a
    // second call return false.
    EXPECT_FALSE (manager.deleteCurrentUserPreset()) << "nothing is left to delete";
}

TEST_F (PresetManagerTest, SavingUnderATakenNameReplacesOnlyWhenAskedTo)
{
    // Saving twice from the same factory preset proposes the same name both times.
    processor.setCurrentProgram (4);
    // The second argument allows replacing an existing file. With false, the save succeeds only
    // while the name is free, which it is here because the folder is still empty.
    ASSERT_EQ (manager.saveUserPreset (manager.proposedUserPresetName(), false),
               tharn::PresetManager::SaveResult::saved);
    const auto file = manager.currentUserPresetFile;
    const auto firstText = file.loadFileAsString();

    // Selecting the factory preset again makes it current, as after a first load. Mix at 77 makes
    // the new document differ from the first, so the text comparisons can tell whether the file
    // was rewritten.
    processor.setCurrentProgram (4);
    setParameterPlainValue (processor.parameters, ParamID::mix, 77.0f);
    const ManagerFields fieldsBefore (manager);

    EXPECT_EQ (manager.saveUserPreset ("Tape Grief User", false),
               tharn::PresetManager::SaveResult::nameTaken);
    EXPECT_EQ (file.loadFileAsString(), firstText);
    // A refused save must leave the fields as they were as well as the file; otherwise the manager
    // would show a user preset as current although these values were never stored.
    EXPECT_TRUE (ManagerFields (manager) == fieldsBefore);

    EXPECT_EQ (manager.saveUserPreset ("Tape Grief User", true), tharn::PresetManager::SaveResult::saved);
    EXPECT_NE (file.loadFileAsString(), firstText);
    EXPECT_EQ (manager.currentUserPresetFile, file);
    EXPECT_EQ (manager.getUserPresetFiles(), juce::Array<juce::File> (file));
}

TEST_F (PresetManagerTest, SavingUnderANewNameKeepsTheOtherPresets)
{
    tharn::test::saveAsProposed (manager);
    const auto first = manager.currentUserPresetFile;

    // The name is passed in directly instead of being proposed, so neither the first file nor its
    // name plays a part. The spaces must be gone from both the preset name and the file name.
    EXPECT_EQ (manager.saveUserPreset ("  Second Take  ", false), tharn::PresetManager::SaveResult::saved);

    EXPECT_EQ (manager.currentPresetName, "Second Take") << "surrounding spaces are dropped";
    EXPECT_EQ (manager.currentUserPresetFile, presetFolder.getChildFile ("Second Take.tmpreset"));
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_EQ (manager.getUserPresetFiles().size(), 2);
    EXPECT_EQ (manager.displayName(), "Second Take");
}

namespace
{
/** A change made after a preset was loaded, and whether it counts as an edit of the preset. */
struct EditCase
{
    const char* label;
    const char* id;
    float value;
    bool marksThePreset;
};

class PresetEdits : public PresetManagerTest, public ::testing::WithParamInterface<EditCase>
{
};
} // namespace

TEST_P (PresetEdits, AreMarkedOnlyForTheValuesAPresetHolds)
{
    const auto& c = GetParam();
    // The same edit is tried on a factory preset and then on a user preset saved from it.
    // Selecting program 4 at the top of each pass restores the starting values, so the second pass
    // does not depend on the first.
    for (const bool fromUserPreset : {false, true})
    {
        processor.setCurrentProgram (4);
        if (fromUserPreset)
            tharn::test::saveAsProposed (manager);
        const auto name = manager.currentPresetName;
        // These are preconditions: if the preset were already marked as edited, the checks after
        // the change would prove nothing.
        ASSERT_FALSE (manager.hasUnsavedChanges());
        ASSERT_EQ (manager.displayName(), name);
        const float before = plain (c.id);

        setParameterPlainValue (processor.parameters, c.id, c.value);
        EXPECT_EQ (manager.hasUnsavedChanges(), c.marksThePreset) << name;
        EXPECT_EQ (manager.displayName(), c.marksThePreset ? name + " *" : name);

        // Putting the old value back must clear the mark, so the mark follows a comparison of
        // values and not a flag that stays set after the first change.
        setParameterPlainValue (processor.parameters, c.id, before);
        EXPECT_FALSE (manager.hasUnsavedChanges()) << "the preset's own value again: " << name;
    }
}

// A case that should be marked needs a value different from the one factory preset 4 holds, or
// there is no edit to detect. Bypass, theme and size do change, but they are not stored in a
// preset and so never mark it.
INSTANTIATE_TEST_SUITE_P (
    Changes, PresetEdits,
    ::testing::Values (EditCase{"Knob", "mix", 90.0f, true}, EditCase{"Mode", "mode", 0.0f, true},
                       EditCase{"Gain", "input_gain", -6.0f, true}, EditCase{"Sync", "sync", 1.0f, true},
                       EditCase{"Bypass", "bypass", 1.0f, false}, EditCase{"Theme", "theme", 1.0f, false},
                       EditCase{"UiSize", "ui_size", 150.0f, false}),
    labelOf<EditCase>);

namespace
{
/** How a slot tree describes its preset, over which values, and whom the manager then names. */
struct SlotCase
{
    const char* label;
    int factoryValues; // the factory preset whose values are in force
    bool changeMix;    // and then one knob moved
    const char* name;  // nullptr: a slot from an older state, describing nothing
    const char* kind;  // nullptr: not stored as a preset
    // Written into the slot as a path relative to the preset folder; nullptr leaves the property
    // out.
    const char* file;
    // Stored as "presetEdited", but only when name is given, since a slot from an older state has
    // none of these properties.
    bool edited;
    int expectedFactoryIndex; // -1: not a factory preset
    bool expectUserPreset;
    const char* expectedDisplay;
};

class SlotDescription : public PresetManagerTest, public ::testing::WithParamInterface<SlotCase>
{
};
} // namespace

TEST_P (SlotDescription, NamesThePresetTheValuesBelongTo)
{
    const auto& c = GetParam();
    writePresetFile ("Mine.tmpreset", "<TharnMachinePreset/>");
    scratch.getChildFile ("Outside.tmpreset").replaceWithText ("<TharnMachinePreset/>");
    processor.setCurrentProgram (c.factoryValues);
    if (c.changeMix)
        setParameterPlainValue (processor.parameters, ParamID::mix, 99.0f);
    // Whatever was current before must not leak into the result.
    manager.currentPresetName = "Before";
    manager.currentFactoryIndex = 8;
    manager.isFactoryPreset = false;
    manager.currentUserPresetFile = presetFolder.getChildFile ("Mine.tmpreset");
    const auto valuesBefore = allPlainValues (processor.parameters);

    // The slot carries only a description of the preset and no parameter values. What the manager
    // has to go by is these properties, the values in force and the files in the folder.
    juce::ValueTree slot ("ABSlotA");
    if (c.name != nullptr)
    {
        slot.setProperty ("presetName", c.name, nullptr);
        if (c.kind != nullptr)
            slot.setProperty ("presetKind", c.kind, nullptr);
        if (c.file != nullptr)
            slot.setProperty ("presetFile", c.file, nullptr);
        slot.setProperty ("presetEdited", c.edited, nullptr);
    }

    manager.takeCurrentPresetFrom (slot);

    EXPECT_EQ (manager.isFactoryPreset, c.expectedFactoryIndex >= 0);
    // The index is checked only for factory presets; in the other cases the number it holds says
    // nothing about the current preset.
    if (c.expectedFactoryIndex >= 0)
    {
        EXPECT_EQ (manager.currentFactoryIndex, c.expectedFactoryIndex);
    }
    EXPECT_EQ (manager.isUserPresetCurrent(), c.expectUserPreset);
    if (c.expectUserPreset)
    {
        EXPECT_EQ (manager.currentUserPresetFile, presetFolder.getChildFile (c.file));
    }
    EXPECT_EQ (manager.displayName(), c.expectedDisplay);
    EXPECT_EQ (allPlainValues (processor.parameters), valuesBefore) << "naming never changes values";
}

// For a factory preset the values count as well as the stored flag: FactoryOtherValues is stored
// as unedited, yet mix at 99 gives "Tape Grief *". For a user preset the stored flag decides, so
// the row User shows "Mine" although mix was moved. A slot without a description is matched by its
// values: those of preset 5 give "The Weight of One Note", while the same values with mix at 99
// match nothing and give "Untitled Memory *".
INSTANTIATE_TEST_SUITE_P (
    Cases, SlotDescription,
    ::testing::Values (
        SlotCase{"Factory", 4, false, "Tape Grief", "factory", nullptr, false, 4, false, "Tape Grief"},
        SlotCase{"FactoryEdited", 4, false, "Tape Grief", "factory", nullptr, true, 4, false, "Tape Grief *"},
        SlotCase{"FactoryOtherValues", 4, true, "Tape Grief", "factory", nullptr, false, 4, false,
                 "Tape Grief *"},
        SlotCase{"FactoryNotInThisVersion", 4, false, "Long Gone", "factory", nullptr, false, -1, false,
                 "Long Gone *"},
        SlotCase{"User", 2, true, "Mine", "user", "Mine.tmpreset", false, -1, true, "Mine"},
        SlotCase{"UserEdited", 2, true, "Mine", "user", "Mine.tmpreset", true, -1, true, "Mine *"},
        SlotCase{"UserFileGone", 2, false, "Mine", "user", "Gone.tmpreset", false, -1, false, "Mine *"},
        SlotCase{"UserFileOutsideTheFolder", 2, false, "Mine", "user", "../Outside.tmpreset", false, -1,
                 false, "Mine *"},
        SlotCase{"UserFileNotAPreset", 2, false, "Mine", "user", "Mine.xml", false, -1, false, "Mine *"},
        SlotCase{"Unsaved", 2, false, "Sketch", nullptr, nullptr, false, -1, false, "Sketch *"},
        SlotCase{"UnsavedWithoutName", 2, false, "", nullptr, nullptr, false, -1, false, "Untitled Memory *"},
        SlotCase{"OlderStateMatchingAFactoryPreset", 5, false, nullptr, nullptr, nullptr, false, 5, false,
                 "The Weight of One Note"},
        SlotCase{"OlderStateMatchingNothing", 5, true, nullptr, nullptr, nullptr, false, -1, false,
                 "Untitled Memory *"}),
    labelOf<SlotCase>);

TEST_F (PresetManagerTest, DescriptionOfTheCurrentPresetBringsItBack)
{
    processor.setCurrentProgram (6);
    tharn::test::saveAsProposed (manager);
    // The edit is made after saving and before describing, so the slot has to record both the user
    // preset and the fact that it was changed.
    setParameterPlainValue (processor.parameters, ParamID::mix, 3.0f);
    juce::ValueTree slot ("ABSlotB");
    manager.describeCurrentPresetIn (slot);

    // Makes a different preset current, so the name checked below can only have come from the
    // slot.
    processor.setCurrentProgram (1);
    manager.takeCurrentPresetFrom (slot);

    EXPECT_TRUE (manager.isUserPresetCurrent());
    EXPECT_EQ (manager.currentPresetName, "Absolution Glow User");
    EXPECT_TRUE (manager.hasUnsavedChanges()) << "it was edited when described";
}

namespace
{
struct RefusedDeleteCase
{
    const char* label;
    // A function instead of a path, because the table is built when the tests are registered,
    // before any scratch folder exists. Each test calls it with its own folder.
    std::function<juce::File (const juce::File& folder)> makeCurrentFile;
};

class RefusedDelete : public PresetManagerTest, public ::testing::WithParamInterface<RefusedDeleteCase>
{
};
} // namespace

TEST_P (RefusedDelete, ReturnsFalseAndKeepsEverything)
{
    presetFolder.createDirectory();
    const auto current = GetParam().makeCurrentFile (presetFolder);
    // Some cases never have a file, so the check compares with the state before the call and does
    // not demand that the file exists.
    const bool existedBefore = current.exists();
    manager.currentPresetName = "Someone's Preset";
    manager.currentUserPresetFile = current;
    // With the factory flag off, the refusal has to come from the file itself and not from the
    // check for factory presets.
    manager.isFactoryPreset = false;
    const ManagerFields fieldsBefore (manager);
    const auto valuesBefore = allPlainValues (processor.parameters);

    EXPECT_FALSE (manager.deleteCurrentUserPreset());

    EXPECT_EQ (current.exists(), existedBefore);
    EXPECT_TRUE (ManagerFields (manager) == fieldsBefore);
    EXPECT_EQ (allPlainValues (processor.parameters), valuesBefore);
}

// Each row breaks one condition for deletion: no file is set, the file does not exist, the path is
// a folder despite its extension, or the extension is not that of a preset. The last two do exist,
// so they show that an existing item is left in place.
INSTANTIATE_TEST_SUITE_P (
    Cases, RefusedDelete,
    ::testing::Values (RefusedDeleteCase{"NoFile", [] (const juce::File&) { return juce::File(); }},
                       RefusedDeleteCase{"Missing", [] (const juce::File& folder)
                                         { return folder.getChildFile ("Gone.tmpreset"); }},
                       RefusedDeleteCase{"Folder",
                                         [] (const juce::File& folder)
                                         {
                                             const auto sub = folder.getChildFile ("Folder.tmpreset");
                                             sub.createDirectory();
                                             return sub;
                                         }},
                       RefusedDeleteCase{"OtherExtension",
                                         [] (const juce::File& folder)
                                         {
                                             const auto notes = folder.getChildFile ("Notes.xml");
                                             notes.replaceWithText ("<TharnMachinePreset/>");
                                             return notes;
                                         }}),
    labelOf<RefusedDeleteCase>);

namespace
{
struct LoadValueCase
{
    const char* id;
    const char* storedValue; // nullptr: the entry has no "value"
    float expected;
};

class UserPresetValue : public PresetManagerTest, public ::testing::WithParamInterface<LoadValueCase>
{
};
} // namespace

TEST_P (UserPresetValue, IsClampedToTheParameterRange)
{
    const auto& c = GetParam();
    // The document is put together as text, so it can hold values outside the range, which saving
    // from real parameters would not produce. Leaving the attribute out altogether is a different
    // case from storing an empty one.
    juce::String entry = juce::String ("<Parameter id=\"") + c.id + "\"";
    if (c.storedValue != nullptr)
        entry << " value=\"" << c.storedValue << "\"";
    entry << "/>";
    const auto file =
        writePresetFile ("Edge.tmpreset", "<TharnMachinePreset presetName=\"Edge\"><Parameters>" + entry +
                                              "</Parameters></TharnMachinePreset>");

    manager.loadUserPreset (file);

    EXPECT_NEAR (plain (c.id), c.expected, 1.0e-4f);
    EXPECT_EQ (manager.currentPresetName, "Edge");
}

// Both ends of a range are covered: memory stored as 99999 loads as 4000, and as -10 it loads as
// 50. A missing value counts as 0 and is then clamped in the same way, so memory gives 50 and
// shame 800, while input_gain and mix can hold 0 itself.
INSTANTIATE_TEST_SUITE_P (
    Values, UserPresetValue,
    ::testing::Values (LoadValueCase{"memory", "99999", 4000.0f}, LoadValueCase{"memory", "-10", 50.0f},
                       LoadValueCase{"mix", "150", 100.0f}, LoadValueCase{"decay", "0.01", 0.2f},
                       LoadValueCase{"mode", "9", 5.0f}, LoadValueCase{"input_gain", "-30", -24.0f},
                       // Without "value": the range value nearest 0.
                       LoadValueCase{"memory", nullptr, 50.0f}, LoadValueCase{"shame", nullptr, 800.0f},
                       LoadValueCase{"input_gain", nullptr, 0.0f}, LoadValueCase{"mix", nullptr, 0.0f}));

TEST_F (PresetManagerTest, EntriesOfAnyTypeAreReadAndUnknownIdsIgnored)
{
    const auto file = writePresetFile ("Mixed.tmpreset", "<TharnMachinePreset>"
                                                         "<Parameters>"
                                                         "<PARAM id=\"mix\" value=\"12.5\"/>"
                                                         "<Parameter id=\"no_such_knob\" value=\"1\"/>"
                                                         "<Parameter id=\"tharn\" value=\"9\"/>"
                                                         "</Parameters>"
                                                         "</TharnMachinePreset>");
    auto valuesBefore = allPlainValues (processor.parameters);

    manager.loadUserPreset (file);

    // Starts from the values before the load and replaces just the two the file names, so the loop
    // also proves that parameters absent from a file keep their values. The PARAM entry must
    // count, since entries are recognised by their id and not by their tag.
    auto expected = valuesBefore;
    expected[ParamID::mix] = 12.5f;
    expected[ParamID::tharn] = 9.0f;
    const auto valuesAfter = allPlainValues (processor.parameters);
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (valuesAfter.at (id), value, 1.0e-4f) << id;
    EXPECT_EQ (manager.currentPresetName, juce::String()) << "no presetName attribute";
    EXPECT_EQ (manager.currentUserPresetFile, file);
}

namespace
{
struct BadFileCase
{
    const char* label;
    std::function<juce::File (const juce::File& folder)> makeFile;
};

class BadPresetFile : public PresetManagerTest, public ::testing::WithParamInterface<BadFileCase>
{
};
} // namespace

TEST_P (BadPresetFile, ChangesNothing)
{
    // Needed because the case functions write straight into the folder and, unlike
    // writePresetFile, do not create it.
    presetFolder.createDirectory();
    const auto file = GetParam().makeFile (presetFolder);
    const ManagerFields fieldsBefore (manager);
    const auto valuesBefore = allPlainValues (processor.parameters);

    manager.loadUserPreset (file);

    EXPECT_TRUE (ManagerFields (manager) == fieldsBefore);
    // Most documents below carry an entry that sets mix to 1, while the starting preset has it at
    // 42, so a partly applied file would be caught here.
    EXPECT_EQ (allPlainValues (processor.parameters), valuesBefore);
}

namespace
{
// Returns the file so that a case function can write it and hand it over in one expression.
juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.replaceWithText (text);
    return file;
}

// Takes bytes instead of text because the data contains zeros, which would end a C string early.
juce::File writeBytes (const juce::File& file, std::initializer_list<unsigned char> bytes)
{
    const std::vector<unsigned char> data (bytes);
    file.replaceWithData (data.data(), data.size());
    return file;
}

// Would set mix to 1 if it were read.
const juce::String mixEntries = "<Parameters><Parameter id=\"mix\" value=\"1\"/></Parameters>";
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Cases, BadPresetFile,
    ::testing::Values (
        BadFileCase{"Missing",
                    [] (const juce::File& folder) { return folder.getChildFile ("Nothing.tmpreset"); }},
        BadFileCase{"Empty", [] (const juce::File& folder)
                    { return writeText (folder.getChildFile ("Empty.tmpreset"), {}); }},
        BadFileCase{"BinaryGarbage",
                    [] (const juce::File& folder)
                    {
                        return writeBytes (
                            folder.getChildFile ("Garbage.tmpreset"),
                            {0x00, 0xff, 0x3c, 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x3e, 0x00});
                    }},
        BadFileCase{"ParameterTreeRoot",
                    [] (const juce::File& folder)
                    {
                        // Well-formed XML with usable entries, both directly under the root and
                        // inside Parameters. Only the root's type can cause the refusal.
                        return writeText (folder.getChildFile ("State.tmpreset"),
                                          "<PARAMETERS><PARAM id=\"mix\" value=\"1\"/>" + mixEntries +
                                              "</PARAMETERS>");
                    }},
        BadFileCase{"RootTypeInOtherCase",
                    [] (const juce::File& folder)
                    {
                        // Differs from a valid document only in the case of the root tag, so the
                        // type has to be compared with regard to case.
                        return writeText (folder.getChildFile ("Case.tmpreset"),
                                          "<tharnmachinepreset>" + mixEntries + "</tharnmachinepreset>");
                    }},
        BadFileCase{"TruncatedXml",
                    [] (const juce::File& folder)
                    {
                        // The mix entry is complete before the text breaks off. A reader that
                        // applied entries as it met them would already have changed mix, so the
                        // whole document has to parse before anything is set.
                        return writeText (
                            folder.getChildFile ("Cut.tmpreset"),
                            "<TharnMachinePreset presetName=\"Cut\"><Parameters><Parameter id=\"mix\" "
                            "value=\"1\"/><Param");
                    }},
        BadFileCase{"Folder",
                    [] (const juce::File& folder)
                    {
                        const auto sub = folder.getChildFile ("x.tmpreset");
                        sub.createDirectory();
                        return sub;
                    }}),
    labelOf<BadFileCase>);

TEST_F (PresetManagerTest, ListIsEmptyWithoutTheFolder)
{
    EXPECT_TRUE (manager.getUserPresetFiles().isEmpty());
    EXPECT_FALSE (presetFolder.exists()) << "listing does not create the folder";
}

TEST_F (PresetManagerTest, ListHoldsOnlyPresetFilesDirectlyInTheFolderSortedByPath)
{
    // Written as b, a, Z, so a list in order of creation would not pass for a sorted one.
    const auto b = writePresetFile ("b.tmpreset", "<TharnMachinePreset/>");
    const auto a = writePresetFile ("a.tmpreset", "<TharnMachinePreset/>");
    const auto capital = writePresetFile ("Z.tmpreset", "<TharnMachinePreset/>");
    writePresetFile ("notes.txt", "<TharnMachinePreset/>");
    // A folder with the preset extension must not be listed, and neither must the file in "sub",
    // because the search does not descend.
    presetFolder.getChildFile ("x.tmpreset").createDirectory();
    presetFolder.getChildFile ("sub").createDirectory();
    writePresetFile ("sub/c.tmpreset", "<TharnMachinePreset/>");

    // Sorted by juce::File's own comparison and not written out by hand, because whether "Z" comes
    // before "a" depends on whether the platform's file names are case-sensitive.
    auto expected = juce::Array<juce::File> (a, b, capital);
    expected.sort();
    EXPECT_EQ (manager.getUserPresetFiles(), expected);
}

namespace
{
struct UnwritableCase
{
    const char* label;
    // Root can write anywhere, so the folder is made impossible to create instead: a regular file stands
    // where the folder or one of its parents would have to be.
    const char* blockingFile;
    const char* presetFolderBelowScratch;
};

class UnwritablePresetFolder : public PresetManagerTest, public ::testing::WithParamInterface<UnwritableCase>
{
};
} // namespace

TEST_P (UnwritablePresetFolder, SaveChangesNoField)
{
    const auto blocker = scratch.getChildFile (GetParam().blockingFile);
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    // Replaces the folder chosen in SetUp with one that cannot be created. Both paths are relative
    // to scratch, which itself exists and can be written to.
    manager.setUserPresetDirectory (scratch.getChildFile (GetParam().presetFolderBelowScratch));
    const ManagerFields fieldsBefore (manager);

    tharn::test::saveAsProposed (manager);

    EXPECT_TRUE (ManagerFields (manager) == fieldsBefore);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    // The blocking file must be the only item in scratch, so the failed save left neither a folder
    // nor a temporary file beside it.
    EXPECT_EQ (scratch.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// In the first row the preset folder's own path is taken by a file; in the second its parent is,
// so creating the missing parents fails one level higher.
INSTANTIATE_TEST_SUITE_P (Cases, UnwritablePresetFolder,
                          ::testing::Values (UnwritableCase{"FolderIsAFile", "Presets", "Presets"},
                                             UnwritableCase{"ParentIsAFile", "Library", "Library/Presets"}),
                          labelOf<UnwritableCase>);

TEST_F (PresetManagerTest, FailedReplacementKeepsWhatStoodThereAndChangesNoField)
{
    // A non-empty folder with the target's name cannot be replaced by the written file.
    const auto target = presetFolder.getChildFile ("Ghost Behind Each Note User.tmpreset");
    const auto keepsake = target.getChildFile ("keepsake.txt");
    // Also creates presetFolder on the way, so here the save gets as far as writing its file and
    // fails only when putting it in place.
    ASSERT_TRUE (target.createDirectory().wasOk());
    ASSERT_TRUE (keepsake.replaceWithText ("still here"));
    const ManagerFields fieldsBefore (manager);

    tharn::test::saveAsProposed (manager);

    EXPECT_TRUE (ManagerFields (manager) == fieldsBefore);
    EXPECT_EQ (keepsake.loadFileAsString(), "still here");
    // The one remaining item is the target folder itself. A second one would be a leftover of the
    // attempted save.
    EXPECT_EQ (presetFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "the temporary file is cleaned up";
}
