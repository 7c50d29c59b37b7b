/*
 * Builds and runs the plug-in's window: themed picture backgrounds, with controls placed in theme
 * pixels and scaled to the editor's size. The constructor wires the controls to the processor's
 * parameters. After that a tick, driven by the window's vertical blank, polls theme, parameters,
 * meters and A/B slot and touches just what differs from the values remembered last time. Layout
 * arithmetic sits in free functions that take their inputs as arguments, and the component methods
 * feed them the current theme, window frame and screen. Dialogs and menus run asynchronously, so
 * their callbacks must cope with the editor having gone.
 */
#include "PluginEditor.h"

#include "presets/FactoryPresets.h"

namespace tharn
{
namespace
{
// The switch for the visual effects is a plain property of the state tree rather than a parameter.
// visualsEnabled() and the settings menu both go through this one name, so they must keep sharing
// it.
const juce::Identifier visualsEnabledProperty{"visualsEnabled"};
const juce::String productName{JucePlugin_Name};

// Non-ASCII punctuation of the dialog texts, spelled as UTF-8.
const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");
const juce::String middleDot = juce::String::fromUTF8 ("\xc2\xb7");
const juce::String copyrightSign = juce::String::fromUTF8 ("\xc2\xa9");

/** A control's built-in place in each theme, for layouts that do not name it. */
struct ControlFallback
{
    // Has to match the name that resized() hands to place(), letter for letter. A name found
    // neither in the theme nor here yields an empty rectangle, which leaves the control with no
    // size.
    const char* name;
    juce::Rectangle<int> dark;
    juce::Rectangle<int> light;
};

// Positions are in theme pixels, before scaling. The first three entries are alike in both themes;
// the others differ because the light picture is laid out on a larger canvas. The array length is
// spelled out, so a new entry needs the count raised as well.
const std::array<ControlFallback, 15> controlFallbacks{{
    {"preset_bar", {26, 24, 210, 33}, {26, 24, 210, 33}},
    {"mode_panel", {98, 310, 146, 134}, {98, 310, 146, 134}},
    {"wave_display", {405, 342, 315, 91}, {405, 342, 315, 91}},
    {"input_meter", {12, 125, 16, 198}, {31, 150, 18, 203}},
    {"output_meter", {1109, 125, 16, 198}, {1415, 150, 18, 203}},
    {"input_gain", {26, 126, 28, 196}, {48, 130, 33, 242}},
    {"output_gain", {1137, 126, 28, 196}, {1452, 128, 36, 247}},
    {"input_value", {27, 342, 46, 19}, {36, 381, 61, 24}},
    {"output_value", {1124, 342, 46, 19}, {1439, 381, 61, 24}},
    {"ab", {850, 25, 58, 28}, {1102, 25, 70, 33}},
    {"copy_ab", {910, 25, 64, 28}, {1174, 25, 72, 33}},
    {"settings", {1136, 24, 36, 34}, {1460, 24, 40, 38}},
    {"ui_size", {1008, 24, 120, 34}, {1296, 24, 138, 36}},
    {"oversample", {110, 449, 58, 24}, {142, 503, 72, 30}},
    {"bypass", {1098, 444, 94, 30}, {1400, 513, 132, 25}},
}};

/** A rectangle given per theme in theme pixels. */
struct ThemedRect
{
    // Both rectangles are in the pixels of their own theme's picture, so they go through scaled()
    // before they are compared with mouse positions or painted.
    juce::Rectangle<float> dark;
    juce::Rectangle<float> light;

