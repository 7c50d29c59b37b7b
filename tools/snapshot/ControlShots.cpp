/*
 * Builds a list of named paint functions, one for each pairing of a control sheet with a look, and
 * holds the offscreen painting helpers that the other shot lists share. Nothing is painted while
 * the list is built: calling a shot creates its own ThemeManager, sets up short-lived controls in
 * fixed states, snapshots each one and arranges the images with contactSheet. Each control gets
 * its range, value and size before its snapshot, since no window or host does that for it.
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
/** A look a control can be painted in: one of the two themes, or no theme manager at all. */
struct Look
{
    juce::String name;
    // Also decides which sheets a look gets: a negative index leaves out those that need a theme.
    int themeIndex; // -1: no manager
    juce::Colour ground;
};

const Look lookList[] = {{"dark", 0, juce::Colour (0xff090807)},
                         {"light", 1, juce::Colour (0xffede6d9)},
                         {"no_theme", -1, juce::Colour (0xff3c3c3c)}};

// Dereferences manager, so it must not be null; controlShots ensures this through needsTheme.
// Three proportions per key and three columns give each knob a row of its own, running from
// minimum to maximum.
juce::Image knobSheet (ThemeManager* manager, juce::Colour ground, bool useStrip)
{
    std::vector<juce::Image> knobs;
    for (const auto* key : ThemeManager::knobKeys)
    {
        const auto& asset = manager->currentTheme().knobs.at (key);
        for (const double proportion : {0.0, 0.5, 1.0})
        {
            BitmapKnob knob;
            knob.themeManager = manager;
            knob.knobKey = key;
            knob.isMacro = juce::String (key) == "tharn";
            knob.useBodyImage = useStrip ? 0 : 1;
            configureLikeEditor (knob);
            knob.setValue (proportion, juce::dontSendNotification);
            // Sized to the theme's crop, so the knob is painted at the asset's own size, without a
            // layout scale.
            knob.setSize (asset.crop.getWidth(), asset.crop.getHeight());
            knobs.push_back (paintOffscreen (knob));
        }
    }
    return contactSheet (knobs, 3, ground);
}

juce::Image faderSheet (ThemeManager* manager, juce::Colour ground)
{
    std::vector<juce::Image> faders;
    for (const double gain : {-24.0, -6.0, 0.0, 12.0, 24.0})
    {
        BitmapSlider fader;
        fader.themeManager = manager;
        // The range comes before the value because setValue clamps to the range in force.
        fader.setRange (-24.0, 24.0, 0.1);
        fader.setValue (gain, juce::dontSendNotification);
        fader.setSize (28, 196);
        faders.push_back (paintOffscreen (fader));
    }
    // As many columns as pictures makes a single row. Five faders of 28 by 196 give a sheet 8 + 5
    // * 36 = 188 wide and 8 + 204 = 212 high.
    return contactSheet (faders, (int)faders.size(), ground);
}

juce::Image meterSheet (ThemeManager* manager, juce::Colour ground)
{
    struct Reading
    {
        float left, right;
        bool clip;
    };
    std::vector<juce::Image> meters;
    for (const auto& reading :
         {Reading{-100.0f, -60.0f, false}, Reading{-24.0f, -12.0f, false}, Reading{0.0f, -3.0f, false},
          Reading{7.5f, 9.0f, true}, Reading{12.0f, 12.0f, true}})
    {
        BitmapMeter meter;
        meter.themeManager = manager;
        meter.levelDb = {reading.left, reading.right};
        // Set by hand next to the level; setting levelDb here does not raise it.
        meter.clip = {reading.clip, reading.clip};
        meter.setSize (16, 198);
        meters.push_back (paintOffscreen (meter));
    }
    return contactSheet (meters, (int)meters.size(), ground);
}

