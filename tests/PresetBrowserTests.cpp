/*
 * Drives the preset browser by mouse clicks, menu result codes and dialog buttons, and checks the
 * effect on the preset manager, the parameters, the files on disk and the painted pixels. A
 * fixture gives each test a new processor, a browser built on it and an empty folder for user
 * presets. The menu tests fix which code an item carries, and the result tests hand such codes to
 * the browser. Replacing or deleting a file has to wait for an answer, so those tests look at the
 * disk before and after a button is pressed.
 */
#include "TestHelpers.h"
#include "UiTestHelpers.h"

#include "presets/FactoryPresets.h"
#include "ui/PresetBrowser.h"

namespace
{
using tharn::PresetBrowser;

// Read once at start-up, so the wrap-around cases follow the length of the factory list. The last
// index must be declared after the count it is built from.
const int numFactoryPresets = (int)tharn::getFactoryPresets().size();
const int lastFactoryPreset = numFactoryPresets - 1;

/** A browser of the preset bar's size over a fresh processor whose user presets live in a scratch folder. */
class PresetBrowserFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tharn::test::tolerateXErrors();
        userFolder = tharn::test::uniqueScratchFolder ("tharn-browser-presets");
        // The folder is redirected before a test can save, because presets would otherwise go to
        // the manager's own directory.
        manager().setUserPresetDirectory (userFolder);
        browser.setSize (210, 33);
    }

    void TearDown() override
    {
        // Menus and dialogs are closed first, while the browser that opened them still exists.
        tharn::test::dismissMenusAndDialogs();
        userFolder.deleteRecursively();
    }

    tharn::PresetManager& manager() { return processor.presetManager; }

    /** Saves the given factory preset as a user preset; it becomes the current preset. */
    juce::File saveUserCopyOf (int factoryIndex)
    {
        // Loading first puts the factory values and name in place, so the proposed name is the
        // factory name with " User" added.
        manager().loadFactoryPreset (factoryIndex);
        tharn::test::saveAsProposed (manager());
        return manager().currentUserPresetFile;
    }

    float memory() { return tharn::getParameterPlainValue (processor.parameters, tharn::ParamID::memory); }

    // Declared before the browser, which is built from it. Members are destroyed in reverse order,
    // so the processor outlives the browser.
    TharnMachineAudioProcessor processor;
    PresetBrowser browser{processor};
    juce::File userFolder;
};

struct ArrowCase
{
    int startIndex;
    float x;
    int expectedIndex;
};

class PresetBrowserArrows : public PresetBrowserFixture, public ::testing::WithParamInterface<ArrowCase>
{
};

TEST_P (PresetBrowserArrows, StepThroughFactoryPresetsAndWrap)
{
    manager().loadFactoryPreset (GetParam().startIndex);

    tharn::test::clickAt (browser, {GetParam().x, 16.0f});

    EXPECT_EQ (manager().currentFactoryIndex, GetParam().expectedIndex);
    EXPECT_TRUE (manager().isFactoryPreset);
    EXPECT_EQ (manager().currentPresetName,
               tharn::getFactoryPresets()[(size_t)GetParam().expectedIndex].name);
}

// At 100 % the previous arrow reaches x = 34 (a 30-pixel box with 2-pixel margins); the next arrow starts
// past W - 34 = 176.
INSTANTIATE_TEST_SUITE_P (ArrowAreas, PresetBrowserArrows,
                          ::testing::Values (ArrowCase{0, 5.0f, lastFactoryPreset},
                                             ArrowCase{0, 34.0f, lastFactoryPreset}, ArrowCase{3, 10.0f, 2},
                                             ArrowCase{3, 177.0f, 4}, ArrowCase{lastFactoryPreset, 177.0f, 0},
                                             ArrowCase{lastFactoryPreset, 205.0f, 0}));