    juce::Rectangle<float> in (bool lightTheme) const { return lightTheme ? light : dark; }
};

// Areas painted on the backgrounds.
const ThemedRect oversampleValueBox{{116, 456, 36, 15}, {145, 505, 66, 25}};
// The size read-out is painted by the editor itself, inside the area of the "ui_size" button that
// lies above it. Moving the button in a layout does not move this box.
const ThemedRect uiSizeValueBox{{1076, 31, 48, 18}, {1334, 24, 98, 34}};
const ThemedRect bypassDot{{1158, 461, 9, 9}, {1495, 520, 11, 11}};
const ThemedRect slotBDot{{906, 36, 6, 6}, {1168, 37, 7, 7}};
const ThemedRect footerCredit{{820, 449, 260, 24}, {1030, 515, 330, 20}};
const ThemedRect savePresetArea{{290, 24, 36, 42}, {360, 22, 44, 48}};
const ThemedRect deletePresetArea{{334, 24, 42, 42}, {412, 22, 46, 48}};

constexpr int minimumEditorWidth = 840;
constexpr int defaultEditorWidth = 1120;
constexpr int maximumEditorWidth = 1680;

/** Accessibility notifications go out only when a description really changes. */
void describe (juce::Component& component, const juce::String& description)
{
    // Refreshing runs again whenever a parameter moves, and most controls then get the text they
    // already have. Comparing first keeps a screen reader from being told the same thing over and
    // over.
    if (component.getDescription() != description)
        component.setDescription (description);
}

juce::String joinLines (const juce::StringArray& lines)
{
    return lines.joinIntoString ("\n");
}
} // namespace

namespace EditorLayout
{
// Position and size are rounded separately rather than edge by edge, so two theme rectangles of
// the same size stay the same size on screen wherever they sit. At a scale of 0.7, a rectangle at
// x 26 and 210 wide lands at 18 and is 147 wide.
juce::Rectangle<int> scaleToEditor (juce::Rectangle<float> themeRect, float scaleX, float scaleY)
{
    return {juce::roundToInt (themeRect.getX() * scaleX), juce::roundToInt (themeRect.getY() * scaleY),
            juce::roundToInt (themeRect.getWidth() * scaleX),
            juce::roundToInt (themeRect.getHeight() * scaleY)};
}

// The theme's own layout wins over the built-in table. With the name in neither, the result is an
// empty rectangle and not an error.
juce::Rectangle<int> namedControlBounds (const BitmapTheme& theme, const juce::String& name, bool lightTheme)
{
    if (const auto stored = theme.components.find (name); stored != theme.components.end())
        return stored->second;

    for (const auto& fallback : controlFallbacks)
        if (name == fallback.name)
            return lightTheme ? fallback.light : fallback.dark;

    return {};
}

// The asset gives the knob's centre, while bounds need a top left corner, so half of the crop is
// taken off each way. A 100 by 80 crop centred at (300, 200) starts at (250, 160).
juce::Rectangle<float> knobBounds (const BitmapKnobAsset& asset)
{
    const auto width = (float)asset.crop.getWidth();
    const auto height = (float)asset.crop.getHeight();
    return {asset.center.x - width / 2.0f, asset.center.y - height / 2.0f, width, height};
}

// Labels are centred on the knob's x, and the knob's centre height decides which row it belongs
// to. The light theme puts each row at a fixed y, so labels line up even when crops differ in
// height; the dark theme hangs them from the bottom edge of the crop.
juce::Rectangle<float> valueLabelBounds (const BitmapKnobAsset& asset, bool lightTheme, bool isMacro)
{
    const auto cx = asset.center.x;
    const auto cy = asset.center.y;
    const auto cropWidth = (float)asset.crop.getWidth();
    const auto bottom = cy + (float)asset.crop.getHeight() / 2.0f;

    if (lightTheme)
    {
        if (isMacro)
            return {cx - 45.0f, 298.0f, 90.0f, 26.0f};
        if (cy < 330.0f)
            return {cx - 46.0f, 289.0f, 92.0f, 26.0f};
        return {cx - 34.0f, 466.0f, 68.0f, 22.0f};
    }

    if (isMacro)
        return {cx - 39.0f, bottom + 2.0f, 78.0f, 24.0f};
    if (cy < 300.0f)
        return {cx - 38.0f, bottom + 20.0f, 76.0f, 24.0f};

    // Lower-row labels in the dark theme follow the knob's width but never get narrower than 58: a
    // crop 60 wide would give 51 and is raised to 58, while one 100 wide gives 85.
    const float labelWidth = std::max (0.85f * cropWidth, 58.0f);
    return {cx - labelWidth / 2.0f, bottom - 3.0f, labelWidth, 20.0f};
}

juce::Rectangle<float> lavaRingBounds (const BitmapKnobAsset& asset)
{
    const auto cropWidth = (float)asset.crop.getWidth();
    const auto cropHeight = (float)asset.crop.getHeight();
    return {asset.center.x - cropWidth / 2.0f - 0.85f * cropWidth,
            asset.center.y - cropHeight / 2.0f - 0.85f * cropHeight, std::max (2.7f * cropWidth, 0.0f),
            std::max (2.7f * cropHeight, 0.0f)};
}

double aspectRatio (juce::Rectangle<int> themeBounds)
{
    // Heights below 2 count as 1, so an empty theme never causes a division by zero.
    const int height = themeBounds.getHeight() >= 2 ? themeBounds.getHeight() : 1;
    const double aspect = (double)themeBounds.getWidth() / height;
    // A theme without a width would give an infinitely tall window; treat it as square instead.
    return aspect > 0.0 ? aspect : 1.0;
}

// 100 % stands for a width of 1120, and the height follows from the theme's shape. The width stays
// between 840 and 1680 whatever is asked for. For a 1200 by 480 theme, 125 % gives 1400 by 560,
// and 200 % is held at 1680 by 672.
juce::Point<int> editorSize (float uiSizePercent, juce::Rectangle<int> themeBounds)
{
    const double scale = 0.01 * uiSizePercent;
    const int width = scale < 0.75 ? minimumEditorWidth : (int)(std::min (scale, 1.5) * defaultEditorWidth);
    return {width, (int)(width / aspectRatio (themeBounds))};
}

float uiScale (int editorWidth)
{
    return (float)editorWidth / (float)defaultEditorWidth;
}

// Works from the real window width and not from the "ui_size" parameter, so it stays true while a
// corner is dragged: 1400 pixels read "125 %", 1000 pixels read "89 %".
juce::String uiSizeText (int editorWidth)
{
    return juce::String (juce::roundToInt (100.0f * uiScale (editorWidth))) + " %";
}

// Returns the requested size when it fits, otherwise the largest listed size below it that does.
// For a 1200 by 480 theme without a frame on a 1366 by 768 screen, 150 % needs 1680 pixels and 125
// % needs 1400, so 100 % with 1120 is chosen.
float fittingUiSize (float requestedPercent, juce::Rectangle<int> themeBounds, juce::BorderSize<int> frame,
                     juce::Rectangle<int> screenArea)
{
    const auto fits = [&] (float percent)
    {
        const auto size = editorSize (percent, themeBounds);
        return size.x + frame.getLeftAndRight() <= screenArea.getWidth() &&
               size.y + frame.getTopAndBottom() <= screenArea.getHeight();
    };

    // An empty area means that the screen is not known, in which case the request is taken as it
    // is.
    if (screenArea.isEmpty() || fits (requestedPercent))
        return requestedPercent;
    // The list is walked from its end, so uiSizes must stay in ascending order for the first hit
    // to be the largest size that fits.
    for (auto size = uiSizes.rbegin(); size != uiSizes.rend(); ++size)
        if (*size < requestedPercent && fits (*size))
            return *size;
    // Nothing fits, so the first entry is used even though it reaches past the screen; the window
    // needs some size.
    return uiSizes.front();
}

// Moves the window and never resizes it. A window 400 wide at x 900 on a screen from 0 to 1200 is
// pushed back to x 800. Since constrainedWithin() shrinks a rectangle larger than the area, such a
// window is returned untouched before that call.
juce::Rectangle<int> keepOnScreen (juce::Rectangle<int> window, juce::Rectangle<int> screenArea)
{
    if (screenArea.isEmpty() || window.getWidth() > screenArea.getWidth() ||
        window.getHeight() > screenArea.getHeight())
        return window;
    return window.constrainedWithin (screenArea);
}

// Takes the leading number and treats what follows as a unit. "-3,5 dB" gives -3.5 and "2 kHz"
// gives 2000, while "dB" has no digit and gives nothing. A comma is a decimal point and never a
// thousands separator, so "1,200" reads as 1.2.
std::optional<float> typedValue (const juce::String& text)
{
    const auto number = text.trimStart().initialSectionContainingOnly ("+-0123456789.,");
    if (!number.containsAnyOf ("0123456789"))
        return std::nullopt;

    // getFloatValue() understands a point alone, hence the replacement. The unit is then cut from
    // the same trimmed text, so that the length of the number is the right offset into it.
    const auto value = number.replaceCharacter (',', '.').getFloatValue();
    const auto unit = text.trimStart().substring (number.length()).trimStart();
    return unit.startsWithIgnoreCase ("k") ? value * 1000.0f : value;
}
} // namespace EditorLayout

namespace Links
{
juce::URL homePage()
{
    return juce::URL (THARN_COMPANY_WEBSITE);
}

juce::URL manualPage()
{
    return juce::URL (THARN_MANUAL_URL);
}

juce::URL productPage()
{
    return juce::URL (THARN_PRODUCT_URL);
}

juce::URL videoChannel()
{
    return juce::URL (THARN_VIDEO_URL);
}

juce::URL supportMail()
{
    // The subject is part of a URL, so its spaces have to be written as %20.
    return juce::URL ("mailto:" THARN_SUPPORT_EMAIL "?subject=The%20Tharn%20Device%20support");
}

// Derived from the home page, so the host shown in the footer, the About text and the About button
// cannot drift away from the link they open.
juce::String websiteHost()
{
    return homePage().getDomain();
}
} // namespace Links

// The lines are broken by hand and the columns padded with spaces. TutorialWindow neither wraps
// nor scrolls this text, and it takes the dialog's width from the longest line, so an overlong
// line widens the whole dialog.
juce::String getQuickTutorialText()
{
    return joinLines (
        {"THARN (centre knob) is the master macro.",
         "  Push it harder and the engine starts to forget your signal",
         "  incorrectly " + emDash + " reverse delay smears, pitch drifts, the",
         "  texture collapses.",
         "",
         "SHAPE PARAMETERS (around Tharn):",
         "  Memory     - delay time",
         "  Confession - reverse delay amount",
         "  Burden     - low-end weight",
         "  Shame      - high-frequency damping",
         "  Spiral     - modulation / pitch drift",
         "  Erase      - degradation + dropouts",
         "",
         "MODE (left side): six different emotional states the engine",
         "  cycles through: Confession, Buried, Aftermath, Relapse,",
         "  The Weight, Absolution.",
         "",
         "DECAY " + middleDot + " COLLAPSE " + middleDot + " MIX control the tail length, chaos amount",
         "  and dry/wet blend.",
         "",
         "Try preset \"Aftermath Cathedral\" first. Push Tharn past 60%.",
         "Double-click a knob, or alt-click it, to return it to its default."});
}

// Lists the formats enabled for the build, not the one now running, followed by the pointer width:
// 8 bytes give "64-bit". A build with two formats reads like "VST3 · Standalone · 64-bit".
juce::String getBuiltFormats()
{
    juce::StringArray formats;
#if JucePlugin_Build_VST3
    formats.add ("VST3");
#endif
#if JucePlugin_Build_AU
    formats.add ("AU");
#endif
#if JucePlugin_Build_LV2
    formats.add ("LV2");
#endif
#if JucePlugin_Build_Standalone
    formats.add ("Standalone");
#endif
    formats.add (juce::String (8 * (int)sizeof (void*)) + "-bit");
    return formats.joinIntoString (" " + middleDot + " ");
}

juce::String getAboutText()
{
    return joinLines ({THARN_PRODUCT_SUBTITLE, "Version " THARN_VERSION_STRING, "", THARN_MAKER_CREDIT,
                       THARN_AUTHOR_CREDIT, "", "\"Tharn is a memory that never decays.\"", "",
                       Links::websiteHost() + "  " + middleDot + "  " THARN_SUPPORT_EMAIL, getBuiltFormats(),
                       "", copyrightSign + " " THARN_COPYRIGHT_YEAR " " JucePlugin_Manufacturer});
}
} // namespace tharn

