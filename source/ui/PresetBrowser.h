#pragma once

#include "PluginProcessor.h"
#include "ui/ThemeManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tharn
{
/** The preset bar: the current preset's name between a previous and a next arrow, and a menu of factory
    and user presets with save and delete. It keeps no state: the name and ticks come from the processor's
    preset manager at paint and menu time. */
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

    /** Factory preset stepping, wrapping at both ends of the factory table. */
    void loadNextFactoryPreset();
    void loadPreviousFactoryPreset();

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    TharnMachineAudioProcessor& processor;
    ThemeManager* themeManager = nullptr;

private:
    void loadUserPresetAt (int index);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace tharn
