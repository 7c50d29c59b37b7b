/*
 * Loads the bitmaps of the dark and light themes from the embedded resources and places them by a
 * JSON layout description. The constructor fills in the images first and applies the description
 * afterwards, an order the layout step relies on: it visits only knobs that already have an entry,
 * and takes a missing crop from the knob's strip. Missing or malformed parts of the description
 * become empty rectangles, zero points or single frames instead of errors.
 */
#include "ui/ThemeManager.h"

#include "BinaryData.h"

namespace tharn
{
namespace
{
juce::Image loadImageResource (const juce::String& resourceName)
{
    int size = 0;
    // An unknown name yields a null pointer and so an invalid image, which later code tests with
    // isValid. The image cache lets repeated loads of one resource share their pixels.
    if (const auto* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), size))
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

juce::String loadTextResource (const char* resourceName)
{
    int size = 0;
    if (const auto* data = BinaryData::getNamedResource (resourceName, size))
        return juce::String::fromUTF8 (data, size);
    return {};
}

// Layout numbers become pixel coordinates. Non-finite values read as 0 and huge ones are limited, so a
// damaged description can neither trip an undefined conversion nor overflow the arithmetic that follows.
double layoutNumber (const juce::var& value)
{
    const auto number = static_cast<double> (value);
    // For example 3e12 becomes 1e9. The difference of two limited values is at most 2e9, which
    // still fits a 32 bit int, as readPanel needs.
    return std::isfinite (number) ? juce::jlimit (-1.0e9, 1.0e9, number) : 0.0;
}

int layoutInt (const juce::var& value)
{
    // The cast drops the fraction towards zero: 12.9 becomes 12 and -12.9 becomes -12.
    return static_cast<int> (layoutNumber (value));
}

bool isArrayLongerThan (const juce::var& value, int length)
{
    // Anything but an array gives a null pointer here, so a missing key or a plain number counts
    // as too short. Callers pass the highest index they read.
    const auto* array = value.getArray();
    return array != nullptr && array->size() > length;
}

// Knobs without a usable "crop_size" show whole strip frames, which are square.
juce::Rectangle<int> readCrop (const juce::var& cropSize, const juce::Image& strip)
{
    if (isArrayLongerThan (cropSize, 1))
    {
        const int width = layoutInt (cropSize[0]);
        const int height = layoutInt (cropSize[1]);
        if (width > 0 && height > 0)
            return {0, 0, width, height};
    }
    // A strip's width is also the height of one frame, so a strip 64 wide gives a crop of 64 by 64
    // whatever its full height.
    if (strip.isValid())
        return {0, 0, strip.getWidth(), strip.getWidth()};
    return {};
}

// Panels are stored as two corners; a second corner left of or above the first gives an empty side.
juce::Rectangle<int> readPanel (const juce::var& corners)
{
    if (!isArrayLongerThan (corners, 3))
        return {};
    const int x1 = layoutInt (corners[0]);
    const int y1 = layoutInt (corners[1]);
    const int x2 = layoutInt (corners[2]);
    const int y2 = layoutInt (corners[3]);
    const int width = x2 - x1;
    const int height = y2 - y1;
    // Corners 10, 20, 110, 15 give a width of 100 and a height of -5, which is stored as 0.
    return {x1, y1, width < 1 ? 0 : width, height < 1 ? 0 : height};
}

// Components are stored as origin and size and taken as they are.
juce::Rectangle<int> readComponent (const juce::var& bounds)
{
    if (!isArrayLongerThan (bounds, 3))
        return {};
    return {layoutInt (bounds[0]), layoutInt (bounds[1]), layoutInt (bounds[2]), layoutInt (bounds[3])};
}
} // namespace

ThemeManager::ThemeManager()
{
    dark.background = loadImageResource ("dark_v2_background_no_knob_caps_png");
    light.background = loadImageResource ("light_v2_background_no_knob_caps_png");
    dark.logo = loadImageResource ("varnel_logo_dark_png");
    light.logo = loadImageResource ("varnel_logo_light_png");

    const std::array<std::pair<BitmapTheme*, juce::String>, 2> themes{{{&dark, "dark"}, {&light, "light"}}};

    // Indexing by key creates the knob's entry. loadLayoutForTheme goes through these entries, so
    // a knob left out here would get no position or crop.
    for (const auto& [theme, prefix] : themes)
        for (const auto* key : knobKeys)
            theme->knobs[key].strip = loadImageResource (prefix + "_" + key + "_strip_101_png");

    for (const auto& [theme, prefix] : themes)
        for (const auto* key : knobKeys)
            theme->knobs[key].body = loadImageResource (prefix + "_v2_" + key + "_body_png");

    applyLayoutDescription (loadTextResource ("layout_json"));
}

void ThemeManager::applyLayoutDescription (const juce::String& layoutText)
{
    // Text that cannot be parsed gives a void value, and looking up keys in it gives void values
    // again, so both themes fall back to their defaults.
    const auto layout = juce::JSON::parse (layoutText);
    loadLayoutForTheme (dark, layout["Dark"]);
    loadLayoutForTheme (light, layout["Light"]);

    // Without a usable size, the background picture's own size becomes the coordinate space of the
    // layout. If that picture is missing too, the bounds stay as they were read.
    for (auto* theme : {&dark, &light})
        if ((theme->bounds.getWidth() < 1 || theme->bounds.getHeight() < 1) && theme->background.isValid())
            theme->bounds = theme->background.getBounds();
}

void ThemeManager::loadLayoutForTheme (BitmapTheme& theme, const juce::var& themeLayout)
{
    const auto& size = themeLayout["size"];
    theme.bounds = isArrayLongerThan (size, 1)
                       ? juce::Rectangle<int> (0, 0, layoutInt (size[0]), layoutInt (size[1]))
                       : juce::Rectangle<int>();

    const auto& knobsLayout = themeLayout["knobs"];
    // Driven by the knobs that exist, not by the description: extra names in the JSON are ignored,
    // and a knob missing from it gets centre (0, 0) and one frame.
    for (auto& [key, asset] : theme.knobs)
    {
        const auto& knob = knobsLayout[juce::Identifier (key)];

        const auto& center = knob["center"];
        asset.center = isArrayLongerThan (center, 1) ? juce::Point<float> ((float)layoutNumber (center[0]),
                                                                           (float)layoutNumber (center[1]))
                                                     : juce::Point<float>();

        const int frames = layoutInt (knob["frames"]);
        // Missing, zero and negative counts become 1, so the frame count is at least one.
        asset.frames = frames >= 2 ? frames : 1;

        asset.crop = readCrop (knob["crop_size"], asset.strip);
    }

    const auto& panelsLayout = themeLayout["panels"];
    // Each known panel gets an entry, an empty one when the description lacks it.
    for (const auto* name : panelNames)
        theme.panels[name] = readPanel (panelsLayout[name]);

    // Component names come from the description itself, so entries of an earlier description would
    // otherwise remain. Knobs and panels have fixed names and are simply overwritten.
    theme.components.clear();
    if (auto* components = themeLayout["components"].getDynamicObject())
        for (const auto& component : components->getProperties())
            theme.components[component.name.toString()] = readComponent (component.value);
}
} // namespace tharn