using namespace tharn;

// The order matters in several places: a label is styled before it is made typeable, controls
// exist before they are attached to parameters, and the first sizing comes last because it lays
// out everything created above it.
TharnMachineAudioProcessorEditor::TharnMachineAudioProcessorEditor (
    TharnMachineAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , processor (processorToEdit)
    , presetBrowser (processorToEdit)
    , modeSelector (processorToEdit.parameters)
{
    setLookAndFeel (lookAndFeel.get());
    setResizable (true, true);
    setWantsKeyboardFocus (true);
    // The ground and the background picture cover every pixel, so nothing behind the editor is painted.
    setOpaque (true);

    addAndMakeVisible (presetBrowser);
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (waveDisplay);
    addAndMakeVisible (lavaRing);
    lavaRing.toBack();
    lavaRing.setEffectsEnabled (visualsEnabled());
    // The ring keeps the part of the backdrop behind it together with its glow, and the editor paints
    // nothing under it.
    lavaRing.setGround (
        [this]
        {
            // The slice behind the ring depends on the picture, on the window size that stretches
            // it and on where the ring sits. Anything added to the backdrop that can change on its
            // own has to enter this key, or the ring keeps showing the old slice.
            return CachedLayer::keyOf ({backdropKey(), static_cast<std::uint64_t> (getWidth()),
                                        static_cast<std::uint64_t> (getHeight()),
                                        static_cast<std::uint64_t> (lavaRing.getX()),
                                        static_cast<std::uint64_t> (lavaRing.getY())});
        },
        [this] (juce::Graphics& g)
        {
            // Shifts the drawing so that the part of the backdrop under the ring lands at the
            // layer's own origin. With the ring at (200, 80), the editor's top left corner is
            // drawn at (-200, -80).
            g.setOrigin (-lavaRing.getPosition());
            drawBackdrop (g);
        });

    for (auto* child : std::initializer_list<juce::Component*>{
             &inputMeter, &outputMeter, &inputGainSlider, &outputGainSlider, &bypassButton, &abButton,
             &settingsButton, &oversampleBox, &uiSizeBox, &oversampleButton, &uiSizeButton, &inputValueLabel,
             &outputValueLabel})
        addAndMakeVisible (child);

    copyAbButton.setVisible (false);
    copyAbButton.setEnabled (false);

    // The order of these calls is also the order in knobControls. The last argument is the
    // double-click return value in plain units, and it is the same figure that ParameterSnapshot
    // starts with, so a changed default has to be carried through to both.
    addKnob (ParamID::memory, "MEMORY", "DELAY TIME", false, 550.0);
    addKnob (ParamID::confession, "CONFESSION", "REVERSE", false, 42.0);
    addKnob (ParamID::burden, "BURDEN", "LOW END", false, 63.0);
    addKnob (ParamID::tharn, "THARN", "INTENSITY", true, 72.0);
    addKnob (ParamID::shame, "SHAME", "HIGH CUT", false, 5200.0);
    addKnob (ParamID::spiral, "SPIRAL", "MODULATION", false, 38.0);
    addKnob (ParamID::erase, "ERASE", "DEGRADATION", false, 46.0);
    addKnob (ParamID::punishment, "PUNISHMENT", "FEEDBACK", false, 58.0);
    addKnob (ParamID::decay, "DECAY", "TAIL LENGTH", false, 6.2);
    addKnob (ParamID::collapse, "COLLAPSE", "CHAOS", false, 37.0);
    addKnob (ParamID::mix, "MIX", "DRY / WET", false, 54.0);

    // The controls share a pointer to the editor's one theme manager. Switching its current theme
    // therefore reaches them without a message, and a repaint is enough to show it.
    inputGainSlider.themeManager = &themeManager;
    outputGainSlider.themeManager = &themeManager;
    inputMeter.themeManager = &themeManager;
    outputMeter.themeManager = &themeManager;
    presetBrowser.themeManager = &themeManager;
    presetBrowser.dialogLook = lookAndFeel;
    modeSelector.themeManager = &themeManager;
    waveDisplay.themeManager = &themeManager;
    lavaRing.themeManager = &themeManager;
    for (auto* button :
         {&bypassButton, &abButton, &copyAbButton, &settingsButton, &oversampleButton, &uiSizeButton})
        button->themeManager = &themeManager;

    auto& parameters = processor.parameters;
    bypassButton.setClickingTogglesState (true);
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        parameters, ParamID::inputGain, inputGainSlider));
    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        parameters, ParamID::outputGain, outputGainSlider));
    if (parameters.getParameter (ParamID::bypass) != nullptr)
        buttonAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
            parameters, ParamID::bypass, bypassButton));

    // Item IDs start at 1 because JUCE keeps 0 for "nothing selected". The item order has to
    // follow the order of the "oversample" choices.
    oversampleBox.addItemList ({"Off", "2x", "4x"}, 1);
    uiSizeBox.addItemList ({"75%", "100%", "125%", "150%"}, 1);
    // The boxes only hold the choices; the buttons lying exactly over them take the clicks.
    for (auto* box : {&oversampleBox, &uiSizeBox})
    {
        box->setJustificationType (juce::Justification::centred);
        box->setAlpha (0.0f);
        box->setInterceptsMouseClicks (false, false);
        box->setAccessible (false);
    }
    if (parameters.getParameter (ParamID::oversample) != nullptr)
        comboBoxAttachments.push_back (
            std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
                parameters, ParamID::oversample, oversampleBox));

    // The size box has no attachment, since the parameter may hold values between the four items.
    // tick() selects the nearest item at or above the value without a notification, so just a real
    // choice arrives at this handler.
    uiSizeBox.onChange = [this] { uiSizeBoxChanged(); };
    abButton.onClick = [this] { switchABSlot(); };
    copyAbButton.onClick = [this] { processor.copyABSlotAToB(); };
    oversampleButton.onClick = [this] { stepOversample(); };
    uiSizeButton.onClick = [this] { stepUiSize(); };
    settingsButton.onClick = [this] { showSettingsMenu(); };

    // Styling comes first because styleLabel() turns mouse clicks off and makeTypeable() turns
    // them on again. The other way round, a double-click would never open the text editor.
    styleLabel (inputValueLabel);
    styleLabel (outputValueLabel);
    makeTypeable (inputValueLabel, ParamID::inputGain);
    makeTypeable (outputValueLabel, ParamID::outputGain);

    inputGainSlider.setTitle ("Input Gain");
    outputGainSlider.setTitle ("Output Gain");
    inputMeter.setTitle ("Input level");
    outputMeter.setTitle ("Output level");
    bypassButton.setTitle ("Bypass");
    abButton.setTitle ("A / B");
    settingsButton.setTitle ("Settings");
    settingsButton.setDescription ("Theme, help, links and visual effects");
    oversampleButton.setTitle ("Oversample");
    uiSizeButton.setTitle ("UI Size");
    presetBrowser.setTitle ("Preset");
    modeSelector.setTitle ("Mode");
    waveDisplay.setTitle ("Output display");

    inputGainSlider.setTooltip ("INPUT - gain before the effect");
    outputGainSlider.setTooltip ("OUTPUT - gain after the mix");
    bypassButton.setTooltip ("Bypass the effect");
    abButton.setTooltip ("Switch between two settings, A and B");
    settingsButton.setTooltip ("Theme, help and visual effects");
    oversampleButton.setTooltip ("Oversampling: off, 2x or 4x");
    uiSizeButton.setTooltip ("Window size: 75 %, 100 %, 125 % or 150 %");

    applyUiSize();
    updateTheme();
}

