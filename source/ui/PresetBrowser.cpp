/*
 * Paints the preset bar and turns clicks, menu choices and dialog answers into calls on the
 * processor's preset manager, which holds the current preset; the browser itself remembers only
 * the name it last painted. A click steps through the factory presets or opens the menu, whose
 * result code arrives later in handlePresetMenuResult. Menus and dialogs are asynchronous, so
 * their callbacks go through a SafePointer and do nothing once the browser is gone. Because the
 * state may change while a menu or question is open, loading a user preset and deleting one look
 * at the manager again when the answer comes.
 */
#include "ui/PresetBrowser.h"

#include "presets/FactoryPresets.h"
#include "ui/ThemeLookAndFeel.h"

namespace tharn
{
namespace
{
const juce::String productName{JucePlugin_Name};
const juce::String nameField{"name"};
// At 100 %; everything is multiplied by the window's scale.
constexpr float arrowBoxWidth = 30.0f;
// Used once at the left and right ends of the bar but doubled above and below the boxes, see
// nameBox.
constexpr float edgeMargin = 2.0f;
constexpr float boxGap = 4.0f;
constexpr float textInset = 4.0f;
constexpr float nameFontHeight = 12.0f;
// A name may shrink to this share of the font before it is shortened.
constexpr float smallestNameScale = 0.8f;
constexpr float boxCorner = 3.0f;

// Opens to the left when pointsLeft, so the arrow boxes read as previous and next.
void drawChevron (juce::Graphics& g, juce::Rectangle<float> box, bool pointsLeft, float uiScale)
{
    const auto centre = box.getCentre();
    // The arrow stops growing at 14 pixels times the scale, however tall the box. At scale 1 that
    // gives a half height of 7 and a half width of 0.62 * 7 = 4.34.
    const float halfHeight = std::min (box.getHeight(), 14.0f * uiScale) * 0.5f;
    const float halfWidth = 0.62f * halfHeight;
    // The tip sits at this offset from the centre and the two open ends at its negative, so the
    // sign alone decides which way the arrow points.
    const float tipOffset = pointsLeft ? -halfWidth : halfWidth;

    juce::Path chevron;
    chevron.startNewSubPath (centre.x - tipOffset, centre.y - halfHeight);
    chevron.lineTo (centre.x + tipOffset, centre.y);
    chevron.lineTo (centre.x - tipOffset, centre.y + halfHeight);
    g.strokePath (chevron, juce::PathStrokeType (2.0f * uiScale, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}
} // namespace

// The processor is kept by reference and must outlive the browser.
PresetBrowser::PresetBrowser (TharnMachineAudioProcessor& processorToBrowse)
    : processor (processorToBrowse)
{
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::showPresetMenu()
{
    // The menu is built just before it opens, so its ticks match that moment. The call returns at
    // once, and the choice comes back through the callback.
    createPresetMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (this),
        [safeThis = juce::Component::SafePointer<PresetBrowser> (this)] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handlePresetMenuResult (result);
        });
}

juce::PopupMenu PresetBrowser::createPresetMenu() const
{
    const auto& manager = processor.presetManager;

    juce::PopupMenu factoryMenu;
    const auto& factoryPresets = getFactoryPresets();
    // An item's id carries its index: the third factory preset gets 1002, which
    // handlePresetMenuResult turns back into 2. The tick needs isFactoryPreset as well as the
    // index, so no factory entry is ticked while a user preset is current.
    for (int i = 0; i < (int)factoryPresets.size(); ++i)
        factoryMenu.addItem (firstFactoryPresetId + i, factoryPresets[(size_t)i].name, true,
                             manager.isFactoryPreset && manager.currentFactoryIndex == i);

    juce::PopupMenu userMenu;
    // A file's position in this list becomes its id, counted from 2000, and loadUserPresetAt takes
    // that position again.
    const auto userFiles = manager.getUserPresetFiles();
    for (int i = 0; i < userFiles.size(); ++i)
        userMenu.addItem (firstUserPresetId + i, userFiles[i].getFileNameWithoutExtension(), true,
                          !manager.isFactoryPreset && userFiles[i].getFullPathName().equalsIgnoreCase (
                                                          manager.currentUserPresetFile.getFullPathName()));
    // Disabled placeholder, so the submenu is not empty. Its id lies just past the codes handled
    // as user presets.
    if (userFiles.isEmpty())
        userMenu.addItem (noUserPresetsId, "No user presets", false, false);

    // In the editor's look (its theme's colours and face); submenus follow their parent.
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSubMenu ("Factory", factoryMenu);
    menu.addSubMenu ("User", userMenu);
    menu.addSeparator();
    menu.addItem (saveUserPresetId, "Save current as user preset", true, false);
    // Greyed out unless a user preset is current; askToDeleteUserPreset tests the same condition
    // for callers that come by another way.
    menu.addItem (deleteUserPresetId, "Delete current user preset", manager.isUserPresetCurrent(), false);
    return menu;
}

void PresetBrowser::handlePresetMenuResult (int result)
{
    auto& manager = processor.presetManager;

    // Codes 1000 to 1999 are factory presets and 2000 to 2998 user presets, so 2003 loads the user
    // preset at index 3. The single codes 1 and 2 lie below both ranges, and anything else falls
    // through.
    if (result == saveUserPresetId)
        askToSaveUserPreset();
    else if (result == deleteUserPresetId)
        askToDeleteUserPreset();
    else if (result >= firstFactoryPresetId && result < firstFactoryPresetId + 1000)
        manager.loadFactoryPreset (result - firstFactoryPresetId);
    else if (result >= firstUserPresetId && result < noUserPresetsId)
        loadUserPresetAt (result - firstUserPresetId);

    // Saving and deleting have only opened a dialog by now; the repaint that shows their outcome
    // comes from saveUserPresetAs and deleteUserPreset.
    if (result != 0)
        repaint();
}

// Takes over a dialog made with new: the last argument of enterModalState has it deleted when it
// is dismissed, so callers must not delete it themselves.
void PresetBrowser::showDialog (juce::AlertWindow* dialog, std::function<void (PresetBrowser&, int)> onResult)
{
    // With no dialogLook set, the dialog keeps the look it would have anyway.
    if (dialogLook != nullptr)
        dialog->setLookAndFeel (dialogLook.get());
    // The modal manager deletes the dialog before its callback, so the look outlives the window using it.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis = juce::Component::SafePointer<PresetBrowser> (this),
                                  look = dialogLook, onResult = std::move (onResult)] (int result)
                                 {
                                     if (safeThis != nullptr)
                                         onResult (*safeThis, result);
                                 }),
                             true);
}

