// tharn-snapshot: paints the editor's components offscreen and writes them as PNG files.
//
//   tharn-snapshot <output folder> [shot name ...]
//
// With no names it writes every shot; --list prints the names. New shots join the lists in Snapshot.h.

#include "Snapshot.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc < 2)
    {
        std::cerr << "usage: tharn-snapshot <output folder> [shot name ...] | --list\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    auto shots = tharn::snapshot::controlShots();
    for (auto& shot : tharn::snapshot::panelShots())
        shots.push_back (std::move (shot));
    for (auto& shot : tharn::snapshot::editorShots())
        shots.push_back (std::move (shot));

    if (juce::String (argv[1]) == "--list")
    {
        for (const auto& shot : shots)
            std::cout << shot.name << "\n";
        return 0;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    juce::StringArray wanted;
    for (int i = 2; i < argc; ++i)
        wanted.add (argv[i]);

    if (!folder.createDirectory())
    {
        std::cerr << "tharn-snapshot: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int written = 0;
    for (const auto& shot : shots)
    {
        if (!wanted.isEmpty() && !wanted.contains (shot.name))
            continue;

        const auto file = folder.getChildFile (shot.name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (shot.paint(), stream))
        {
            std::cerr << "tharn-snapshot: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        ++written;
    }

    if (written < wanted.size())
    {
        std::cerr << "tharn-snapshot: unknown shot name (see --list)\n";
        return 1;
    }
    std::cout << written << " snapshots written to " << folder.getFullPathName() << "\n";
    return 0;
}