void TharnMachineAudioProcessorEditor::parentHierarchyChanged()
{
    // The poll runs only while the editor sits in a window. A host creates the editor before it builds the
    // window around it, and in a VST3 on Linux a tick before then would run on the plug-in's own message
    // thread and resize the window while the host's thread is still building it; once attached, the ticks
    // run on the thread that the host uses for the view.
    attachToFrames (getPeer());
}

// Moves the frame listener from the old window to the new one; a null peer merely detaches. Called
// again with the same peer it does nothing, which matters because one window can report several
// hierarchy changes and a second registration would be wrong.
void TharnMachineAudioProcessorEditor::attachToFrames (juce::ComponentPeer* peer)
{
    if (peer == frameSource)
        return;
    // A window that went away took its list of frame listeners with it.
    if (frameSource != nullptr && juce::ComponentPeer::isValidPeer (frameSource))
        frameSource->removeVBlankListener (this);
    frameSource = peer;
    if (frameSource != nullptr)
    {
        // Restarted before the listener is added, so the first callback from the new window
        // already meets a fresh ticker.
        frameTicker.restart();
        frameSource->addVBlankListener (this);
    }
}

// The display may refresh more often than the editor needs to poll. The ticker gets the present
// time in milliseconds and decides whether this refresh counts as a tick.
void TharnMachineAudioProcessorEditor::onVBlank()
{
    // The window paints what a tick asks for right after its frame listeners, in the same callback.
    if (frameTicker.frameAt (juce::Time::getMillisecondCounterHiRes()))
        tick();
}

TharnMachineAudioProcessorEditor::~TharnMachineAudioProcessorEditor()
{
    // Detached first, so that no tick can arrive while the controls below are being taken apart.
    attachToFrames (nullptr);
    // Attachments talk to their controls when they go, so they go first.
    comboBoxAttachments.clear();
    buttonAttachments.clear();
    sliderAttachments.clear();
    // A component must not keep a look that may be destroyed before it, and the editor's share of
    // this one goes with its members.
    setLookAndFeel (nullptr);
}

// The control is built completely before the attachment is made, because the attachment at once
// writes the parameter's range and value into the knob. The knob and its label live on the heap,
// so the references held by callbacks and attachments stay good when knobControls grows.
void TharnMachineAudioProcessorEditor::addKnob (const juce::String& paramID, const juce::String& title,
                                                const juce::String& subtitle, bool isMacro,
                                                double defaultValue)
{
    auto control = std::make_unique<KnobControl>();
    control->paramID = paramID;
    control->title = title;
    control->subtitle = subtitle;
    control->layoutKey = paramID;

    auto& knob = *(control->knob = std::make_unique<BitmapKnob>());
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The angles run clockwise from twelve o'clock and lie evenly around 2 pi: 0.82 pi to either
    // side, a sweep of about 295 degrees with the gap at the bottom. The last argument stops the
    // knob at its ends instead of letting it wrap round.
    knob.setRotaryParameters (1.18f * juce::MathConstants<float>::pi, 2.82f * juce::MathConstants<float>::pi,
                              true);
    knob.setWantsKeyboardFocus (false);
    knob.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    knob.themeManager = &themeManager;
    knob.knobKey = control->layoutKey;
    knob.useBodyImage = 1;
    knob.isMacro = isMacro;

    auto& label = *(control->valueLabel = std::make_unique<juce::Label>());

    knob.setDoubleClickReturnValue (true, defaultValue, juce::ModifierKeys::altModifier);
    knob.setTooltip (title + " - " + subtitle);
    // The accessible title comes from the parameter, so it matches the name that the host shows,
    // while the tooltip uses the caption painted with the theme.
    if (auto* parameter = processor.parameters.getParameter (paramID))
        knob.setTitle (parameter->getName (64));

    styleLabel (label);
    makeTypeable (label, paramID);
    addAndMakeVisible (knob);
    addAndMakeVisible (label);

    sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processor.parameters, paramID, knob));
    knobControls.push_back (std::move (control));
}

juce::Colour TharnMachineAudioProcessorEditor::valueTextColour() const
{
    return juce::Colour (lightTheme() ? 0xff2d241e : 0xffe5d4b8);
}

void TharnMachineAudioProcessorEditor::styleLabel (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setColour (juce::Label::textColourId, valueTextColour());
    label.setFont (themeFont (13.0f, false));
    // The gain read-outs are only about 32 pixels wide at 75 %; JUCE's default side borders would leave too
    // little room for "-24.0 dB".
    label.setBorderSize ({});
}

// Without a parameter of that ID the label stays a plain read-out, as styleLabel() left it. The
// callbacks keep a reference to the label and a pointer to the parameter, so neither may go before
// the label stops sending them.
void TharnMachineAudioProcessorEditor::makeTypeable (juce::Label& label, const juce::String& paramID)
{
    auto* parameter = processor.parameters.getParameter (paramID);
    if (parameter == nullptr)
        return;

    label.setInterceptsMouseClicks (true, true);
    // Editing opens on a double-click alone, and the last argument makes a loss of focus keep what
    // was typed instead of dropping it.
    label.setEditable (false, true, false);
    label.setTooltip ("Double-click to type a value");
    label.onEditorShow = [&label]
    {
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->selectAll();
        }
    };
    label.onTextChange = [this, &label, parameter, paramID]
    {
        if (const auto value = EditorLayout::typedValue (label.getText()))
            setParameterPlainValue (processor.parameters, paramID, *value);
        // Written back in each case, so the label shows what the parameter really took: text
        // without a number returns to the old value, and one beyond the range shows the range's
        // end. No notification is sent, as that would run this callback again.
        label.setText (parameter->getCurrentValueAsText(), juce::dontSendNotification);
    };
}

// Copies the parameter into the theme manager, recolours the labels and lays the window out anew
// after a change. It returns whether the theme changed and leaves the repaint to the caller,
// because paint() calls it as well.
bool TharnMachineAudioProcessorEditor::applyThemeParameter()
{
    const int index = juce::roundToInt (themeParameter.value());
    // Any index other than 0 selects the second theme, so an unexpected value still names a theme
    // that exists.
    themeManager.current = index != 0 ? 1 : 0;

    // Setting a colour looks it up by name, so the labels are told only when their colour is new.
    const auto textColour = valueTextColour();
    if (textColour != appliedTextColour)
    {
        appliedTextColour = textColour;
        for (auto* label : {&inputValueLabel, &outputValueLabel})
        {
            label->setColour (juce::Label::textColourId, textColour);
            label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        }
        for (auto& control : knobControls)
        {
            control->valueLabel->setColour (juce::Label::textColourId, textColour);
            control->valueLabel->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        }
    }
    for (auto& control : knobControls)
        control->knob->themeManager = &themeManager;

    // The new index is stored before resized() runs, so the layout already finds the new theme
    // recorded as the current one.
    const bool changed = index != lastThemeIndex;
    lastThemeIndex = index;
    if (changed)
        resized();
    return changed;
}

void TharnMachineAudioProcessorEditor::updateTheme()
{
    // Every tick applies the theme; only a change of theme changes the picture.
    if (applyThemeParameter())
        repaint();
}

bool TharnMachineAudioProcessorEditor::visualsEnabled() const
{
    // The second argument is the answer for a state without the property, so the effects are on
    // until somebody turns them off.
    return processor.parameters.state.getProperty (visualsEnabledProperty, true);
}

