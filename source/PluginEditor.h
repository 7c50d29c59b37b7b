#pragma once

#include "PluginProcessor.h"
#include "ui/BitmapButton.h"
#include "ui/BitmapKnob.h"
#include "ui/BitmapMeter.h"
#include "ui/BitmapSlider.h"
#include "ui/CachedLayer.h"
#include "ui/FrameTicker.h"
#include "ui/LavaRing.h"
#include "ui/ModeSelector.h"
#include "ui/PresetBrowser.h"
#include "ui/ThemeLookAndFeel.h"
#include "ui/ThemeManager.h"
#include "ui/TipWindow.h"
#include "ui/WaveDisplay.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tharn
{
/** Layout arithmetic of the editor. Positions come in theme pixels (pixels of the theme's background) and
    are scaled to the window per axis, so the picture stretches rather than letterboxes. */
namespace EditorLayout
{
/** Scales x and width by scaleX, y and height by scaleY; each value is rounded on its own to nearest, ties
    to even, so neighbouring controls keep their gaps at every size. */
juce::Rectangle<int> scaleToEditor (juce::Rectangle<float> themeRect, float scaleX, float scaleY);

/** The theme's bounds for a named control; a name missing from the layout falls back to the built-in
    rectangle of the theme, while a name present with a malformed entry keeps its (empty) stored rectangle. */
juce::Rectangle<int> namedControlBounds (const BitmapTheme& theme, const juce::String& name, bool lightTheme);

/** A knob's square: its crop size centred on its centre. */
juce::Rectangle<float> knobBounds (const BitmapKnobAsset& asset);

/** Where a knob's value text sits; the rows of each theme's background give each row its own rule. */
juce::Rectangle<float> valueLabelBounds (const BitmapKnobAsset& asset, bool lightTheme, bool isMacro);

/** The lava ring's square: 2.7 times the macro knob's crop, centred on the knob. */
juce::Rectangle<float> lavaRingBounds (const BitmapKnobAsset& asset);

/** The window size for a "ui_size" value in percent and a theme size: 840 to 1680 pixels wide with the
    theme's aspect ratio. */
juce::Point<int> editorSize (float uiSizePercent, juce::Rectangle<int> themeBounds);

/** The theme's width over height; a degenerate theme keeps the window usable. */
double aspectRatio (juce::Rectangle<int> themeBounds);

/** The sizes the UI SIZE control offers, in percent, in the order it steps through them. */
inline constexpr std::array<float, 4> uiSizes{75.0f, 100.0f, 125.0f, 150.0f};

/** The window's scale for text and drawn details: 1 at the 100 % width of 1120 pixels. */
float uiScale (int editorWidth);

/** The size read-out for a window width: its scale in whole percent, so a window dragged by its corner
    reads what it is. */
juce::String uiSizeText (int editorWidth);

/** The largest of the offered sizes, up to the one asked for, whose window (the editor plus the frame
    around it) fits the screen area; with no area known the size asked for. Below 75 % nothing is smaller. */
float fittingUiSize (float requestedPercent, juce::Rectangle<int> themeBounds, juce::BorderSize<int> frame,
                     juce::Rectangle<int> screenArea);

/** Where a window goes so that it lies inside the screen area: where it is when it already does, else
    moved by the least distance. A window larger than the area keeps its place. */
juce::Rectangle<int> keepOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> screenArea);

/** A value typed into a read-out, in the parameter's plain units: the first number of the text, a "k"
    right after it multiplying by 1000 ("6.5 kHz"). Nothing when the text holds no number. */
std::optional<float> typedValue (const juce::String& text);
} // namespace EditorLayout

/** The tutorial's text, 22 lines. */
juce::String getQuickTutorialText();

/** The plug-in formats this build contains and its word size, as the About box lists them. */
juce::String getBuiltFormats();

/** The About box's text, 12 lines. */
juce::String getAboutText();

/** The maker's web site, manual, product page, video channel and support mail, from the build settings. */
namespace Links
{
juce::URL homePage();
juce::URL manualPage();
juce::URL productPage();
juce::URL videoChannel();
juce::URL supportMail();
/** The web site's host name, shown in the About box and its "Visit" button. */
juce::String websiteHost();
} // namespace Links
} // namespace tharn