TEST_F (PresetBrowserFixture, PreviousArrowFromAUserPresetStepsBackFromTheFactoryPresetLoadedLast)
{
    // Saving moves the manager off the factory list but keeps index 4, so one step back lands on
    // 3.
    saveUserCopyOf (4);
    ASSERT_FALSE (manager().isFactoryPreset);

    tharn::test::clickAt (browser, {10.0f, 16.0f});

    EXPECT_TRUE (manager().isFactoryPreset);
    EXPECT_EQ (manager().currentFactoryIndex, 3);
}

TEST_F (PresetBrowserFixture, ClickOnTheNameOpensThePresetMenu)
{
    tharn::test::clickAt (browser, {105.0f, 16.0f});

    // Dismissing returns true when a menu was open, so this both proves that the click opened one
    // and closes it.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_EQ (manager().currentFactoryIndex, 0);
}

/** The top-level entries of a menu, and the entries of its submenu of the given name. */
std::vector<juce::PopupMenu::Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<juce::PopupMenu::Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.push_back (it.getItem());
    return items;
}

std::vector<juce::PopupMenu::Item> submenuItems (const juce::PopupMenu& menu, const juce::String& name)
{
    for (const auto& item : itemsOf (menu))
        if (item.text == name && item.subMenu != nullptr)
            return itemsOf (*item.subMenu);
    // Records the failure without leaving the calling test, which then gets an empty list.
    ADD_FAILURE() << "no submenu " << name;
    return {};
}

TEST_F (PresetBrowserFixture, MenuListsFactoryPresetsWithTheCurrentOneTicked)
{
    manager().loadFactoryPreset (2);
    const auto menu = browser.createPresetMenu();

    const auto factory = submenuItems (menu, "Factory");
    ASSERT_EQ ((int)factory.size(), numFactoryPresets);
    for (int i = 0; i < numFactoryPresets; ++i)
    {
        // The code is the list index plus 1000, so preset 2 carries 1002, and handling that result
        // must lead back to preset 2.
        EXPECT_EQ (factory[(size_t)i].itemID, 1000 + i);
        EXPECT_EQ (factory[(size_t)i].text, tharn::getFactoryPresets()[(size_t)i].name);
        EXPECT_TRUE (factory[(size_t)i].isEnabled);
        EXPECT_EQ (factory[(size_t)i].isTicked, i == 2);
    }

    // The order is fixed: two submenus, a separator, save, delete. The size is asserted so that
    // the indexes used below exist.
    const auto top = itemsOf (menu);
    ASSERT_EQ (top.size(), 5u);
    EXPECT_TRUE (top[2].isSeparator);
    EXPECT_EQ (top[3].itemID, 1);
    EXPECT_EQ (top[3].text, "Save current as user preset");
    EXPECT_TRUE (top[3].isEnabled);
    EXPECT_EQ (top[4].itemID, 2);
    EXPECT_EQ (top[4].text, "Delete current user preset");
    EXPECT_FALSE (top[4].isEnabled) << "a factory preset cannot be deleted";
}

TEST_F (PresetBrowserFixture, WithoutUserPresetsTheUserMenuSaysSo)
{
    const auto user = submenuItems (browser.createPresetMenu(), "User");

    ASSERT_EQ (user.size(), 1u);
    // The placeholder takes a code in the user range and is disabled. Handling 2999 must still do
    // nothing, as the ignored-results test checks.
    EXPECT_EQ (user[0].itemID, 2999);
    EXPECT_EQ (user[0].text, "No user presets");
    EXPECT_FALSE (user[0].isEnabled);
}