// Brings the window to the size in "ui_size": it sets the limits for dragging, notes what has been
// applied, shrinks the request to the screen and then resizes. The width limits are fixed and the
// heights follow the theme, so an aspect of 2.5 allows 840 by 336 up to 1680 by 672.
void TharnMachineAudioProcessorEditor::applyUiSize()
{
    const float uiSize = uiSizeParameter.value();
    const auto themeBounds = themeManager.currentTheme().bounds;
    const double aspect = EditorLayout::aspectRatio (themeBounds);

    if (auto* sizeConstrainer = getConstrainer())
    {
        sizeConstrainer->setFixedAspectRatio (aspect);
        sizeConstrainer->setSizeLimits (minimumEditorWidth, (int)(minimumEditorWidth / aspect),
                                        maximumEditorWidth, (int)(maximumEditorWidth / aspect));
    }

    // What is remembered is the requested size, not the one that fitted. If 150 % were cut to 100
    // % and 100 were stored here, tick() would see a difference for ever and keep applying the
    // size.
    lastBaseWidth = themeBounds.getWidth();
    lastUiSize = uiSize;

    const auto area = screenArea();
    const auto frame = windowFrame();
    const auto size = EditorLayout::editorSize (
        EditorLayout::fittingUiSize (uiSize, themeBounds, frame, area), themeBounds);

    // A standalone window moves before it grows, so no step of the change reaches past the screen.
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()))
    {
        // The window's bounds as they would be after growing in place, frame included. This is
        // what has to lie within the screen, as the editor's own size leaves out the title bar and
        // borders.
        const auto grown =
            window->getBounds().withSize (size.x + frame.getLeftAndRight(), size.y + frame.getTopAndBottom());
        window->setTopLeftPosition (EditorLayout::keepOnScreen (grown, area).getPosition());
    }
    setBounds (getX(), getY(), size.x, size.y);
}

// Empty as long as the editor is not in a window on the desktop or no display is found for it; the
// layout functions take that as "no limit". The user area leaves out task bars and docks.
juce::Rectangle<int> TharnMachineAudioProcessorEditor::screenArea() const
{
    const auto* topLevel = getTopLevelComponent();
    if (topLevel == nullptr || !topLevel->isOnDesktop())
        return {};
    if (const auto* display =
            juce::Desktop::getInstance().getDisplays().getDisplayForRect (topLevel->getScreenBounds()))
        return display->userArea;
    return {};
}

juce::BorderSize<int> TharnMachineAudioProcessorEditor::windowFrame() const
{
    // With no parent window, or with the editor as the top level itself, nothing surrounds it and
    // the frame is zero.
    const auto* topLevel = getTopLevelComponent();
    if (topLevel == nullptr || topLevel == this)
        return {};

    // Everything of the top-level window that is not the editor: title bar, borders, notices.
    const auto outer = topLevel->getScreenBounds();
    const auto inner = getScreenBounds();
    // A BorderSize takes its sides in the order top, left, bottom, right. A window whose top is at
    // 100 with the editor at 126 has a top border of 26.
    return {inner.getY() - outer.getY(), inner.getX() - outer.getX(), outer.getBottom() - inner.getBottom(),
            outer.getRight() - inner.getRight()};
}

// The theme comes first because the sizes, areas and colours used further down depend on it. Value
// texts are rebuilt after a parameter moved; the meters, the slot and the ring are served on each
// tick, since they change without any parameter moving.
void TharnMachineAudioProcessorEditor::tick()
{
    updateTheme();
    if (parametersChangedSinceLastLook())
        refreshValueTexts();

    const float uiSize = uiSizeParameter.value();
    // Maps the value to the nearest item at or above it: 100 gives item 1, 110 gives item 2, and
    // anything beyond 125 gives item 3.
    const int uiSizeIndex = uiSize <= 75.0f ? 0 : uiSize <= 100.0f ? 1 : uiSize <= 125.0f ? 2 : 3;
    // Selecting, even the item already shown, builds the item's text anew.
    if (uiSizeBox.getSelectedItemIndex() != uiSizeIndex)
        uiSizeBox.setSelectedItemIndex (uiSizeIndex, juce::dontSendNotification);
    // A burst of size or theme changes gives one resize: a new size waits until it has held for a whole tick.
    const int baseWidth = themeManager.currentTheme().bounds.getWidth();
    // From 100 to 125, the first tick sees a change but still has 100 pending, so it just notes
    // 125. The second finds 125 unchanged and applies it. A value that moves by more than half a
    // percent between ticks keeps postponing the resize.
    const bool sizeChanged = lastBaseWidth != baseWidth || std::abs (uiSize - lastUiSize) > 0.5f;
    const bool sizeHeld = pendingBaseWidth == baseWidth && std::abs (uiSize - pendingUiSize) <= 0.5f;
    pendingBaseWidth = baseWidth;
    pendingUiSize = uiSize;
    if (sizeChanged && sizeHeld)
        applyUiSize();

    refreshMeters();

    if (visualsEnabled())
        feedVisuals();

    // Set without a notification, so that showing the active slot does not count as a click and
    // switch the slot again.
    abButton.setToggleState (processor.activeABSlot == TharnMachineAudioProcessor::ABSlot::B,
                             juce::dontSendNotification);
    describe (abButton, processor.activeABSlot == TharnMachineAudioProcessor::ABSlot::B ? "Slot B active"
                                                                                        : "Slot A active");
    // Telling an edited preset takes a look at every parameter: once a tick.
    const auto presetName = processor.presetManager.displayName();
    presetBrowser.refreshName (presetName);
    refreshShownState (presetName);
    lavaRing.step();
}

// Collects what is on show into one record, compares it field by field with the record of the last
// call and repaints the small areas concerned. A new painted item that can change needs a field
// here, or it stays stale until something else repaints it.
void TharnMachineAudioProcessorEditor::refreshShownState (const juce::String& presetName)
{
    const bool light = lightTheme();
    // The values stand in the order of the fields of ShownState. The display's view is limited to
    // 0 to 2 because it indexes the three names further down.
    const ShownState now{oversampleParameter.text(),
                         EditorLayout::uiSizeText (getWidth()),
                         presetName,
                         bypassParameter.value() > 0.5f,
                         processor.activeABSlot == TharnMachineAudioProcessor::ABSlot::B,
                         juce::roundToInt (modeParameter.value()),
                         juce::jlimit (0, 2, waveDisplay.mode)};

    if (now.oversampleText != shownState.oversampleText)
        repaint (scaled (oversampleValueBox.in (light)));
    // The read-out shows the window's own scale, which a corner drag changes without touching "ui_size".
    if (now.uiSizeText != shownState.uiSizeText)
    {
        repaint (scaled (uiSizeValueBox.in (light)));
        describe (uiSizeButton, "UI size: " + now.uiSizeText);
    }
    // The logo is drawn at the opacity of the dot painted last, so it follows the dots.
    if (now.bypassed != shownState.bypassed || now.slotB != shownState.slotB)
        repaint (scaled (footerCredit.in (light)));
    if (now.bypassed != shownState.bypassed)
        repaint (scaled (bypassDot.in (light)));
    if (now.slotB != shownState.slotB)
        repaint (scaled (slotBDot.in (light)));
    if (now.presetName != shownState.presetName)
        describe (presetBrowser, "Preset: " + now.presetName);
    if (now.mode != shownState.mode)
        modeSelector.repaint();
    if (now.displayView != shownState.displayView)
    {
        static const juce::StringArray displayViews{"wave", "spectrum", "memory"};
        describe (waveDisplay, "Shows the " + displayViews[now.displayView] + " view");
    }
    // Stored after the comparisons; any earlier and they would compare the new record with itself.
    shownState = now;
}

// A label that is being edited is left alone, or a moving parameter would overwrite the text under
// the user's cursor. The knob's description is still brought up to date meanwhile.
void TharnMachineAudioProcessorEditor::refreshValueTexts()
{
    auto& parameters = processor.parameters;
    for (auto& control : knobControls)
    {
        if (auto* parameter = parameters.getParameter (control->paramID))
        {
            const auto text = parameter->getCurrentValueAsText();
            if (!control->valueLabel->isBeingEdited())
                control->valueLabel->setText (text, juce::dontSendNotification);
            describe (*control->knob, control->title + " - " + control->subtitle + ": " + text);
        }
    }

    if (inputGainParameter.exists() && !inputValueLabel.isBeingEdited())
    {
        inputValueLabel.setText (inputGainParameter.text(), juce::dontSendNotification);
        describe (inputGainSlider, "Input gain: " + inputValueLabel.getText());
    }
    if (outputGainParameter.exists() && !outputValueLabel.isBeingEdited())
    {
        outputValueLabel.setText (outputGainParameter.text(), juce::dontSendNotification);
        describe (outputGainSlider, "Output gain: " + outputValueLabel.getText());
    }

    describe (bypassButton, "Bypass: " + bypassParameter.text());
    describe (oversampleButton, "Oversample: " + oversampleParameter.text());
    // This text is taken from the window's width, like the painted read-out, while the
    // neighbouring ones come from their parameters.
    describe (uiSizeButton, "UI size: " + EditorLayout::uiSizeText (getWidth()));
    describe (modeSelector, "Mode: " + modeParameter.text());
}

