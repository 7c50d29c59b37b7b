/*
 * Turns the layout description and the font files into the data the painters work from.
 * Theme::make combines a fixed palette, knob titles and lettering sizes with positions read from
 * the theme's layout object, then adds areas that are written out here. The typefaces are loaded
 * separately and beforehand, since a theme only points to them. Lookups by name on the finished
 * geometry give an empty rectangle for an unknown name instead of failing.
 */
#include "ArtworkStyle.h"

namespace tharn::artwork
{
namespace
{
// Appends to error rather than replacing it, so several failed loads add up to one message. An
// empty file counts as unreadable.
juce::Typeface::Ptr loadTypeface (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || data.isEmpty())
    {
        error << "cannot read " << file.getFullPathName() << "\n";
        return {};
    }
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

// Returns the four numbers in the order they stand, as x, y, width and height. Anything other than
// an array of at least four gives an empty rectangle; the check comes first because indexing a var
// does not test the bounds.
juce::Rectangle<float> readRectangle (const juce::var& numbers)
{
    const auto* array = numbers.getArray();
    if (array == nullptr || array->size() < 4)
        return {};
    return {(float)(double)numbers[0], (float)(double)numbers[1], (float)(double)numbers[2],
            (float)(double)numbers[3]};
}

// Joins a key of the layout's "knobs" object to the lettering painted for that knob.
struct KnobLabel
{
    const char* key;
    const char* title;
    const char* subtitle;
};

// Titles and subtitles as the editor's tooltips give them; the key order is the layout's.
constexpr KnobLabel knobLabels[] = {
    {"memory", "MEMORY", "DELAY TIME"}, {"confession", "CONFESSION", "REVERSE"},
    {"burden", "BURDEN", "LOW END"},    {"tharn", "THARN", "INTENSITY"},
    {"shame", "SHAME", "HIGH CUT"},     {"spiral", "SPIRAL", "MODULATION"},
    {"erase", "ERASE", "DEGRADATION"},  {"punishment", "PUNISHMENT", "FEEDBACK"},
    {"decay", "DECAY", "TAIL LENGTH"},  {"collapse", "COLLAPSE", "CHAOS"},
    {"mix", "MIX", "DRY / WET"},
};

// Colours are written as alpha, red, green, blue. The two bevel colours are translucent, so they
// tint what lies beneath: 0x2e is about 18 % opaque, 0xd0 about 82 %.
Palette darkPalette()
{
    Palette p;
    p.surfaceLow = juce::Colour (0xff0b0908);
    p.surfaceHigh = juce::Colour (0xff2c2622);
    p.band = juce::Colour (0xff0c0a09);
    p.recess = juce::Colour (0xff060404);
    p.ink = juce::Colour (0xffe5d4b8);
    p.inkDim = juce::Colour (0xffa68e6c);
    p.accent = juce::Colour (0xffa33122);
    p.glow = juce::Colour (0xffff5a32);
    p.bevelLight = juce::Colour (0x2effe6c8);
    p.bevelDark = juce::Colour (0xd0000000);
    p.plateTop = juce::Colour (0xff2a2420);
    p.plateBottom = juce::Colour (0xff141110);
    return p;
}

// The lettering is dark on a bright surface here, but surfaceLow is still the darker end of the
// texture, as in the dark palette.
Palette lightPalette()
{
    Palette p;
    p.surfaceLow = juce::Colour (0xffcdbfa6);
    p.surfaceHigh = juce::Colour (0xfff3eee4);
    p.band = juce::Colour (0xffe0d5c2);
    p.recess = juce::Colour (0xffd9ccb6);
    p.ink = juce::Colour (0xff2d241e);
    p.inkDim = juce::Colour (0xff806b54);
    p.accent = juce::Colour (0xff8b6841);
    p.glow = juce::Colour (0xffb98d55);
    p.bevelLight = juce::Colour (0xc0fffcf4);
    p.bevelDark = juce::Colour (0x5a3b2a18);
    p.plateTop = juce::Colour (0xfff4eee3);
    p.plateBottom = juce::Colour (0xffddd1bd);
    return p;
}
} // namespace

// Tries all four files even after one has failed, so the message names each unreadable one.
// Success is judged by error being empty, so the caller must pass in an empty string.
Typefaces Typefaces::load (const juce::File& folder, juce::String& error)
{
    Typefaces faces;
    faces.titleSemibold = loadTypeface (folder.getChildFile ("LinLibertine_RZ.otf"), error);
    faces.titleItalic = loadTypeface (folder.getChildFile ("LinLibertine_RI.otf"), error);
    faces.captionBold = loadTypeface (folder.getChildFile ("LinBiolinum_RB.otf"), error);
    faces.captionRegular = loadTypeface (folder.getChildFile ("LinBiolinum_R.otf"), error);
    if (error.isNotEmpty())
        return {};
    return faces;
}

// Uses find because operator[] would insert missing names and cannot be called on a const map.
juce::Rectangle<float> ThemeGeometry::panel (const juce::String& name) const
{
    const auto found = panels.find (name);
    return found != panels.end() ? found->second : juce::Rectangle<float>();
}

juce::Rectangle<float> ThemeGeometry::component (const juce::String& name) const
{
    const auto found = components.find (name);
    return found != components.end() ? found->second : juce::Rectangle<float>();
}

juce::Rectangle<float> Theme::valueLabelArea (const KnobPlacement& knob) const
{
    const auto cx = knob.centre.x;
    const auto cy = knob.centre.y;
    // The light theme has fixed label rows and takes only the horizontal centre from the knob: a
    // lower knob at x = 200 gets {166, 466, 68, 22}. The macro knob is tested first, so its height
    // never puts it in another row.
    if (!isDark())
    {
        if (knob.macro)
            return {cx - 45.0f, 298.0f, 90.0f, 26.0f};
        if (cy < 330.0f)
            return {cx - 46.0f, 289.0f, 92.0f, 26.0f};
        return {cx - 34.0f, 466.0f, 68.0f, 22.0f};
    }

    // In the dark theme the label follows the lower edge of the knob's crop: centre 200 and crop
    // 100 give 250, so an upper-row label starts at 270.
    const auto bottom = cy + knob.crop * 0.5f;
    if (knob.macro)
        return {cx - 39.0f, bottom + 2.0f, 78.0f, 24.0f};
    if (cy < 300.0f)
        return {cx - 38.0f, bottom + 20.0f, 76.0f, 24.0f};
    // Labels in the lower row scale with the crop but never get narrower than 58: crop 60 would
    // give 51 and is raised to 58, crop 80 gives 68. They start 3 pixels above the crop's lower
    // edge.
    const auto width = std::max (0.85f * knob.crop, 58.0f);
    return {cx - width * 0.5f, bottom - 3.0f, width, 20.0f};
}

Theme Theme::make (ThemeKind kind, const juce::var& layout, const Typefaces& typefaces)
{
    Theme theme;
    theme.kind = kind;
    // Only the address is kept, so the typefaces must live as long as the theme and must not be a
    // temporary.
    theme.type = &typefaces;
    const bool dark = kind == ThemeKind::dark;
    theme.name = dark ? "dark" : "light";
    theme.palette = dark ? darkPalette() : lightPalette();

    auto& geometry = theme.geometry;
    // "size" must be an array of at least two numbers, because indexing a var is unchecked. The
    // same goes for "center" and "crop_size" below.
    geometry.width = layout["size"][0];
    geometry.height = layout["size"][1];

    // Walks the label table, not the layout, so the order of the knobs is fixed and a knob that
    // only the layout names is ignored.
    for (const auto& label : knobLabels)
    {
        const auto& knob = layout["knobs"][label.key];
        KnobPlacement placement;
        placement.key = label.key;
        placement.title = label.title;
        placement.subtitle = label.subtitle;
        placement.centre = {(float)(double)knob["center"][0], (float)(double)knob["center"][1]};
        // Only the first number of "crop_size" is used; the crop is treated as square.
        placement.crop = (float)(double)knob["crop_size"][0];
        placement.macro = placement.key == "tharn";
        geometry.knobs.push_back (placement);
    }

    // Without a "panels" object nothing is added, and panel() then returns empty rectangles.
    if (auto* panels = layout["panels"].getDynamicObject())
        for (const auto& panel : panels->getProperties())
        {
            // Panels are stored as left, top, right, bottom, so the width and height of this
            // rectangle really hold the right and bottom edges: 100, 50, 300, 200 becomes a panel
            // 200 wide and 150 high. Components below are already origin and size and need no
            // conversion.
            const auto corners = readRectangle (panel.value);
            geometry.panels[panel.name.toString()] = juce::Rectangle<float>::leftTopRightBottom (
                corners.getX(), corners.getY(), corners.getWidth(), corners.getHeight());
        }

    if (auto* components = layout["components"].getDynamicObject())
        for (const auto& component : components->getProperties())
            geometry.components[component.name.toString()] = readRectangle (component.value);

    // The editor's own paint and click areas.
    if (dark)
    {
        // These areas are x, y, width and height in this theme's own pixels.
        geometry.saveArea = {290, 24, 36, 42};
        geometry.deleteArea = {334, 24, 42, 42};
        geometry.oversampleValue = {116, 456, 36, 15};
        geometry.uiSizeValue = {1076, 31, 48, 18};
        geometry.bypassDot = {1158, 461, 9, 9};
        geometry.slotBDot = {906, 36, 6, 6};
        geometry.credit = {820, 449, 260, 24};

        theme.titleSize = 15.5f;
        theme.subtitleSize = 11.0f;
        theme.macroTitleSize = 27.0f;
        theme.captionSize = 11.5f;
        theme.smallCaptionSize = 10.0f;
        theme.productNameSize = 31.0f;
        theme.taglineSize = 13.0f;
        theme.modeNameSize = 11.5f;
    }
    else
    {
        // Set separately, not scaled from the dark values: the save area grows from 36 by 42 to 44
        // by 48, which is a different factor in each direction. A moved control needs its own
        // change in both branches.
        geometry.saveArea = {360, 22, 44, 48};
        geometry.deleteArea = {412, 22, 46, 48};
        geometry.oversampleValue = {145, 505, 66, 25};
        geometry.uiSizeValue = {1334, 24, 98, 34};
        geometry.bypassDot = {1495, 520, 11, 11};
        geometry.slotBDot = {1168, 37, 7, 7};
        geometry.credit = {1030, 515, 330, 20};

        theme.titleSize = 20.0f;
        theme.subtitleSize = 14.5f;
        theme.macroTitleSize = 33.0f;
        theme.captionSize = 15.0f;
        theme.smallCaptionSize = 13.0f;
        theme.productNameSize = 39.0f;
        theme.taglineSize = 16.5f;
        theme.modeNameSize = 15.0f;
    }
    return theme;
}

const juce::StringArray& modeNames()
{
    // The position in the list is the mode's index, from 0 for "CONFESSION" to 5 for "ABSOLUTION",
    // so reordering would put names on the wrong rows.
    static const juce::StringArray names{"CONFESSION", "BURIED",     "AFTERMATH",
                                         "RELAPSE",    "THE WEIGHT", "ABSOLUTION"};
    return names;
}
} // namespace tharn::artwork
