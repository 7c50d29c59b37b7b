// tharn-snapshot: paints the editor's components offscreen and writes them as PNG files.
// New shots join the lists in Snapshot.h.

#include "Snapshot.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace
{
constexpr const char* usageText = R"(Usage: tharn-snapshot [--] FOLDER [SHOT...]
       tharn-snapshot --list

Paints the editor's controls, panels and whole windows offscreen, without a display or a host, and
writes each shot as FOLDER/SHOT.png, creating FOLDER when it is missing. With no SHOT names it writes
every shot.

Options:
  --list      print the name of every shot, one a line
  -h, --help  show this text
  --          end of options: a FOLDER that begins with "-" follows

Exit status: 0 success; 1 a shot could not be written; 2 bad usage (unknown option or shot name,
missing FOLDER).
)";

// These two values must agree with the exit statuses promised in usageText.
constexpr int usageError = 2;
constexpr int writeError = 1;

// Returns the exit code so that a caller can report and leave main in one statement.
int failUsage (const juce::String& reason)
{
    std::cerr << "tharn-snapshot: " << reason << "\n";
    return usageError;
}

// The order here is the order in which --list prints and in which files are written. Building the
// list paints nothing yet; that happens when a shot's paint is called.
std::vector<tharn::snapshot::Shot> allShots()
{
    auto shots = tharn::snapshot::controlShots();
    for (auto& shot : tharn::snapshot::panelShots())
        shots.push_back (std::move (shot));
    for (auto& shot : tharn::snapshot::editorShots())
        shots.push_back (std::move (shot));
    return shots;
}

bool isShotName (const std::vector<tharn::snapshot::Shot>& shots, const juce::String& name)
{
    return std::any_of (shots.begin(), shots.end(), [&name] (const auto& shot) { return shot.name == name; });
}
} // namespace

int main (int argc, char* argv[])
{
    // Only noted during parsing, so that a clash with operands is found whichever comes first.
    bool list = false;
    bool optionsEnded = false;
    juce::StringArray operands; // FOLDER, then shot names
    for (int i = 1; i < argc; ++i)
    {
        // Checked before the conversion, which expects valid UTF-8.
        if (!juce::CharPointer_UTF8::isValidString (argv[i], std::numeric_limits<int>::max()))
            return failUsage ("argument " + juce::String (i) + " is not valid UTF-8");
        const auto argument = juce::String::fromUTF8 (argv[i]);

        // A lone "-" counts as an operand, and after "--" everything does, even a name such as
        // --list.
        if (optionsEnded || !argument.startsWith ("-") || argument == "-")
            operands.add (argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--help" || argument == "-h")
        {
            // Leaves at once, so "--help --bogus" succeeds while "--bogus --help" fails on the
            // unknown option.
            std::cout << usageText;
            return 0;
        }
        else if (argument == "--list")
            list = true;
        else
            return failUsage ("unknown option " + argument + " (see --help)");
    }
    if (list && !operands.isEmpty())
        return failUsage ("--list takes no FOLDER or shot names");
    if (!list && operands.isEmpty())
        return failUsage ("missing FOLDER (see --help)");

    // Must exist before any component is created and last until painting is over, so it lives to
    // the end of main.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto shots = allShots();

    if (list)
    {
        for (const auto& shot : shots)
            std::cout << shot.name << "\n";
        return 0;
    }

    // A relative FOLDER is resolved against the working directory; an absolute one is used as it
    // is.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (operands[0]);
    operands.remove (0);
    // All names are checked before the folder is created, so a mistyped one leaves nothing on
    // disk.
    for (const auto& name : operands)
        if (!isShotName (shots, name))
            return failUsage ("unknown shot name '" + name + "' (see --list)");

    if (!folder.createDirectory())
    {
        std::cerr << "tharn-snapshot: cannot create " << folder.getFullPathName() << "\n";
        return writeError;
    }

    int written = 0;
    // Goes through the shots, not the operands, so a name given twice is still written once.
    for (const auto& shot : shots)
    {
        if (!operands.isEmpty() && !operands.contains (shot.name))
            continue;

        const auto file = folder.getChildFile (shot.name + ".png");
        // FileOutputStream appends to an existing file, so an old picture has to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        // The shot is painted only if the stream opened. The first failure ends the run, and
        // pictures written before it stay.
        if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (shot.paint(), stream))
        {
            std::cerr << "tharn-snapshot: cannot write " << file.getFullPathName() << "\n";
            return writeError;
        }
        ++written;
    }

    std::cout << written << " snapshots written to " << folder.getFullPathName() << "\n";
    return 0;
}
