#pragma once

#include "ui/BitmapTheme.h"

#include <juce_core/juce_core.h>

#include <array>

namespace tharn
{
/** Holds both themes, loaded once from the embedded pictures and layout description, and which one is in
    use. Themed components keep a plain pointer to the editor's manager and read `current` at paint time. */
class ThemeManager
{
public:
    /** The eleven rotary controls, in the order their pictures are loaded. Each key is also the knob's
        parameter ID and names its entry in the layout description. */
    static constexpr std::array<const char*, 11> knobKeys{"memory", "confession", "burden", "tharn",
                                                          "shame",  "spiral",     "erase",  "punishment",
                                                          "decay",  "collapse",   "mix"};

    /** The panel areas every theme defines; absent ones are stored empty. */
    static constexpr std::array<const char*, 7> panelNames{
        "input_meter", "output_meter", "wave_display", "mode_panel", "preset_bar", "header", "footer"};

    /** Loads both themes. Missing pictures stay null and missing layout data leaves the fallbacks. */
    ThemeManager();

    /** Lays out both themes from the text of a layout description: its "Dark" and "Light" objects, then the
        background's size for a theme without a usable "size". The constructor passes the embedded text. */
    void applyLayoutDescription (const juce::String& layoutText);

    /** Fills a theme's bounds, the layout of the knob assets it already holds, its panels and its
        components from one theme object ("Dark" or "Light") of the parsed layout description. */
    static void loadLayoutForTheme (BitmapTheme& theme, const juce::var& themeLayout);

    /** The theme in use: light while `current` is non-zero. */
    const BitmapTheme& currentTheme() const noexcept { return current != 0 ? light : dark; }

    BitmapTheme dark;
    BitmapTheme light;
    int current = 0;
};

/** Controls without a manager use the dark look, as do all controls while the dark theme is current. */
inline bool usesDarkLook (const ThemeManager* manager) noexcept
{
    return manager == nullptr || manager->current == 0;
}
} // namespace tharn