// Wraps showDialog so that onConfirm runs only for result 1. "Cancel" and the escape key give 0,
// which drops the action without a call.
void PresetBrowser::askToConfirm (const juce::String& title, const juce::String& question,
                                  const juce::String& action, std::function<void (PresetBrowser&)> onConfirm)
{
    auto* dialog = new juce::AlertWindow (title, question, juce::MessageBoxIconType::NoIcon, nullptr);
    // Registered without a shortcut key, unlike "Save" and "OK" in the other dialogs, because this
    // button replaces or deletes a file.
    dialog->addButton (action, 1);
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    showDialog (dialog,
                [onConfirm = std::move (onConfirm)] (PresetBrowser& browser, int result)
                {
                    if (result == 1)
                        onConfirm (browser);
                });
}

void PresetBrowser::askToSaveUserPreset()
{
    auto* dialog = new juce::AlertWindow (
        "Save user preset", "Name of the user preset:", juce::MessageBoxIconType::NoIcon, nullptr);
    // The field's name is the key under which the callback finds the typed text again.
    dialog->addTextEditor (nameField, processor.presetManager.proposedUserPresetName());
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog still exists while its callback runs; it is deleted right after.
    showDialog (dialog,
                [dialog] (PresetBrowser& browser, int result)
                {
                    // The first attempt goes out unconfirmed, so a name already in use leads to
                    // the replace question in saveUserPresetAs.
                    if (result == 1)
                        browser.saveUserPresetAs (dialog->getTextEditorContents (nameField), false);
                });
}

void PresetBrowser::showNotice (juce::MessageBoxIconType icon, const juce::String& message)
{
    auto* dialog = new juce::AlertWindow (productName, message, icon, nullptr);
    // Return and escape both close the notice. The result is ignored, hence the empty callback
    // below.
    dialog->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey),
                       juce::KeyPress (juce::KeyPress::escapeKey));
    showDialog (dialog, [] (PresetBrowser&, int) {});
}

void PresetBrowser::saveUserPresetAs (const juce::String& name, bool replaceConfirmed)
{
    using SaveResult = PresetManager::SaveResult;
    // The manager decides whether the name is free. Without confirmation it answers nameTaken for
    // an existing preset, and the second pass through this method carries replaceConfirmed as
    // true.
    const auto result = processor.presetManager.saveUserPreset (name, replaceConfirmed);

    if (result == SaveResult::nameTaken)
    {
        // The name is captured by value, since the answer arrives after this call has returned and
        // its reference parameter may be gone.
        askToConfirm ("Replace user preset",
                      "A user preset named \"" + name.trim() +
                          "\" already exists.\nReplace it with the present settings?",
                      "Replace", [name] (PresetBrowser& browser) { browser.saveUserPresetAs (name, true); });
    }
    else if (result == SaveResult::failed)
    {
        showNotice (juce::MessageBoxIconType::WarningIcon,
                    "The user preset \"" + name.trim() + "\" could not be saved.");
    }
    // Reached on each outcome, even while the replace question is still open, so a new name or a
    // cleared mark shows after a save.
    repaint();
}

