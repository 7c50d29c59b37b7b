#pragma once

#include "PluginProcessor.h"
#include "ui/ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tharn
{
/** The preset bar: the current preset's name between a previous and a next arrow, marked " *" while the
    values differ from what the preset holds, and a menu of factory and user presets with save and delete.
    The name and ticks come from the processor's preset manager at paint and menu time. Saving asks for a
    name and asks again before a preset file is replaced; deleting asks first. */
class PresetBrowser : public juce::Component
{
public:
    /** Menu result codes; factory and user items add their index to the first id of their range. */
    enum MenuId
    {
        saveUserPresetId = 1,
        deleteUserPresetId = 2,
        firstFactoryPresetId = 1000,
        firstUserPresetId = 2000,
        noUserPresetsId = 2999
    };

    explicit PresetBrowser (TharnMachineAudioProcessor& processorToBrowse);
    ~PresetBrowser() override;

    /** Opens the preset menu asynchronously at the bar; also bound to the editor's down-arrow key. */
    void showPresetMenu();

    /** The preset menu as it stands now: ticks and enabled items follow the preset manager. */
    juce::PopupMenu createPresetMenu() const;

    /** Acts on a result code of the preset menu; 0 (dismissed) and unknown codes change nothing. */
    void handlePresetMenuResult (int result);

    /** Opens the name dialog, proposing the present name; its "Save" calls saveUserPresetAs. */
    void askToSaveUserPreset();

    /** Saves the present values as a user preset of that name. When a preset file of that name exists and
        replacing it is not yet confirmed, nothing is written and a dialog asks; its "Replace" calls this
        again with the confirmation. A failure is reported in a message box. */
    void saveUserPresetAs (const juce::String& name, bool replaceConfirmed);

    /** Opens the delete confirmation for the current user preset, or says why there is nothing to delete;
        its "Delete" calls deleteUserPreset with the file it named. */
    void askToDeleteUserPreset();

    /** Deletes the confirmed preset file if it is still the current preset; the values stay loaded. */
    void deleteUserPreset (const juce::File& confirmedFile);

    /** Repaints when the shown name, or its unsaved mark, is no longer the preset manager's `displayName`;
        the editor calls it on every timer tick, so host automation and A/B switches show at once. */
    void refreshName (const juce::String& displayName);

    /** Factory preset stepping, wrapping at both ends of the factory table. */
    void loadNextFactoryPreset();
    void loadPreviousFactoryPreset();

    /** The preset name as drawn into a box of the given width: the font, made smaller when the name needs
        it, and the text, shortened in its middle only when even the smallest font is too wide, so that the
        end of the name (a user preset's "User", a marker) always shows. */
    struct NameLayout
    {
        juce::Font font;
        juce::String text;
    };
    static NameLayout layoutName (const juce::String& name, float width, float uiScale);

    /** The box of the name, between the two arrow boxes, and the current preset's name as drawn in it. */
    juce::Rectangle<float> nameBox() const;
    NameLayout currentNameLayout() const;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    TharnMachineAudioProcessor& processor;
    ThemeManager* themeManager = nullptr;
    /** The window's scale, 1 at 100 %: arrows, margins and text grow with it. */
    float uiScale = 1.0f;
    /** The look the browser's dialogs take; shared, so a dialog left open outlives the editor safely. */
    std::shared_ptr<juce::LookAndFeel> dialogLook;

private:
    juce::Rectangle<float> nameTextArea() const;
    void loadUserPresetAt (int index);
    /** Shows a dialog asynchronously; its answer reaches the browser only while the browser exists. */
    void showDialog (juce::AlertWindow* dialog, std::function<void (PresetBrowser&, int)> onResult);
    /** A message with an "OK" button. */
    void showNotice (juce::MessageBoxIconType icon, const juce::String& message);
    /** A question with the action's button and "Cancel" (also the escape key, so the safe answer). */
    void askToConfirm (const juce::String& title, const juce::String& question, const juce::String& action,
                       std::function<void (PresetBrowser&)> onConfirm);

    juce::String shownName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace tharn