// Compares the normalised value of each processor parameter with a copy kept from the last call.
// On the first call the sizes differ, so the answer is true and the labels get their first texts.
bool TharnMachineAudioProcessorEditor::parametersChangedSinceLastLook()
{
    const auto& all = processor.getParameters();
    bool changed = shownParameterValues.size() != (size_t)all.size();
    shownParameterValues.resize ((size_t)all.size());
    auto shown = shownParameterValues.begin();
    for (const auto* parameter : all)
    {
        const auto value = parameter->getValue();
        // The loop does not stop at the first difference. Each value has to be stored, otherwise
        // the remaining changes would be reported again on the next tick.
        changed = changed || value != *shown;
        *shown++ = value;
    }
    return changed;
}

void TharnMachineAudioProcessorEditor::refreshMeters()
{
    // The levels are atomics that can be written while this runs, so each is loaded once per
    // channel. The clip light is on as long as the hold count is above zero.
    const auto copyLevels = [] (BitmapMeter& meter, const std::array<std::atomic<float>, 2>& levels,
                                const std::array<std::atomic<int>, 2>& clipHolds)
    {
        for (size_t channel = 0; channel < 2; ++channel)
            meter.setLevel (channel, levels[channel].load(), clipHolds[channel].load() > 0);
    };

    copyLevels (inputMeter, processor.inputLevelDb, processor.inputClipHold);
    copyLevels (outputMeter, processor.outputLevelDb, processor.outputClipHold);
}

void TharnMachineAudioProcessorEditor::feedVisuals()
{
    waveDisplay.feed (processor.waveRing, processor.waveWriteIndex.load(), processor.wetPeakDisplay.load(),
                      processor.tharnDisplay.load(), processor.collapseDisplay.load(),
                      processor.eraseDisplay.load());
    // Limited to 0 to 1, whatever the processor reports, because the value serves as the ring's
    // level.
    lavaRing.level = juce::jlimit (0.0f, 1.0f, processor.tharnDisplay.load());
}

// Returning false passes the key on, so shortcuts with a modifier and keys not handled here can
// still reach the host. The arrow keys are taken for the presets.
bool TharnMachineAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    if (key.isKeyCode (juce::KeyPress::downKey))
    {
        presetBrowser.showPresetMenu();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        presetBrowser.loadNextFactoryPreset();
        presetBrowser.repaint();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::leftKey))
    {
        presetBrowser.loadPreviousFactoryPreset();
        presetBrowser.repaint();
        return true;
    }
    return false;
}

//==============================================================================
// Layout and painting

float TharnMachineAudioProcessorEditor::scaleX() const
{
    // A theme without a width would divide by zero, so its positions are used unscaled.
    const int themeWidth = themeManager.currentTheme().bounds.getWidth();
    return themeWidth > 0 ? (float)getWidth() / (float)themeWidth : 1.0f;
}

float TharnMachineAudioProcessorEditor::scaleY() const
{
    const int themeHeight = themeManager.currentTheme().bounds.getHeight();
    return themeHeight > 0 ? (float)getHeight() / (float)themeHeight : 1.0f;
}

juce::Rectangle<int> TharnMachineAudioProcessorEditor::scaled (juce::Rectangle<float> themeRect) const
{
    return EditorLayout::scaleToEditor (themeRect, scaleX(), scaleY());
}

// Runs after a change of size as well as of theme. Fonts are set along with the bounds, as they
// follow the window's width: 13 pixels at a width of 1120 become 9.75 at 840.
void TharnMachineAudioProcessorEditor::resized()
{
    const auto& theme = themeManager.currentTheme();
    const bool light = lightTheme();

    const float textScale = EditorLayout::uiScale (getWidth());
    lookAndFeel->setTheme (light, textScale);
    presetBrowser.uiScale = textScale;
    waveDisplay.uiScale = textScale;
    const auto valueFont = themeFont (13.0f * textScale, false);
    for (auto* label : {&inputValueLabel, &outputValueLabel})
        label->setFont (valueFont);
    for (auto& control : knobControls)
        control->valueLabel->setFont (valueFont);

    const auto place = [&] (const char* name, std::initializer_list<juce::Component*> controls)
    {
        // Controls passed together get identical bounds. That is how the size and oversample
        // buttons come to lie exactly over their invisible boxes.
        const auto bounds = scaled (EditorLayout::namedControlBounds (theme, name, light).toFloat());
        for (auto* control : controls)
            control->setBounds (bounds);
    };

    place ("preset_bar", {&presetBrowser});
    place ("mode_panel", {&modeSelector});
    place ("wave_display", {&waveDisplay});
    place ("input_meter", {&inputMeter});
    place ("output_meter", {&outputMeter});
    place ("input_gain", {&inputGainSlider});
    place ("output_gain", {&outputGainSlider});
    place ("input_value", {&inputValueLabel});
    place ("output_value", {&outputValueLabel});

    for (auto& control : knobControls)
    {
        // A theme that lacks this knob leaves it, its label and, for the macro knob, the ring
        // where they were before.
        const auto asset = theme.knobs.find (control->layoutKey);
        if (asset == theme.knobs.end())
            continue;

        control->knob->setBounds (scaled (EditorLayout::knobBounds (asset->second)));
        control->valueLabel->setBounds (
            scaled (EditorLayout::valueLabelBounds (asset->second, light, control->knob->isMacro)));
        if (control->paramID == ParamID::tharn)
            lavaRing.setBounds (scaled (EditorLayout::lavaRingBounds (asset->second)));
    }

    place ("ab", {&abButton});
    place ("copy_ab", {&copyAbButton});
    place ("settings", {&settingsButton});
    place ("ui_size", {&uiSizeBox, &uiSizeButton});
    place ("oversample", {&oversampleBox, &oversampleButton});
    place ("bypass", {&bypassButton});
}

// Order counts: the backdrop covers everything, then come the read-outs, the dots and the footer.
// The dot colours carry an opacity that the logo inherits, so the footer has to follow them.
void TharnMachineAudioProcessorEditor::paint (juce::Graphics& g)
{
    // A repaint request from inside paint would keep the window repainting forever, so only the theme is
    // applied here.
    applyThemeParameter();

    const bool light = lightTheme();
    drawBackdrop (g);

    // Cleared first and filled in again by paintFooterCredit(), so the clickable area matches what
    // was painted last.
    creditArea = {};

    if (oversampleParameter.exists())
        paintValueBox (g, oversampleValueBox.in (light), oversampleParameter.text());
    if (uiSizeParameter.exists())
        paintValueBox (g, uiSizeValueBox.in (light), EditorLayout::uiSizeText (getWidth()));

    const bool bypassed = bypassParameter.value() > 0.5f;
    g.setColour (
        juce::Colour (bypassed ? (light ? 0xf28b6841 : 0xf2a33122) : (light ? 0x8c806b54 : 0x8ca68e6c)));
    g.fillEllipse (scaled (bypassDot.in (light)).toFloat());

    if (processor.activeABSlot == TharnMachineAudioProcessor::ABSlot::B)
    {
        g.setColour (juce::Colour (light ? 0xe68b6841 : 0xe6a33122));
        g.fillEllipse (scaled (slotBDot.in (light)).toFloat());
    }

    paintFooterCredit (g, footerCredit.in (light));
}