TEST_F (PresetBrowserFixture, UserMenuListsFilesInOrderAndTicksTheCurrentOne)
{
    saveUserCopyOf (1);
    const auto current = saveUserCopyOf (0);
    // The menu is compared with the order in which the manager lists the files, not the order of
    // saving, because a code of 2000 + i means entry i of that list. The later save, of preset 0,
    // is the current one.
    const auto files = manager().getUserPresetFiles();
    ASSERT_EQ (files.size(), 2);

    const auto menu = browser.createPresetMenu();
    const auto user = submenuItems (menu, "User");
    ASSERT_EQ ((int)user.size(), files.size());
    for (int i = 0; i < files.size(); ++i)
    {
        EXPECT_EQ (user[(size_t)i].itemID, 2000 + i);
        EXPECT_EQ (user[(size_t)i].text, files[i].getFileNameWithoutExtension());
        EXPECT_TRUE (user[(size_t)i].isEnabled);
        EXPECT_EQ (user[(size_t)i].isTicked, files[i] == current);
    }

    for (const auto& item : submenuItems (menu, "Factory"))
        EXPECT_FALSE (item.isTicked) << "a user preset is current";
    EXPECT_TRUE (itemsOf (menu)[4].isEnabled) << "the current user preset can be deleted";
}

TEST_F (PresetBrowserFixture, UserPresetTickIgnoresTheCaseOfThePath)
{
    const auto saved = saveUserCopyOf (0);
    // Only the file name is upper-cased, extension included, and the field is set directly without
    // a load. Where paths are case-sensitive this names no existing file, yet the tick must stay.
    manager().currentUserPresetFile =
        juce::File (saved.getParentDirectory().getFullPathName() + "/" + saved.getFileName().toUpperCase());

    EXPECT_TRUE (submenuItems (browser.createPresetMenu(), "User")[0].isTicked);
}

TEST_F (PresetBrowserFixture, ResultOneAsksForANameProposingThePresentOne)
{
    manager().loadFactoryPreset (3);

    // The call returns while the name dialog is still open, so the test can read the proposal and
    // confirm that the folder is empty before it answers.
    browser.handlePresetMenuResult (PresetBrowser::saveUserPresetId);

    auto* dialog = tharn::test::openDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Save user preset");
    EXPECT_EQ (dialog->getTextEditorContents ("name"), tharn::getFactoryPresets()[3].name + " User");
    EXPECT_TRUE (manager().getUserPresetFiles().isEmpty()) << "nothing is written before the answer";

    tharn::test::pressDialogButton (*dialog, "Save");

    EXPECT_EQ (tharn::test::openDialog(), nullptr);
    EXPECT_FALSE (manager().isFactoryPreset);
    EXPECT_EQ (manager().currentPresetName, tharn::getFactoryPresets()[3].name + " User");
    EXPECT_EQ (manager().getUserPresetFiles().size(), 1);
}

TEST_F (PresetBrowserFixture, NameDialogSavesUnderTheTypedNameOrNothingWhenCancelled)
{
    // Cancel goes first, so that Save then meets a folder without that name and writes at once
    // instead of asking to replace.
    for (const auto* answer : {"Cancel", "Save"})
    {
        browser.askToSaveUserPreset();
        auto* dialog = tharn::test::openDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText ("Night Take", false);

        tharn::test::pressDialogButton (*dialog, answer);
    }

    EXPECT_EQ (manager().getUserPresetFiles(),
               juce::Array<juce::File> (userFolder.getChildFile ("Night Take.tmpreset")));
    EXPECT_EQ (manager().displayName(), "Night Take");
}

struct ReplaceCase
{
    const char* answer;
    bool replaces;
};

class PresetBrowserReplace : public PresetBrowserFixture, public ::testing::WithParamInterface<ReplaceCase>
{
};

