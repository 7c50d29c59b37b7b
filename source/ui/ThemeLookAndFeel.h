#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tharn
{
/** The editor's own text face, Linux Biolinum (the face of the lettering painted on the backgrounds),
    embedded in the plug-in so that it looks the same on every system. */
juce::Font themeFont (float height, bool bold);

/** The look of everything the editor opens on top of its artwork: popup menus, dialogs, their buttons and
    the text fields of the value read-outs. It takes the current theme's colours and the editor's text face,
    sized with the window. */
class ThemeLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ThemeLookAndFeel();

    /** Applies a theme's colours and the window's scale (1 at 100 %). */
    void setTheme (bool lightTheme, float uiScale);

    bool isLight() const noexcept { return light; }
    float getUiScale() const noexcept { return scale; }

    juce::Font getPopupMenuFont() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    /** JUCE's dialog box, on the black of a cleared window: a dialog is opaque, so nothing beneath it is
        painted, and JUCE's box leaves the corners outside its rounded outline unpainted. */
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;

    /** The usual tip, drawn exactly as JUCE draws it; only its text layout is kept between paints, since a
        tip resting over the lava ring is repainted with it on every frame. */
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;

private:
    bool light = false;
    float scale = 1.0f;

    juce::String tipText;
    juce::Colour tipColour;
    juce::TextLayout tipLayout;
};
} // namespace tharn
