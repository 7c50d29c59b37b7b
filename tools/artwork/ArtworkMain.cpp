// tharn-artwork: paints every picture the editor embeds from the layout description.
//
//   tharn-artwork <layout.json> <output folder> [font folder]
//
// scripts/artwork runs it into resources/. The same layout and fonts always give the same bytes.

#include "ArtworkStyle.h"
#include "BackgroundPainter.h"
#include "KnobPainter.h"
#include "LogoPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
using namespace tharn::artwork;

// Pixel sizes of the two pictures made for a knob.
struct KnobImageSizes
{
    int stripWidth;
    int bodySide;
};

// Strip widths and body sides per theme, by knob size class.
KnobImageSizes knobImageSizes (ThemeKind kind, const juce::String& key)
{
    // Dark bodies are as wide as their strips, light ones are smaller: "mix" gets 68 and 68 in
    // dark, 68 and 42 in light. A key named in neither test, such as "memory", gets the middle
    // size of the last line.
    const bool dark = kind == ThemeKind::dark;
    if (key == "tharn")
        return dark ? KnobImageSizes{126, 126} : KnobImageSizes{134, 86};
    if (key == "punishment" || key == "decay" || key == "collapse" || key == "mix")
        return dark ? KnobImageSizes{68, 68} : KnobImageSizes{68, 42};
    return dark ? KnobImageSizes{82, 82} : KnobImageSizes{86, 64};
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // The folder is created along with its missing parents. An old picture has to go first because
    // the stream would append the new one behind it.
    if (!file.getParentDirectory().createDirectory() || (file.exists() && !file.deleteFile()))
        return false;
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

// Paints the background, the logo and two pictures per knob. Once a write fails, ok stays false
// and the && skips the painting and writing of the rest.
bool paintTheme (const Theme& theme, const juce::File& output)
{
    const auto folder = output.getChildFile (theme.name);
    bool ok = writePng (paintBackground (theme), folder.getChildFile ("v2_background_no_knob_caps.png"));

    const bool dark = theme.isDark();
    // Both themes' logos go straight into the output folder, so the theme is part of the file
    // name.
    ok = ok && writePng (paintLogo (theme, 1774, dark ? 1446 : 887),
                         output.getChildFile ("varnel_logo_" + theme.name + ".png"));

    for (const auto& knob : theme.geometry.knobs)
    {
        const auto sizes = knobImageSizes (theme.kind, knob.key);
        const auto knobs = folder.getChildFile ("knobs");
        // In the dark theme, "memory" ends up in dark/knobs/memory_strip_101.png, with its body
        // beside it as v2_memory_body.png.
        ok = ok && writePng (paintKnobStrip (theme, sizes.stripWidth, knob.macro),
                             knobs.getChildFile (knob.key + "_strip_101.png"));
        ok = ok && writePng (paintKnobBody (theme, sizes.bodySide, knob.macro),
                             knobs.getChildFile ("v2_" + knob.key + "_body.png"));
    }
    return ok;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc < 3)
    {
        std::cerr << "usage: tharn-artwork <layout.json> <output folder> [font folder]\n";
        return 2;
    }

    // Declared ahead of the typefaces and themes, so it is destroyed after them.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // getChildFile returns an absolute path as it is, so the arguments may be relative or
    // absolute.
    const auto layoutFile = cwd.getChildFile (argv[1]);
    const auto output = cwd.getChildFile (argv[2]);
    const auto fontFolder =
        argc > 3 ? cwd.getChildFile (argv[3]) : juce::File ("/usr/share/fonts/opentype/linux-libertine");

    // A file that cannot be read loads as an empty string, which does not parse to an object
    // either, so both cases end in the message below.
    const auto layout = juce::JSON::parse (layoutFile.loadFileAsString());
    if (!layout.isObject())
    {
        std::cerr << "tharn-artwork: cannot read the layout description " << layoutFile.getFullPathName()
                  << "\n";
        return 1;
    }

    juce::String error;
    // The themes below keep a pointer to this object, so it has to outlive them.
    const auto typefaces = Typefaces::load (fontFolder, error);
    if (error.isNotEmpty())
    {
        // The error text ends each entry with a line break, which puts the hint about the fonts on
        // its own line.
        std::cerr << "tharn-artwork: " << error << "(scripts/setup installs the fonts)\n";
        return 1;
    }

    // The dark theme is finished before the light one starts, and a failure in it ends the run,
    // leaving the pictures written so far in place.
    for (const auto kind : {ThemeKind::dark, ThemeKind::light})
    {
        const auto theme = Theme::make (kind, layout[kind == ThemeKind::dark ? "Dark" : "Light"], typefaces);
        if (!paintTheme (theme, output))
        {
            std::cerr << "tharn-artwork: cannot write the " << theme.name << " pictures into "
                      << output.getFullPathName() << "\n";
            return 1;
        }
    }
    return 0;
}