/** The plug-in window: bitmap controls over a theme's background picture, kept at one of four sizes with
    the theme's aspect ratio, polling the processor's meters and displays and stepping its animation about
    every 33 ms. The ticks ride on the window's own frame callbacks, which also paint what a tick asked
    for: the editor starts no timer of its own. */
class TharnMachineAudioProcessorEditor : public juce::AudioProcessorEditor,
                                         public juce::TooltipClient,
                                         private juce::ComponentPeer::VBlankListener
{
public:
    /** Settings menu result codes. */
    enum SettingsMenuId
    {
        toggleThemeId = 1,
        quickTutorialId = 10,
        openManualId = 11,
        contactSupportId = 12,
        aboutId = 13,
        visualEffectsId = 14
    };

    explicit TharnMachineAudioProcessorEditor (TharnMachineAudioProcessor& processorToEdit);
    ~TharnMachineAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseUp (const juce::MouseEvent& event) override;
    bool keyPressed (const juce::KeyPress& key) override;
    /** One poll of the processor and one animation step. */
    void tick();
    /** Whether the ticks run: only while the editor sits in a window. */
    bool isTicking() const noexcept { return frameSource != nullptr; }
    /** Hints for the save and delete icons painted on the background, under the mouse. */
    juce::String getTooltip() override;
    juce::String tooltipAt (juce::Point<int> position) const;
    void parentHierarchyChanged() override;

    /** Applies the "theme" parameter: colours at once, a new layout and a repaint when the theme changed. */
    void updateTheme();
    /** Whether the wave display and lava ring animate; kept with the plug-in state. */
    bool visualsEnabled() const;
    /** Sets the size limits and the window size from "ui_size" and the current theme. A size whose window
        would not fit the screen is refused in favour of the largest that does; a standalone window is moved
        first, so that it never reaches past the screen's usable area, not even for a moment. */
    void applyUiSize();

    /** The usable area of the display the window is on; empty when no display is known. */
    juce::Rectangle<int> screenArea() const;

    juce::PopupMenu createSettingsMenu() const;
    void handleSettingsMenuResult (int result);
    void showQuickTutorial();
    void showAboutDialog();

    /** One rotary knob with its value text. */
    struct KnobControl
    {
        juce::String paramID;
        juce::String title;
        juce::String subtitle;
        juce::String layoutKey;
        std::unique_ptr<tharn::BitmapKnob> knob;
        std::unique_ptr<juce::Label> valueLabel;
    };

    TharnMachineAudioProcessor& processor;
    tharn::ThemeManager themeManager;
    /** Menus, dialogs and text fields in the theme's colours and face. Shared with open dialogs, which may
        outlive the editor. */
    std::shared_ptr<tharn::ThemeLookAndFeel> lookAndFeel = std::make_shared<tharn::ThemeLookAndFeel>();

    std::vector<std::unique_ptr<KnobControl>> knobControls;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboBoxAttachments;

    tharn::PresetBrowser presetBrowser;
    tharn::ModeSelector modeSelector;
    tharn::WaveDisplay waveDisplay;
    tharn::LavaRing lavaRing;
    tharn::BitmapMeter inputMeter, outputMeter;
    tharn::BitmapSlider inputGainSlider, outputGainSlider;
    tharn::BitmapButton bypassButton{"BYPASS"};
    tharn::BitmapButton abButton{"A / B"};
    tharn::BitmapButton copyAbButton{"A > B"};
    tharn::BitmapButton settingsButton{"THEME"};
    tharn::BitmapButton oversampleButton{"OVERSAMPLE"};
    tharn::BitmapButton uiSizeButton{"UI SIZE"};
    juce::ComboBox oversampleBox;
    juce::ComboBox uiSizeBox;
    juce::Label inputValueLabel, outputValueLabel;

    /** The footer credit as painted last; empty until the first paint, so it cannot be clicked before. */
    juce::Rectangle<int> creditArea;
    /** The ground and background picture, which change only with the theme and size. */
    tharn::CachedLayer backdrop;
    int lastThemeIndex = -1;
    float lastUiSize = -1.0f;
    int lastBaseWidth = 0;
    // The size and theme width seen at the last tick, applied once they hold for a tick.
    float pendingUiSize = -1.0f;
    int pendingBaseWidth = 0;

    /** Opens a web or mail link; every link of the editor and its dialogs goes through here. */
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url)
    { url.launchInDefaultBrowser(); };

    /** Shows the controls' tooltips inside the window, as plug-in hosts and the Standalone both allow. */
    tharn::TipWindow tooltipWindow{*this};

