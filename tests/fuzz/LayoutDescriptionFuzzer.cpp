// Arbitrary text parsed as JSON and given to the layout loader, once as a theme object and once through a
// "Dark" member, as a damaged layout description would be. Nothing may crash or hang, and the theme keeps
// its shape: the same eleven knobs with at least one frame each and crops that are empty or have positive
// sides, the seven panels with no negative side, and one component for each member of "components".
#include "FuzzSupport.h"
#include "WellFormedText.h"
#include "ui/ThemeManager.h"

#include <cstdint>

namespace
{
using tharn::fuzz::require;

/** A theme as the manager holds it before the layout is read: every knob present, half of them with a
    strip picture (so both crop fallbacks are reachable), the other half without one. */
tharn::BitmapTheme makeThemeBeforeLayout()
{
    tharn::BitmapTheme theme;
    bool withStrip = true;
    for (const auto* key : tharn::ThemeManager::knobKeys)
    {
        if (withStrip)
            theme.knobs[key].strip = juce::Image (juce::Image::ARGB, 8, 808, true);
        else
            theme.knobs[key];
        withStrip = !withStrip;
    }
    return theme;
}

void checkShape (const tharn::BitmapTheme& theme, const juce::var& themeLayout)
{
    require (theme.bounds.getPosition().isOrigin(), "the theme bounds moved away from the origin");

    require (theme.knobs.size() == tharn::ThemeManager::knobKeys.size(), "the knobs changed");
    for (const auto& [key, asset] : theme.knobs)
    {
        require (asset.frames >= 1, "a knob lost its last frame");
        require (asset.crop.getPosition().isOrigin(), "a crop moved away from the origin");
        const bool empty = asset.crop.getWidth() == 0 && asset.crop.getHeight() == 0;
        require (empty || (asset.crop.getWidth() > 0 && asset.crop.getHeight() > 0),
                 "a crop has a side of 0 or less");
    }

    require (theme.panels.size() == tharn::ThemeManager::panelNames.size(), "the panels changed");
    for (const auto& [name, panel] : theme.panels)
        require (panel.getWidth() >= 0 && panel.getHeight() >= 0, "a panel has a negative side");

    auto* components = themeLayout["components"].getDynamicObject();
    const auto expectedComponents =
        components != nullptr ? static_cast<size_t> (components->getProperties().size()) : 0;
    require (theme.components.size() == expectedComponents, "components went missing or appeared");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    static const auto themeBeforeLayout = makeThemeBeforeLayout();

    // The description is the plug-in's own embedded UTF-8 text; byte soup that is not UTF-8 never reaches it.
    if (!tharn::isWellFormedUtf8 (data, size))
        return 0;

    const auto layout = juce::JSON::parse (
        juce::String::fromUTF8 (reinterpret_cast<const char*> (data), static_cast<int> (size)));
    for (const auto& themeLayout : {layout, layout["Dark"]})
    {
        auto theme = themeBeforeLayout;
        tharn::ThemeManager::loadLayoutForTheme (theme, themeLayout);
        checkShape (theme, themeLayout);
    }
    return 0;
}