TEST_P (PresetBrowserReplace, AsksBeforeReplacingAPresetFile)
{
    const auto existing = saveUserCopyOf (4);
    const auto storedText = existing.loadFileAsString();
    // The edit makes the present values differ from the stored ones. Otherwise replacing the file
    // would write the same text and the two answers could not be told apart.
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::memory, 3333.0f);

    browser.saveUserPresetAs ("Tape Grief User", false);

    auto* question = tharn::test::openDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace user preset");
    EXPECT_TRUE (question->getDescription().contains ("\"Tape Grief User\" already exists"));
    EXPECT_EQ (existing.loadFileAsString(), storedText) << "nothing is written while the question is open";

    tharn::test::pressDialogButton (*question, GetParam().answer);

    EXPECT_EQ (tharn::test::openDialog(), nullptr);
    EXPECT_EQ (existing.loadFileAsString() != storedText, GetParam().replaces);
    // Replacing stores the edit, so no unsaved change is left, while cancelling leaves both the
    // old file and the edit as they were.
    EXPECT_EQ (manager().hasUnsavedChanges(), !GetParam().replaces);
    EXPECT_EQ (manager().getUserPresetFiles(), juce::Array<juce::File> (existing));
}

INSTANTIATE_TEST_SUITE_P (Answers, PresetBrowserReplace,
                          ::testing::Values (ReplaceCase{"Replace", true}, ReplaceCase{"Cancel", false}));

TEST_F (PresetBrowserFixture, AFailedSaveIsReported)
{
    browser.saveUserPresetAs ("???", false);

    auto* message = tharn::test::openDialog();
    ASSERT_NE (message, nullptr);
    EXPECT_TRUE (message->getDescription().contains ("could not be saved"));
    EXPECT_TRUE (manager().isFactoryPreset);
}

struct DeleteAnswerCase
{
    const char* answer;
    bool deletes;
};

class PresetBrowserDelete : public PresetBrowserFixture,
                            public ::testing::WithParamInterface<DeleteAnswerCase>
{
};

TEST_P (PresetBrowserDelete, ResultTwoAsksFirstAndKeepsTheValues)
{
    const auto saved = saveUserCopyOf (5);
    // An edit that the file does not hold: if deleting also reloaded or reset the preset, memory
    // would no longer read 2222.
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::memory, 2222.0f);

    browser.handlePresetMenuResult (PresetBrowser::deleteUserPresetId);

    auto* question = tharn::test::openDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Delete user preset");
    EXPECT_TRUE (question->getDescription().contains ("\"" + saved.getFileNameWithoutExtension() + "\""));
    EXPECT_TRUE (saved.existsAsFile()) << "nothing is deleted while the question is open";

    tharn::test::pressDialogButton (*question, GetParam().answer);

    EXPECT_EQ (saved.exists(), !GetParam().deletes);
    EXPECT_NEAR (memory(), 2222.0f, 0.5f) << "the present values stay loaded either way";
    // After a deletion the manager is in a third state: not on a factory preset, yet with no user
    // preset file current either.
    EXPECT_FALSE (manager().isFactoryPreset);
    EXPECT_EQ (manager().isUserPresetCurrent(), !GetParam().deletes);
    EXPECT_EQ (itemsOf (browser.createPresetMenu())[4].isEnabled, !GetParam().deletes)
        << "delete is offered only while a user preset file is current";
}

INSTANTIATE_TEST_SUITE_P (Answers, PresetBrowserDelete,
                          ::testing::Values (DeleteAnswerCase{"Delete", true},
                                             DeleteAnswerCase{"Cancel", false}));

TEST_F (PresetBrowserFixture, DeleteAnswerForAPresetNoLongerCurrentDeletesNothing)
{
    const auto confirmed = saveUserCopyOf (5);
    const auto nowCurrent = saveUserCopyOf (6);

    // The question does not block, so the preset can change before the answer comes. The call
    // names the file that was asked about, and since another one is now current, both files must
    // stay.
    browser.deleteUserPreset (confirmed);

    EXPECT_TRUE (confirmed.existsAsFile());
    EXPECT_TRUE (nowCurrent.existsAsFile());
    EXPECT_TRUE (manager().isUserPresetCurrent());
}

struct NothingToDeleteCase
{
    // Used as the test name, so it must be unique among the cases and made of letters and digits.
    const char* label;
    bool factory;
    const char* message;
};

