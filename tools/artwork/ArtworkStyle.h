#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace tharn::artwork
{
/** The type family of all lettering: Linux Libertine for titles, Linux Biolinum for captions. They are
    read from the files Debian installs, so the output never depends on which font fontconfig would pick. */
struct Typefaces
{
    juce::Typeface::Ptr titleSemibold; // product name and knob titles
    juce::Typeface::Ptr titleItalic;   // tagline
    juce::Typeface::Ptr captionBold;   // captions, scales, mode names
    juce::Typeface::Ptr captionRegular;

    /** Loads the four faces from a font folder; returns an empty set (and says why) when one is missing. */
    static Typefaces load (const juce::File& folder, juce::String& error);
};

/** Colours of one theme's artwork. The lettering and accent colours are the ones the editor uses. */
struct Palette
{
    juce::Colour surfaceLow, surfaceHigh; // the panel's texture runs between these
    juce::Colour band;                    // header and footer bands
    juce::Colour recess;                  // wells, slots, read-out windows
    juce::Colour ink, inkDim;             // lettering
    juce::Colour accent, glow;            // oxblood or bronze
    juce::Colour bevelLight, bevelDark;   // lit and shaded edges
    juce::Colour plateTop, plateBottom;   // raised button plates
};

struct KnobPlacement
{
    juce::String key, title, subtitle;
    juce::Point<float> centre;
    float crop = 0.0f;
    bool macro = false;
};

/** Where everything sits on one theme's background, in theme pixels: the layout description plus the
    editor's fixed paint and click areas. */
struct ThemeGeometry
{
    int width = 0, height = 0;
    std::vector<KnobPlacement> knobs;
    std::map<juce::String, juce::Rectangle<float>> panels;     // converted to origin and size
    std::map<juce::String, juce::Rectangle<float>> components; // origin and size

    juce::Rectangle<float> saveArea, deleteArea;
    juce::Rectangle<float> oversampleValue, uiSizeValue;
    juce::Rectangle<float> bypassDot, slotBDot;
    juce::Rectangle<float> credit;

    juce::Rectangle<float> panel (const juce::String& name) const;
    juce::Rectangle<float> component (const juce::String& name) const;
};

enum class ThemeKind
{
    dark,
    light
};

/** Everything needed to paint one theme. Sizes are theme pixels; the light theme is drawn larger because
    its pictures are shown at a smaller scale. */
struct Theme
{
    ThemeKind kind = ThemeKind::dark;
    juce::String name; // "dark" or "light": file and folder prefix
    Palette palette;
    ThemeGeometry geometry;
    const Typefaces* type = nullptr;

    float titleSize = 0, subtitleSize = 0, macroTitleSize = 0, captionSize = 0, smallCaptionSize = 0;
    float productNameSize = 0, taglineSize = 0, modeNameSize = 0;

    bool isDark() const noexcept { return kind == ThemeKind::dark; }

    /** The value label under a knob, as the editor places it. */
    juce::Rectangle<float> valueLabelArea (const KnobPlacement& knob) const;

    /** Builds a theme from its object ("Dark" or "Light") in the layout description. */
    static Theme make (ThemeKind kind, const juce::var& layout, const Typefaces& typefaces);
};

/** The six mode names in the order of the mode selector's rows. */
const juce::StringArray& modeNames();
} // namespace tharn::artwork