private:
    void onVBlank() override;
    /** Follows the window the editor sits in, if any, for its frame callbacks. */
    void attachToFrames (juce::ComponentPeer* peer);

    void addKnob (const juce::String& paramID, const juce::String& title, const juce::String& subtitle,
                  bool isMacro, double defaultValue);
    void styleLabel (juce::Label& label);
    /** Lets a value be typed into a read-out after a double-click on it. */
    void makeTypeable (juce::Label& label, const juce::String& paramID);
    juce::Colour valueTextColour() const;
    /** The first three steps of a theme update; true when the theme index changed. */
    bool applyThemeParameter();
    void refreshValueTexts();
    /** Whether any parameter moved since the last call; the value texts need refreshing only then. */
    bool parametersChangedSinceLastLook();
    void refreshMeters();
    void feedVisuals();
    /** Repaints the parts of the picture that show state no control repaints by itself, where it changed;
        `presetName` is the preset manager's display name of this tick. */
    void refreshShownState (const juce::String& presetName);

    void showSettingsMenu();
    void switchABSlot();
    void stepOversample();
    void stepUiSize();
    void uiSizeBoxChanged();

    void paintValueBox (juce::Graphics& g, juce::Rectangle<float> themeBox, const juce::String& text) const;
    /** A dialog in the theme's look; its callback keeps the look alive as long as the dialog. */
    void showThemedDialog (std::unique_ptr<juce::AlertWindow> dialog, std::function<void (int)> onResult);
    /** The window around the editor: its frame, and whether it is ours to move (a standalone window). */
    juce::BorderSize<int> windowFrame() const;
    void paintBackdrop (juce::Graphics& g) const;
    /** Draws the kept backdrop picture, painting it first when the theme or size changed. */
    void drawBackdrop (juce::Graphics& g);
    std::uint64_t backdropKey() const;
    void paintFooterCredit (juce::Graphics& g, juce::Rectangle<float> themeArea);
    void setUiSize (float percent);
    bool lightTheme() const noexcept { return themeManager.current != 0; }
    float scaleX() const;
    float scaleY() const;
    juce::Rectangle<int> scaled (juce::Rectangle<float> themeRect) const;

    /** What the last tick saw of the state shown by the editor's own picture, the mode panel, the preset bar
        and the wave display's description. */
    struct ShownState
    {
        juce::String oversampleText, uiSizeText, presetName;
        bool bypassed = false;
        bool slotB = false;
        int mode = -1;
        int displayView = -1;
    };
    ShownState shownState;
    std::vector<float> shownParameterValues;

    /** A parameter the editor shows or steps, found by ID once, as every tick reads some of them. One the
        tree lacks reads as 0 and shows no text. */
    class ShownParameter
    {
    public:
        ShownParameter (juce::AudioProcessorValueTreeState& parameters, const juce::String& id);
        bool exists() const noexcept { return parameter != nullptr; }
        float value() const;
        juce::String text() const;

    private:
        const juce::RangedAudioParameter* parameter;
    };
    const ShownParameter themeParameter{processor.parameters, tharn::ParamID::theme};
    const ShownParameter uiSizeParameter{processor.parameters, tharn::ParamID::uiSize};
    const ShownParameter oversampleParameter{processor.parameters, tharn::ParamID::oversample};
    const ShownParameter bypassParameter{processor.parameters, tharn::ParamID::bypass};
    const ShownParameter modeParameter{processor.parameters, tharn::ParamID::mode};
    const ShownParameter inputGainParameter{processor.parameters, tharn::ParamID::inputGain};
    const ShownParameter outputGainParameter{processor.parameters, tharn::ParamID::outputGain};

    /** The value texts' colour as last given to the labels; none before the first theme is applied. */
    std::optional<juce::Colour> appliedTextColour;
    juce::ComponentPeer* frameSource = nullptr;
    tharn::FrameTicker frameTicker{33.0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TharnMachineAudioProcessorEditor)
};