void PresetBrowser::askToDeleteUserPreset()
{
    const auto& manager = processor.presetManager;
    // Without a current user preset there is no file to name in the question, so a notice gives
    // the reason instead: a factory preset is loaded, or the settings belong to no user preset.
    if (!manager.isUserPresetCurrent())
    {
        showNotice (juce::MessageBoxIconType::InfoIcon,
                    manager.isFactoryPreset ? "Factory presets cannot be deleted."
                                            : "The present settings are not saved as a user preset.");
        return;
    }

    // A copy rather than a reference: the manager's current file may change while the question is
    // open, and deleteUserPreset compares this copy with it.
    const auto file = manager.currentUserPresetFile;
    // Named as the user menu lists it.
    askToConfirm ("Delete user preset",
                  "Delete the user preset \"" + file.getFileNameWithoutExtension() +
                      "\"?\nThe present settings stay loaded.",
                  "Delete", [file] (PresetBrowser& browser) { browser.deleteUserPreset (file); });
}

void PresetBrowser::deleteUserPreset (const juce::File& confirmedFile)
{
    auto& manager = processor.presetManager;
    // The preset may have changed while the question was open; only the one the user saw named goes.
    if (!manager.isUserPresetCurrent() || manager.currentUserPresetFile != confirmedFile)
        return;

    // The manager's call takes no file and acts on whichever preset is current, so the comparison
    // above must come first.
    if (!manager.deleteCurrentUserPreset())
        showNotice (juce::MessageBoxIconType::WarningIcon, "The user preset file could not be deleted.");
    repaint();
}

void PresetBrowser::refreshName (const juce::String& displayName)
{
    // shownName is set only in paint, so the comparison is with what was last drawn. Unchanged
    // names cost no repaint on the timer ticks.
    if (displayName != shownName)
        repaint();
}

void PresetBrowser::loadUserPresetAt (int index)
{
    // The folder may have changed since the menu was built; a vanished entry is simply ignored.
    const auto files = processor.presetManager.getUserPresetFiles();
    // Only the upper end needs a test here, as handlePresetMenuResult passes on codes from 2000
    // upwards and the index cannot be negative.
    if (index < files.size())
        processor.presetManager.loadUserPreset (files[index]);
}

void PresetBrowser::loadNextFactoryPreset()
{
    auto& manager = processor.presetManager;
    // Steps from the factory index even while a user preset is current. In a table of 10, index 9
    // gives 10, which is past the end and becomes 0.
    const int next = manager.currentFactoryIndex + 1;
    manager.loadFactoryPreset (next < (int)getFactoryPresets().size() ? next : 0);
}

void PresetBrowser::loadPreviousFactoryPreset()
{
    auto& manager = processor.presetManager;
    const int current = manager.currentFactoryIndex;
    // Both 0 and a negative index wrap to the last entry; in a table of 10, index 0 leads to 9.
    manager.loadFactoryPreset (current < 1 ? (int)getFactoryPresets().size() - 1 : current - 1);
}

// Tries three steps in order and returns at the first that fits: the nominal font, a smaller font,
// then a shortened text in the smallest font.
PresetBrowser::NameLayout PresetBrowser::layoutName (const juce::String& name, float width, float uiScale)
{
    const float nominal = nameFontHeight * uiScale;
    auto font = themeFont (nominal, true);
    const float fullWidth = font.getStringWidthFloat (name);
    // An empty name also returns here for a width of zero or more, so the division below has a
    // fullWidth above zero.
    if (fullWidth <= width)
        return {font, name};

    // Text width grows roughly in step with font height, so the ratio is an estimate and the name
    // is measured again. At scale 1 and a width of 100, a name 110 wide gets 12 * 100 / 110 =
    // 10.9, while one 150 wide would need 8 and stops at 0.8 * 12 = 9.6.
    font = font.withHeight (std::max (nominal * width / fullWidth, smallestNameScale * nominal));
    if (font.getStringWidthFloat (name) <= width)
        return {font, name};

    // Drop characters from the middle until the rest, joined by an ellipsis, fits.
    const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar)0x2026);
    // The head takes the extra character of an odd length, and the longer part loses one first.
    // "ABCDE" splits into "ABC" and "DE" and is tried as "AB…DE", "A…DE", "A…E", "…E" and "…".
    auto head = name.substring (0, (name.length() + 1) / 2);
    auto tail = name.substring ((name.length() + 1) / 2);
    while (head.isNotEmpty() || tail.isNotEmpty())
    {
        if (head.length() >= tail.length())
            head = head.dropLastCharacters (1);
        else
            tail = tail.substring (1);
        // Trimmed only for the trial, so no space stands beside the ellipsis while head and tail
        // keep their own for the next round.
        const auto shortened = head.trimEnd() + ellipsis + tail.trimStart();
        if (font.getStringWidthFloat (shortened) <= width)
            return {font, shortened};
    }
    // Reached when even the lone ellipsis is wider than the box, for example at width 0. It is
    // returned all the same, so the text can be wider than asked for.
    return {font, ellipsis};
}