// Tells one backdrop from another by the theme and by the identity of its image, so replacing the
// picture within a theme also leads to a new layer. The size is not part of it; drawBackdrop()
// passes the bounds separately.
std::uint64_t TharnMachineAudioProcessorEditor::backdropKey() const
{
    return CachedLayer::keyOf (
        {lightTheme() ? 1u : 0u, CachedLayer::identityOf (themeManager.currentTheme().background)});
}

void TharnMachineAudioProcessorEditor::drawBackdrop (juce::Graphics& g)
{
    // The ground and the background picture change only with the theme and the size: they are scaled once
    // and then copied.
    backdrop.draw (
        g, getLocalBounds(), backdropKey(), [this] (juce::Graphics& layer) { paintBackdrop (layer); }, true);
}

void TharnMachineAudioProcessorEditor::paintBackdrop (juce::Graphics& g) const
{
    const auto& theme = themeManager.currentTheme();
    // The plain ground goes down first. It shows where the picture is transparent, and it is the
    // whole backdrop for a theme without a picture, which keeps the promise of an opaque editor.
    g.fillAll (juce::Colour (lightTheme() ? 0xffede6d9 : 0xff090807));

    if (theme.background.isValid())
    {
        const auto& background = theme.background;
        // Width and height are scaled independently, so the picture fills the window even when the
        // window's shape is a pixel off the theme's.
        g.drawImageTransformed (
            background, juce::AffineTransform::scale ((float)getWidth() / (float)background.getWidth(),
                                                      (float)getHeight() / (float)background.getHeight()));
    }
}

void TharnMachineAudioProcessorEditor::paintValueBox (juce::Graphics& g, juce::Rectangle<float> themeBox,
                                                      const juce::String& text) const
{
    const bool light = lightTheme();
    const auto box = scaled (themeBox);

    g.setColour (juce::Colour (light ? 0xf5eee6da : 0xf5050403));
    g.fillRoundedRectangle (box.toFloat(), 2.0f);

    g.setColour (valueTextColour());
    const float textScale = EditorLayout::uiScale (getWidth());
    // The text takes 0.58 of the box height within limits that grow with the window. At a width of
    // 1120, a box 15 high gives 8.7 and is raised to 9, while one 34 high gives 19.7 and is cut to
    // 13.
    g.setFont (
        themeFont (juce::jlimit (9.0f * textScale, 13.0f * textScale, 0.58f * (float)box.getHeight()), true));
    // Leaves 2 pixels free on both sides, and a very narrow box ends up with a width of 0 instead
    // of a negative one.
    g.drawFittedText (text, box.withTrimmedLeft (2).withWidth (std::max (box.getWidth() - 4, 0)),
                      juce::Justification::centred, 1);
}

// Paints the logo at the left and the credit line in what remains. Without a valid logo nothing is
// cut off and the text starts at the left edge.
void TharnMachineAudioProcessorEditor::paintFooterCredit (juce::Graphics& g, juce::Rectangle<float> themeArea)
{
    const bool light = lightTheme();
    creditArea = scaled (themeArea);

    auto area = creditArea.toFloat();
    const auto& logo = themeManager.currentTheme().logo;
    if (logo.isValid())
    {
        const float logoBoxWidth = std::min (area.getWidth(), light ? 42.0f : 34.0f);
        const juce::Rectangle<float> inner (area.getX() + 2.0f, area.getY() + 2.0f,
                                            std::max (logoBoxWidth - 4.0f, 0.0f),
                                            std::max (area.getHeight() - 4.0f, 0.0f));
        const auto logoWidth = (float)logo.getWidth();
        const auto logoHeight = (float)logo.getHeight();
        // The smaller of the two ratios keeps the whole logo inside its box, and the limit of 1
        // keeps a small logo from being blown up. A 100 by 50 logo in a 30 by 20 space gets min(1,
        // 0.3, 0.4) = 0.3 and is drawn 30 by 15.
        const float logoScale =
            juce::jmin (1.0f, inner.getWidth() / logoWidth, inner.getHeight() / logoHeight);

        // Scaling works from the origin, so the shift comes afterwards and subtracts half of the
        // scaled size, not of the original, to centre the logo.
        g.drawImageTransformed (logo, juce::AffineTransform::scale (logoScale).translated (
                                          inner.getCentreX() - 0.5f * logoWidth * logoScale,
                                          inner.getCentreY() - 0.5f * logoHeight * logoScale));
        area.removeFromLeft (logoBoxWidth);
    }

    g.setColour (juce::Colour (light ? 0xd1806b54 : 0xd1a68e6c));
    const float textScale = EditorLayout::uiScale (getWidth());
    g.setFont (themeFont (juce::jlimit (8.0f * textScale, 11.0f * textScale, 0.6f * area.getHeight()), true));
    const juce::String creditLine = JucePlugin_Manufacturer " " + middleDot + " " THARN_COPYRIGHT_YEAR " " +
                                    middleDot + " " + Links::websiteHost();
    g.drawFittedText (creditLine,
                      {juce::roundToInt (area.getX()) + 2, juce::roundToInt (area.getY()),
                       std::max (juce::roundToInt (area.getWidth()) - 4, 0),
                       std::max (juce::roundToInt (area.getHeight()), 0)},
                      juce::Justification::centredLeft, 1);
}

// Handles clicks on the parts that belong to the background picture and have no component of their
// own; child controls receive theirs directly. The areas are scaled at each click, so they follow
// the theme and the window size. Before the first paint the credit area is empty and cannot be
// hit.
void TharnMachineAudioProcessorEditor::mouseUp (const juce::MouseEvent& event)
{
    const auto position = event.getPosition();
    const bool light = lightTheme();

    if (scaled (savePresetArea.in (light)).contains (position))
        presetBrowser.askToSaveUserPreset();
    else if (scaled (deletePresetArea.in (light)).contains (position))
        presetBrowser.askToDeleteUserPreset();
    else if (creditArea.contains (position))
    {
        openLink (Links::homePage());
    }
}

juce::String TharnMachineAudioProcessorEditor::getTooltip()
{
    return tooltipAt (getMouseXYRelative());
}

// Uses the same two areas as mouseUp(), so hint and click agree. An empty string shows no tooltip.
juce::String TharnMachineAudioProcessorEditor::tooltipAt (juce::Point<int> position) const
{
    const bool light = lightTheme();
    if (scaled (savePresetArea.in (light)).contains (position))
        return "Save the present settings as a user preset";
    if (scaled (deletePresetArea.in (light)).contains (position))
        return "Delete the current user preset";
    return {};
}

//==============================================================================
// Menus, dialogs and button actions

juce::PopupMenu TharnMachineAudioProcessorEditor::createSettingsMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (lookAndFeel.get());
    menu.addSectionHeader ("Look");
    menu.addItem (toggleThemeId, "Toggle theme (dark / light)", true, false);
    menu.addSeparator();
    menu.addSectionHeader ("Help");
    menu.addItem (quickTutorialId, "Quick tutorial", true, false);
    menu.addItem (openManualId, "Open manual (browser)", true, false);
    menu.addItem (contactSupportId, "Contact support", true, false);
    menu.addSeparator();
    // The entry is worded as "Disable", so its tick mark appears while the effects are off.
    menu.addItem (visualEffectsId, "Disable visual effects", true, !visualsEnabled());
    menu.addItem (aboutId, "About " + productName, true, false);
    return menu;
}

void TharnMachineAudioProcessorEditor::showSettingsMenu()
{
    // The call returns at once and the answer comes later, by which time the host may have closed
    // the editor. The SafePointer turns null in that case and the answer is dropped.
    createSettingsMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&settingsButton),
        [safeThis = SafePointer<TharnMachineAudioProcessorEditor> (this)] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handleSettingsMenuResult (result);
        });
}