class PresetBrowserNothingToDelete : public PresetBrowserFixture,
                                     public ::testing::WithParamInterface<NothingToDeleteCase>
{
};

TEST_P (PresetBrowserNothingToDelete, SaysWhyAndDeletesNothing)
{
    const auto bystander = saveUserCopyOf (2);
    if (GetParam().factory)
        manager().loadFactoryPreset (2);
    else
    {
        // A state that carries a name but no file, so it counts neither as a factory preset nor as
        // a saved one.
        juce::ValueTree unsaved ("ABSlotA");
        unsaved.setProperty ("presetName", "Sketch", nullptr);
        manager().takeCurrentPresetFrom (unsaved);
    }

    browser.askToDeleteUserPreset();

    auto* message = tharn::test::openDialog();
    ASSERT_NE (message, nullptr);
    EXPECT_EQ (message->getName(), "The Tharn Device");
    EXPECT_TRUE (message->getDescription().endsWith (GetParam().message));
    EXPECT_TRUE (bystander.existsAsFile());
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PresetBrowserNothingToDelete,
    ::testing::Values (NothingToDeleteCase{"Factory", true, "Factory presets cannot be deleted."},
                       NothingToDeleteCase{"Unsaved", false,
                                           "The present settings are not saved as a user preset."}),
    [] (const ::testing::TestParamInfo<NothingToDeleteCase>& testCase)
    { return std::string (testCase.param.label); });

TEST_F (PresetBrowserFixture, PaintedNameCarriesTheUnsavedMarkWhileTheValuesDiffer)
{
    manager().loadFactoryPreset (4);
    // Lies inside the name box, clear of both arrows, so a difference in pixels comes from the
    // name.
    const juce::Rectangle<int> nameArea (48, 4, 114, 25);
    const auto nameIn = [&] (const juce::Image& image) { return image.getClippedImage (nameArea); };
    // Stops at the first differing pixel. The loops run over the first image's size, so both
    // images must be equally large, which the shared clip area ensures.
    const auto differ = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;
        return false;
    };

    const auto clean = nameIn (tharn::test::paintToImage (browser));
    const float mix = tharn::getParameterPlainValue (processor.parameters, tharn::ParamID::mix);
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::mix, 97.0f);
    const auto edited = nameIn (tharn::test::paintToImage (browser));
    // Putting the old value back must remove the mark, so it has to reflect a comparison of
    // values, not whether an edit ever took place.
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::mix, mix);
    const auto restored = nameIn (tharn::test::paintToImage (browser));

    EXPECT_EQ (manager().displayName(), "Tape Grief");
    EXPECT_TRUE (differ (clean, edited)) << "\"Tape Grief *\" is painted after the edit";
    EXPECT_FALSE (differ (clean, restored));
}

TEST_F (PresetBrowserFixture, FactoryResultsLoadTheirPreset)
{
    // Counts down because a new processor already stands at preset 0. Counting up, the first check
    // would pass even if nothing were loaded.
    for (int i = numFactoryPresets - 1; i >= 0; --i)
    {
        browser.handlePresetMenuResult (1000 + i);
        EXPECT_EQ (manager().currentFactoryIndex, i);
        EXPECT_EQ (manager().currentPresetName, tharn::getFactoryPresets()[(size_t)i].name);
    }
}

TEST_F (PresetBrowserFixture, UserResultsLoadTheFileAtTheirIndex)
{
    const auto first = saveUserCopyOf (1);
    manager().loadFactoryPreset (2);
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::memory, 3210.0f);
    tharn::test::saveAsProposed (manager());
    const auto files = manager().getUserPresetFiles();
    ASSERT_EQ (files.size(), 2);
    // The list order need not be the saving order, so the index is looked up. With two files the
    // other one is at 1 - index: 0 gives 1 and 1 gives 0.
    const int indexOfFirst = files.indexOf (first);
    ASSERT_GE (indexOfFirst, 0);

    manager().loadFactoryPreset (0);
    browser.handlePresetMenuResult (2000 + indexOfFirst);
    EXPECT_EQ (manager().currentUserPresetFile, first);
    EXPECT_FALSE (manager().isFactoryPreset);

    browser.handlePresetMenuResult (2000 + (1 - indexOfFirst));
    EXPECT_NEAR (memory(), 3210.0f, 0.5f);
}