juce::Rectangle<float> PresetBrowser::nameBox() const
{
    // At scale 1 each side takes 2 + 30 + 4 = 36 pixels, so a bar 200 wide and 30 high gives a
    // name box 128 wide and 22 high at (36, 4). The limits at zero keep a very small bar from
    // producing negative sizes.
    const float sideWidth = (edgeMargin + arrowBoxWidth + boxGap) * uiScale;
    return {sideWidth, edgeMargin * 2.0f * uiScale, std::max ((float)getWidth() - 2.0f * sideWidth, 0.0f),
            std::max ((float)getHeight() - edgeMargin * 4.0f * uiScale, 0.0f)};
}

PresetBrowser::NameLayout PresetBrowser::currentNameLayout() const
{
    // Measures against the same area that paint draws into, so a name that fits here fits on
    // screen.
    return layoutName (processor.presetManager.displayName(), nameTextArea().getWidth(), uiScale);
}

juce::Rectangle<float> PresetBrowser::nameTextArea() const
{
    return nameBox().reduced (textInset * uiScale, 0.0f);
}

void PresetBrowser::mouseDown (const juce::MouseEvent& event)
{
    // The click zone ends at 2 + 30 + 2 = 34 pixels at scale 1, midway between the arrow box,
    // which ends at 32, and the name box, which starts at 36. Height is not tested, so the margins
    // above and below the boxes react too.
    const float arrowEdge = (edgeMargin + arrowBoxWidth + edgeMargin) * uiScale;
    if (event.position.x <= arrowEdge)
        loadPreviousFactoryPreset();
    else if (event.position.x > (float)getWidth() - arrowEdge)
        loadNextFactoryPreset();
    else
        showPresetMenu();

    repaint();
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const bool dark = usesDarkLook (themeManager);
    // Three cases: dark brown on the light look, cream on the dark look with a theme manager, and
    // white when the dark look is used without one.
    const auto textColour = !dark                     ? juce::Colour (0xff2d241e)
                            : themeManager != nullptr ? juce::Colour (0xffe5d4b8)
                                                      : juce::Colours::white;
    const auto boxColour = juce::Colour (dark ? 0xf50d0a08 : 0xf5eee6da);

    const auto box = nameBox();
    g.setColour (boxColour);
    g.fillRoundedRectangle (box, boxCorner);

    // Recorded here, at the moment of drawing, because refreshName uses it to tell whether the bar
    // is out of date.
    shownName = processor.presetManager.displayName();
    const auto name = currentNameLayout();
    g.setColour (textColour);
    g.setFont (name.font);
    // The last argument turns off JUCE's own ellipsis, as layoutName has already shortened the
    // text in its middle.
    g.drawText (name.text, nameTextArea(), juce::Justification::centred, false);

    const float arrowWidth = arrowBoxWidth * uiScale;
    const float margin = edgeMargin * uiScale;
    // The arrow boxes take their top and height from the name box, which keeps the three in line.
    // In a bar 200 wide at scale 1 they span 2 to 32 and 168 to 198.
    const juce::Rectangle<float> previousBox (margin, box.getY(), arrowWidth, box.getHeight());
    const juce::Rectangle<float> nextBox ((float)getWidth() - margin - arrowWidth, box.getY(), arrowWidth,
                                          box.getHeight());

    g.setColour (boxColour);
    g.fillRoundedRectangle (previousBox, boxCorner);
    g.fillRoundedRectangle (nextBox, boxCorner);

    // 0xeb is 235 of 255, so the arrows are drawn at about 92 % opacity, slightly softer than the
    // name.
    g.setColour (textColour.withAlpha ((juce::uint8)0xeb));
    drawChevron (g, previousBox, true, uiScale);
    drawChevron (g, nextBox, false, uiScale);
}

// Nothing to place: the boxes are worked out from the current size whenever they are painted or
// clicked.
void PresetBrowser::resized() {}
} // namespace tharn