void TharnMachineAudioProcessorEditor::handleSettingsMenuResult (int result)
{
    switch (result)
    {
        case toggleThemeId:
            // Goes through the parameter, so the host learns of the change too. The picture
            // follows when the theme parameter is next applied.
            setParameterPlainValue (processor.parameters, ParamID::theme,
                                    juce::roundToInt (themeParameter.value()) != 0 ? 0.0f : 1.0f);
            break;
        case quickTutorialId:
            showQuickTutorial();
            break;
        case openManualId:
            openLink (Links::manualPage());
            break;
        case contactSupportId:
            openLink (Links::supportMail());
            break;
        case aboutId:
            showAboutDialog();
            break;
        case visualEffectsId:
        {
            const bool enable = !visualsEnabled();
            // Written without an undo manager, so the switch does not enter an undo history.
            // tick() reads the property each time and stops feeding the displays by itself; the
            // ring has to be told separately.
            processor.parameters.state.setProperty (visualsEnabledProperty, enable, nullptr);
            lavaRing.setEffectsEnabled (enable);
            waveDisplay.repaint();
            break;
        }
        // A menu closed without a choice reports 0 and ends up here.
        default:
            break;
    }
}

namespace
{
/** The tutorial's dialog. Its text is left-aligned in a fixed-pitch font, so the columns of its lists line
    up; an alert's own message would be centred line by line. */
class TutorialWindow : public juce::AlertWindow
{
public:
    // The alert gets a title but no message; the tutorial goes into a read-only text editor
    // instead. That editor is measured and given its size before it is added, because the alert
    // builds its layout around the size it finds.
    TutorialWindow()
        : juce::AlertWindow (productName + " quick tutorial", {}, juce::MessageBoxIconType::NoIcon, nullptr)
    {
        const auto tutorial = getQuickTutorialText();
        const juce::Font font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain);
        const auto lines = juce::StringArray::fromLines (tutorial);
        float widest = 0.0f;
        for (const auto& line : lines)
            widest = std::max (widest, font.getStringWidthFloat (line));

        // Several lines without word wrap: the box is made as wide as the widest line, so wrapping
        // could only break the columns.
        body.setMultiLine (true, false);
        body.setReadOnly (true);
        body.setCaretVisible (false);
        body.setScrollbarsShown (false);
        body.setWantsKeyboardFocus (false);
        for (const auto colourId :
             {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
              juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
            body.setColour (colourId, juce::Colours::transparentBlack);
        // Set before the text, because a TextEditor applies its font to text added afterwards.
        body.setFont (font);
        body.setText (tutorial, false);
        // The editor's own border is added to the measured text; without it the last characters
        // and the bottom line would be cut off.
        const auto border = body.getBorder();
        body.setSize (juce::roundToInt (std::ceil (widest)) + border.getLeftAndRight() + 8,
                      juce::roundToInt (std::ceil (font.getHeight() * (float)lines.size())) +
                          border.getTopAndBottom() + 4);
        addCustomComponent (&body);

        // Screen readers hear the title and the text, as with any other alert.
        setDescription (getName() + ". " + tutorial);
    }

    // The alert keeps a pointer to the body without owning it, and members are destroyed before
    // the base class. Taking it out here keeps the base destructor from meeting a component that
    // is already gone.
    ~TutorialWindow() override { removeCustomComponent (0); }

    // The themed look arrives after construction; the text takes its colour from whichever look is set.
    void lookAndFeelChanged() override
    {
        juce::AlertWindow::lookAndFeelChanged();
        body.setColour (juce::TextEditor::textColourId, findColour (juce::AlertWindow::textColourId));
        // A new text colour applies to text inserted later, so the text already there has to be
        // recoloured as well.
        body.applyColourToAllText (findColour (juce::AlertWindow::textColourId));
    }

private:
    juce::TextEditor body;
};
} // namespace

void TharnMachineAudioProcessorEditor::showQuickTutorial()
{
    auto dialog = std::make_unique<TutorialWindow>();
    dialog->addButton ("Got it", 0, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Open full manual", 1);

    // The dialog may outlive the editor, so its callback holds only the link and the way to open it.
    showThemedDialog (std::move (dialog),
                      [launch = openLink] (int result)
                      {
                          if (result == 1)
                              launch (Links::productPage());
                      });
}

// Shows the dialog and returns at once. Ownership passes from the caller to the modal manager, and
// onResult later receives the number given to the pressed button, so it must not rely on the
// editor still being there.
void TharnMachineAudioProcessorEditor::showThemedDialog (std::unique_ptr<juce::AlertWindow> dialog,
                                                         std::function<void (int)> onResult)
{
    dialog->setLookAndFeel (lookAndFeel.get());
    // The modal manager deletes the dialog before its callback, so the look outlives the window using it.
    dialog.release()->enterModalState (true,
                                       juce::ModalCallbackFunction::create (
                                           [look = lookAndFeel, onResult = std::move (onResult)] (int result)
                                           { onResult (result); }),
                                       true);
}

void TharnMachineAudioProcessorEditor::showAboutDialog()
{
    auto dialog = std::make_unique<juce::AlertWindow> (productName, getAboutText(),
                                                       juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addButton ("Visit " + Links::websiteHost(), 1);
    dialog->addButton ("YouTube channel", 2);
    // Escape gives the same 0 as the button, a result for which the callback does nothing.
    dialog->addButton ("Close", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    showThemedDialog (std::move (dialog),
                      [launch = openLink] (int result)
                      {
                          if (result == 1)
                              launch (Links::homePage());
                          else if (result == 2)
                              launch (Links::videoChannel());
                      });
}

void TharnMachineAudioProcessorEditor::switchABSlot()
{
    processor.switchABSlot();
    // Shown at once instead of at the next tick, so the button reacts to the click without delay.
    abButton.setToggleState (processor.activeABSlot == TharnMachineAudioProcessor::ABSlot::B,
                             juce::dontSendNotification);
}

void TharnMachineAudioProcessorEditor::stepOversample()
{
    // Goes round the three choices: 0 to 1, 1 to 2, and 2 back to 0.
    setParameterPlainValue (processor.parameters, ParamID::oversample,
                            (float)((juce::roundToInt (oversampleParameter.value()) + 1) % 3));
}

// The limits lie halfway between the sizes, so a value in between first counts as the nearest size
// and then moves on: 100 goes to 125, 110 also to 125, and 140 counts as 150 and starts again at
// 75.
void TharnMachineAudioProcessorEditor::stepUiSize()
{
    const float current = uiSizeParameter.value();
    float next = current < 87.5f ? 100.0f : current < 112.5f ? 125.0f : current < 137.5f ? 150.0f : 75.0f;

    // A size that cannot fit the screen is passed over, so that every press visibly changes the size.
    const auto themeBounds = themeManager.currentTheme().bounds;
    if (EditorLayout::fittingUiSize (next, themeBounds, windowFrame(), screenArea()) < next)
        next = EditorLayout::uiSizes.front();
    setUiSize (next);
}

void TharnMachineAudioProcessorEditor::uiSizeBoxChanged()
{
    const int index = uiSizeBox.getSelectedItemIndex();
    // The index is -1 while nothing is selected. The items are 25 apart, so index 2 gives 125; a
    // changed item list needs this formula changed too.
    if (index >= 0 && index <= 3)
        setUiSize (75.0f + 25.0f * (float)index);
}

// The window is resized right away instead of waiting for tick(). Since applyUiSize() notes the
// size it handled, the next tick finds nothing left to do.
void TharnMachineAudioProcessorEditor::setUiSize (float percent)
{
    setParameterPlainValue (processor.parameters, ParamID::uiSize, percent);
    applyUiSize();
}

// The parameter is looked up by ID once and the pointer kept, so that polling on each tick needs
// no search. An unknown ID leaves it null, and value() and text() then answer with 0 and an empty
// string.
TharnMachineAudioProcessorEditor::ShownParameter::ShownParameter (
    juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
    : parameter (parameters.getParameter (id))
{
}

float TharnMachineAudioProcessorEditor::ShownParameter::value() const
{
    return parameter != nullptr ? plainValueOf (*parameter) : 0.0f;
}

juce::String TharnMachineAudioProcessorEditor::ShownParameter::text() const
{
    return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
}