class PresetBrowserIgnoredResults : public PresetBrowserFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P (PresetBrowserIgnoredResults, ChangeNothing)
{
    saveUserCopyOf (2);
    // With one saved file, 2000 is the sole valid user code. The unsaved edit exposes a needless
    // reload, which would keep the same current file but lose the 1234.
    tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::memory, 1234.0f);
    const auto file = manager().currentUserPresetFile;

    browser.handlePresetMenuResult (GetParam());

    EXPECT_EQ (manager().currentUserPresetFile, file);
    EXPECT_FALSE (manager().isFactoryPreset);
    EXPECT_NEAR (memory(), 1234.0f, 0.5f);
    EXPECT_EQ (manager().getUserPresetFiles().size(), 1);
}

// Dismissed, the disabled "No user presets", a user index past the files, and codes outside every range.
INSTANTIATE_TEST_SUITE_P (Codes, PresetBrowserIgnoredResults,
                          ::testing::Values (0, 2999, 2001, 2998, 3, 999, 3000, -1));

struct BrowserColourCase
{
    int themeIndex; // -1: no theme manager
    // Colours are ARGB: 0xf50d0a08 is a nearly opaque box with alpha 245 of 255, while the text is
    // fully opaque.
    juce::uint32 text;
    juce::uint32 box;
};

class PresetBrowserPainting : public PresetBrowserFixture,
                              public ::testing::WithParamInterface<BrowserColourCase>
{
};

TEST_P (PresetBrowserPainting, DrawsBoxesAndThePresetNameInTheThemeColours)
{
    tharn::ThemeManager themes;
    // With -1 the browser gets no theme manager and must fall back to white text on the box colour
    // of theme 0.
    if (GetParam().themeIndex >= 0)
    {
        themes.current = GetParam().themeIndex;
        browser.themeManager = &themes;
    }

    const auto image = tharn::test::paintToImage (browser);
    const juce::Colour box (GetParam().box);
    const juce::Colour text (GetParam().text);

    // Inside both arrow boxes, away from the chevrons, and inside the name box beside the text.
    EXPECT_TRUE (tharn::test::coloursClose (image.getPixelAt (6, 8), box, 2));
    EXPECT_TRUE (tharn::test::coloursClose (image.getPixelAt (205, 8), box, 2));
    EXPECT_TRUE (tharn::test::coloursClose (image.getPixelAt (50, 8), box, 2));
    // Between the boxes nothing is drawn.
    EXPECT_EQ (image.getPixelAt (34, 16).getAlpha(), 0);

    // Excludes the arrow boxes, so chevrons are not counted as text. Glyph edges blend with the
    // box, so pixels are matched loosely and a low count is enough.
    const juce::Rectangle<int> nameArea (40, 4, 130, 25);
    EXPECT_GT (tharn::test::countPixelsNear (image, nameArea, text, 40), 10) << "the preset name is drawn";
    EXPECT_GT (tharn::test::countPixelsNear (image, {2, 4, 30, 25}, text, 40), 5) << "a chevron is drawn";
}

INSTANTIATE_TEST_SUITE_P (Themes, PresetBrowserPainting,
                          ::testing::Values (BrowserColourCase{0, 0xffe5d4b8, 0xf50d0a08},
                                             BrowserColourCase{1, 0xff2d241e, 0xf5eee6da},
                                             BrowserColourCase{-1, 0xffffffff, 0xf50d0a08}));
} // namespace
