/*
 * Supplies the colours, fonts and drawing that JUCE asks for when it paints the editor's menus,
 * dialogs, buttons and tooltips. Changes come in through setTheme, which stores the scale,
 * installs a colour scheme and derives further colours from it. The font methods read the stored
 * scale on each request and so follow it without further steps. The tooltip's text layout is kept
 * between paints and rebuilt when its text or colour changes.
 */
#include "ui/ThemeLookAndFeel.h"

#include <BinaryData.h>

namespace tharn
{
namespace
{
juce::Typeface::Ptr embeddedFace (bool bold)
{
    // Both faces are created on the first call, whichever is asked for, and shared from then on,
    // so asking for a font does not parse the embedded data again.
    static const juce::Typeface::Ptr regular = juce::Typeface::createSystemTypefaceFor (
        BinaryData::LinBiolinum_R_otf, BinaryData::LinBiolinum_R_otfSize);
    static const juce::Typeface::Ptr boldFace = juce::Typeface::createSystemTypefaceFor (
        BinaryData::LinBiolinum_RB_otf, BinaryData::LinBiolinum_RB_otfSize);
    return bold ? boldFace : regular;
}

// The artwork's colours: lettering, panels, wells and the oxblood or bronze accent.
juce::LookAndFeel_V4::ColourScheme schemeFor (bool light)
{
    // The order is fixed by JUCE's ColourScheme: window, widget and menu background, outline,
    // default text, default fill, highlighted text, highlighted fill, menu text. The eighth value
    // is therefore the accent that setTheme reads as highlightedFill.
    if (light)
        return {0xfff3ece1, 0xffe9dfcf, 0xfff5eee4, 0xffa08a6e, 0xff2d241e,
                0xffe1d5c2, 0xfffdf8f0, 0xff8b6841, 0xff2d241e};
    return {0xff15110e, 0xff221b16, 0xff120e0b, 0xff5a4a3a, 0xffe5d4b8,
            0xff2a211b, 0xfff6ead8, 0xffa33122, 0xffe5d4b8};
}
} // namespace

juce::Font themeFont (float height, bool bold)
{
    return juce::Font (embeddedFace (bold)).withHeight (height);
}

ThemeLookAndFeel::ThemeLookAndFeel()
{
    // Starts as the dark theme at 100 %, so the colours are complete before anyone calls setTheme.
    setTheme (false, 1.0f);
}

void ThemeLookAndFeel::setTheme (bool lightTheme, float uiScale)
{
    light = lightTheme;
    // Zero, negative and NaN scales fail the comparison and become 1, which keeps the font heights
    // positive.
    scale = uiScale > 0.0f ? uiScale : 1.0f;
    // Must come before the setColour calls below: installing a scheme sets JUCE's standard colour
    // ids anew and would overwrite them.
    setColourScheme (schemeFor (light));

    const auto scheme = getCurrentColourScheme();
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    const auto text = scheme.getUIColour (UI::defaultText);
    const auto accent = scheme.getUIColour (UI::highlightedFill);
    setColour (juce::PopupMenu::headerTextColourId, accent);
    setColour (juce::AlertWindow::outlineColourId, accent);
    setColour (juce::TextButton::buttonColourId, scheme.getUIColour (UI::widgetBackground));
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextEditor::backgroundColourId, scheme.getUIColour (UI::menuBackground));
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::highlightColourId, accent.withAlpha (0.45f));
    setColour (juce::TextEditor::focusedOutlineColourId, accent);
    setColour (juce::CaretComponent::caretColourId, text);
    setColour (juce::TooltipWindow::backgroundColourId, scheme.getUIColour (UI::menuBackground));
    setColour (juce::TooltipWindow::textColourId, text);
    setColour (juce::TooltipWindow::outlineColourId, accent);
}

juce::Font ThemeLookAndFeel::getPopupMenuFont()
{
    return themeFont (15.0f * scale, false);
}

juce::Font ThemeLookAndFeel::getAlertWindowTitleFont()
{
    return themeFont (18.0f * scale, true);
}

juce::Font ThemeLookAndFeel::getAlertWindowMessageFont()
{
    return themeFont (15.0f * scale, false);
}

juce::Font ThemeLookAndFeel::getAlertWindowFont()
{
    return themeFont (14.0f * scale, false);
}

juce::Font ThemeLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font follows the window's scale until the button is too low for it. At scale 1, a button
    // 20 pixels high gets 12, and from 25 pixels upwards the limit of 15 applies.
    return themeFont (juce::jmin (15.0f * scale, (float)buttonHeight * 0.6f), true);
}

juce::Font ThemeLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Same rule with a larger share of the height: a box 12 pixels high gives 10.2 at scale 1.
    return themeFont (juce::jmin (15.0f * scale, (float)box.getHeight() * 0.85f), false);
}

void ThemeLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                     const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll (juce::Colours::black);
    juce::LookAndFeel_V4::drawAlertBox (g, alert, textArea, textLayout);
}

void ThemeLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // JUCE's own tip: a 13 point bold line centred in lines of balanced length up to 400 pixels.
    const auto textColour = findColour (juce::TooltipWindow::textColourId);
    // The line count catches the first paint, when nothing has been laid out yet. Width and height
    // need no comparison, because the layout depends only on the fixed limit of 400.
    if (text != tipText || textColour != tipColour || tipLayout.getNumLines() == 0)
    {
        juce::AttributedString tip;
        tip.setJustification (juce::Justification::centred);
        tip.append (text, juce::Font (13.0f, juce::Font::bold), textColour);
        tipLayout.createLayoutWithBalancedLineLengths (tip, 400.0f);
        tipText = text;
        tipColour = textColour;
    }

    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    constexpr float cornerSize = 5.0f;
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // Moved in by half the line's thickness, so the one pixel outline lies wholly inside the
    // bounds and is not cut off.
    g.drawRoundedRectangle (bounds.reduced (0.5f, 0.5f), cornerSize, 1.0f);
    tipLayout.draw (g, bounds);
}
} // namespace tharn
