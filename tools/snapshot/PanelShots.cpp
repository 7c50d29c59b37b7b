/*
 * Paints a still preview of the whole panel for two themes and two widths. Each shot makes a
 * ThemeManager, selects the theme and builds a PanelPreview, whose constructor fills the controls
 * with fixed values and then sets its own size. That size change runs resized, which places the
 * controls from the theme's layout, so they must all exist by then and the theme must already be
 * chosen.
 */
#include "Snapshot.h"

#include "ui/BitmapButton.h"
#include "ui/BitmapKnob.h"
#include "ui/BitmapMeter.h"
#include "ui/BitmapSlider.h"

namespace tharn::snapshot
{
namespace
{
// Where the preview sets each knob, as proportions of travel, so the pointers fan out across the sweep.
constexpr std::pair<const char*, double> previewSettings[] = {
    {"memory", 0.32}, {"confession", 0.42}, {"burden", 0.63}, {"tharn", 0.72},
    {"shame", 0.55},  {"spiral", 0.38},     {"erase", 0.46},  {"punishment", 0.58},
    {"decay", 0.5},   {"collapse", 0.37},   {"mix", 0.54},
};

/** The background with every bitmap control at its layout place, scaled per axis to the window as the
    editor does. The editor's own components (preset bar, mode lights, scope, ring) are not part of it. */
class PanelPreview : public juce::Component
{
public:
    // Keeps a reference to the manager and hands its address to every control, so the manager must
    // outlive the preview.
    PanelPreview (ThemeManager& managerToUse, int widthInPixels)
        : manager (managerToUse)
    {
        for (const auto& [key, proportion] : previewSettings)
        {
            // Held by pointer because components cannot be copied or moved, and growing the vector
            // leaves their addresses unchanged.
            auto& knob = *knobs.emplace_back (std::make_unique<BitmapKnob>());
            knob.themeManager = &manager;
            knob.knobKey = key;
            knob.isMacro = juce::String (key) == "tharn";
            configureLikeEditor (knob);
            // configureLikeEditor has just set the range to 0 to 1, so the proportion can be used
            // directly as the value.
            knob.setValue (proportion, juce::dontSendNotification);
            addAndMakeVisible (knob);
        }

        for (auto* fader : {&inputGain, &outputGain})
        {
            fader->themeManager = &manager;
            fader->setRange (-24.0, 24.0, 0.1);
            addAndMakeVisible (fader);
        }
        inputGain.setValue (0.0, juce::dontSendNotification);
        outputGain.setValue (-4.5, juce::dontSendNotification);

        for (auto* meter : {&inputMeter, &outputMeter})
        {
            meter->themeManager = &manager;
            addAndMakeVisible (meter);
        }
        inputMeter.levelDb = {-9.0f, -12.0f};
        outputMeter.levelDb = {4.0f, 9.0f};
        // Lights the clip mark on the right channel alone, so the picture shows both states side
        // by side.
        outputMeter.clip = {false, true};

        for (auto* button : {&bypass, &ab, &settings, &oversample, &uiSize})
        {
            button->themeManager = &manager;
            addAndMakeVisible (button);
        }
        ab.setToggleState (true, juce::dontSendNotification);

        const auto theme = manager.currentTheme().bounds;
        // Stays last, as it triggers resized. The height follows the theme's proportions: bounds
        // of 2000 by 1000 and a width of 1120 give 560.
        setSize (widthInPixels,
                 juce::roundToInt (widthInPixels * theme.getHeight() / (double)theme.getWidth()));
    }

    void paint (juce::Graphics& g) override
    {
        // Fills first, so a theme without a valid background image still gets a ground in its own
        // tone, and transparent parts of an image show it too.
        g.fillAll (juce::Colour (manager.current != 0 ? 0xffede6d9u : 0xff090807u));
        const auto& background = manager.currentTheme().background;
        if (background.isValid())
            g.drawImage (background, getLocalBounds().toFloat());
    }

    void resized() override
    {
        const auto& theme = manager.currentTheme();
        const auto scaleX = (float)getWidth() / (float)theme.bounds.getWidth();
        const auto scaleY = (float)getHeight() / (float)theme.bounds.getHeight();
        // Maps layout coordinates to panel pixels, rounding position and size separately. With
        // bounds 2000 wide and a panel 840 wide, scaleX is 0.42, so x = 100 lands at 42.
        const auto scaled = [=] (juce::Rectangle<float> r)
        {
            return juce::Rectangle<int> (
                juce::roundToInt (r.getX() * scaleX), juce::roundToInt (r.getY() * scaleY),
                juce::roundToInt (r.getWidth() * scaleX), juce::roundToInt (r.getHeight() * scaleY));
        };
        // A name the layout lacks is skipped; that control keeps its empty bounds and does not
        // appear.
        const auto place = [&] (juce::Component& component, const char* name)
        {
            const auto found = theme.components.find (name);
            if (found != theme.components.end())
                component.setBounds (scaled (found->second.toFloat()));
        };

        place (inputMeter, "input_meter");
        place (outputMeter, "output_meter");
        place (inputGain, "input_gain");
        place (outputGain, "output_gain");
        place (ab, "ab");
        place (settings, "settings");
        place (uiSize, "ui_size");
        place (oversample, "oversample");
        place (bypass, "bypass");

        for (auto& knob : knobs)
        {
            // Unlike the named components, each knob must have an entry in the theme.
            const auto& asset = theme.knobs.at (knob->knobKey);
            const auto crop = asset.crop.toFloat();
            // Only the crop's size counts here: withCentre moves it onto the asset's centre before
            // scaling.
            knob->setBounds (scaled (crop.withCentre (asset.center)));
        }
    }

private:
    ThemeManager& manager;
    std::vector<std::unique_ptr<BitmapKnob>> knobs;
    BitmapSlider inputGain, outputGain;
    BitmapMeter inputMeter, outputMeter;
    BitmapButton bypass{"BYPASS"}, ab{"A / B"}, settings{"THEME"}, oversample{"OVERSAMPLE"},
        uiSize{"UI SIZE"};
};

juce::Image paintPanel (int themeIndex, int width)
{
    ThemeManager manager;
    // Chosen before the preview is built, because its constructor reads the current theme's bounds
    // and layout.
    manager.current = themeIndex;
    PanelPreview preview (manager, width);
    return paintOffscreen (preview);
}
} // namespace

std::vector<Shot> panelShots()
{
    // The 75 % widths are three quarters of the full one: 1120 * 0.75 = 840.
    return {
        {"panel_dark_100", [] { return paintPanel (0, 1120); }},
        {"panel_dark_75", [] { return paintPanel (0, 840); }},
        {"panel_light_100", [] { return paintPanel (1, 1120); }},
        {"panel_light_75", [] { return paintPanel (1, 840); }},
    };
}
} // namespace tharn::snapshot