juce::Image buttonSheet (ThemeManager* manager, juce::Colour ground)
{
    struct State
    {
        bool over, down, on;
    };
    std::vector<juce::Image> buttons;
    for (const auto& state : {State{false, false, false}, State{true, false, false}, State{true, true, false},
                              State{false, false, true}, State{true, false, true}})
    {
        BitmapButton button ("BYPASS");
        button.themeManager = manager;
        button.setSize (80, 28);
        button.setToggleState (state.on, juce::dontSendNotification);
        // Forced, since no mouse acts on an offscreen button. Down is tested before over, so the
        // third state, with both set, is painted as pressed.
        button.setState (state.down   ? juce::Button::buttonDown
                         : state.over ? juce::Button::buttonOver
                                      : juce::Button::buttonNormal);
        buttons.push_back (paintOffscreen (button));
    }
    return contactSheet (buttons, (int)buttons.size(), ground);
}
} // namespace

juce::Image paintOffscreen (juce::Component& component)
{
    // Covers the local bounds at scale 1, one pixel per unit, so the component must have its final
    // size by now.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

void configureLikeEditor (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles run clockwise from the top. The sweep is 1.64 pi, about 295 degrees, and its middle,
    // 1.18 pi + 0.82 pi = 2 pi, points straight up. The last argument stops the knob at its ends
    // instead of wrapping round.
    knob.setRotaryParameters (1.18f * juce::MathConstants<float>::pi, 2.82f * juce::MathConstants<float>::pi,
                              true);
    knob.setRange (0.0, 1.0);
}

// Every cell is as large as the widest and the tallest picture, so mixed sizes still line up.
// columns must be at least 1, as it is a divisor.
juce::Image contactSheet (const std::vector<juce::Image>& pictures, int columns, juce::Colour ground)
{
    constexpr int gap = 8;
    int cellWidth = 0;
    int cellHeight = 0;
    for (const auto& picture : pictures)
    {
        cellWidth = std::max (cellWidth, picture.getWidth());
        cellHeight = std::max (cellHeight, picture.getHeight());
    }
    // Rounds up, so a part-filled last row counts: 7 pictures in 3 columns give (7 + 2) / 3 = 3
    // rows.
    const auto rows = ((int)pictures.size() + columns - 1) / columns;

    juce::Image sheet (juce::Image::RGB, gap + columns * (cellWidth + gap), gap + rows * (cellHeight + gap),
                       true);
    juce::Graphics g (sheet);
    g.fillAll (ground);
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const auto& picture = pictures[i];
        const auto column = (int)i % columns;
        const auto row = (int)i / columns;
        // Centres the picture in its cell. In column 1 with cells 28 wide, a picture 20 wide
        // starts at 8 + 36 + 4 = 48.
        g.drawImageAt (picture, gap + column * (cellWidth + gap) + (cellWidth - picture.getWidth()) / 2,
                       gap + row * (cellHeight + gap) + (cellHeight - picture.getHeight()) / 2);
    }
    return sheet;
}

std::vector<Shot> controlShots()
{
    struct Sheet
    {
        const char* name;
        bool needsTheme; // knobs draw nothing without a theme
        std::function<juce::Image (ThemeManager*, juce::Colour)> paint;
    };
    const std::vector<Sheet> sheets{
        {"knobs", true,
         [] (ThemeManager* manager, juce::Colour ground) { return knobSheet (manager, ground, false); }},
        {"knob_strips", true,
         [] (ThemeManager* manager, juce::Colour ground) { return knobSheet (manager, ground, true); }},
        {"faders", false, faderSheet},
        {"meters", false, meterSheet},
        {"buttons", false, buttonSheet},
    };

    std::vector<Shot> shots;
    // Gives 13 shots: five sheets for each of the two themes and three without one. Each closure
    // copies look and sheet, because the local sheets vector is gone when it runs.
    for (const auto& look : lookList)
        for (const auto& sheet : sheets)
            if (look.themeIndex >= 0 || !sheet.needsTheme)
                shots.push_back ({juce::String (sheet.name) + "_" + look.name, [look, sheet]
                                  {
                                      ThemeManager manager;
                                      // Turns -1 into 0 so that current stays a valid index; the
                                      // sheet then gets a null manager anyway.
                                      manager.current = std::max (look.themeIndex, 0);
                                      return sheet.paint (look.themeIndex < 0 ? nullptr : &manager,
                                                          look.ground);
                                  }});
    return shots;
}
} // namespace tharn::snapshot
