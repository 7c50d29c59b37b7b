/*
 * Turns the argument list into a RenderOptions value, or throws a usage error at the first problem
 * met. A table ties each option name to a function that stores its value, and the parser walks the
 * arguments once, passing options to that table and collecting everything else as files. The files
 * get their roles only after the walk, because --demo and --out-dir change what a file means and
 * may come after it. Nothing here opens a file or looks up a parameter or preset.
 */
#include "CommandLine.h"

#include "ParameterText.h"
#include "RenderError.h"

#include <cmath>
#include <functional>

namespace tharn::render
{
namespace
{
// Upper limits for the values typed by the user; the error messages quote them. The lower limit of
// --jobs is 1, so the default of 0 in RenderOptions can only mean that the option was not given.
constexpr int maxBlockSize = 65536;
constexpr double maxTailSeconds = 3600.0;
constexpr int maxJobs = 1024;

// Being noreturn, it lets callers read a parsed value right after their check without another
// branch.
[[noreturn]] void failUsage (const juce::String& reason)
{
    throw RenderError (ExitCode::usage, reason);
}

// The checks run on the floating-point value before the cast, so a number too large for int is
// refused rather than converted. With limits 1 and 65536, 12.5 fails because its floor is 12, and
// 0 and 65537 fail on range.
int parseWholeNumber (const juce::String& option, const juce::String& text, int minimum, int maximum)
{
    const auto value = parseNumber (text);
    if (!value || *value != std::floor (*value) || *value < minimum || *value > maximum)
        failUsage ("malformed " + option + " '" + text + "' (expected a whole number from " +
                   juce::String (minimum) + " to " + juce::String (maximum) + ")");
    return static_cast<int> (*value);
}

// An empty result means "auto" and is not the same as 0, which asks for no tail at all. The word
// is matched exactly, so "Auto" goes on to the number check.
std::optional<double> parseTail (const juce::String& text)
{
    if (text == "auto")
        return std::nullopt;
    const auto value = parseNumber (text);
    if (!value || *value < 0.0 || *value > maxTailSeconds)
        failUsage ("malformed --tail '" + text + "' (expected auto or seconds from 0 to " +
                   juce::String (maxTailSeconds) + ")");
    return *value;
}

// An empty text has to be refused here, because getChildFile would turn it into the working
// directory itself. An absolute path is taken as it stands.
juce::File fileFromArgument (const juce::String& option, const juce::String& text)
{
    if (text.isEmpty())
        failUsage (option + " needs a file name");
    return juce::File::getCurrentWorkingDirectory().getChildFile (text);
}

// An empty preset in RenderOptions means that none was asked for, so an empty argument would
// otherwise be ignored without a word.
juce::String presetFromArgument (const juce::String& text)
{
    if (text.isEmpty())
        failUsage ("--preset needs a name or an index");
    return text;
}

// Splits at the first equals sign only, so a value may contain more of them. Without any sign,
// upToFirstOccurrenceOf returns the whole text, which is why the sign is tested separately from
// the ID. "mix = 50%" gives the ID "mix" and the value "50%"; "mix=" is accepted with an empty
// value.
ParameterAssignment parseAssignment (const juce::String& text)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    if (!text.contains ("=") || id.isEmpty())
        failUsage ("malformed --set '" + text + "' (expected ID=VALUE)");
    return {id, text.fromFirstOccurrenceOf ("=", false, false).trim()};
}

// One row of the option table. takesValue decides whether the parser consumes a value; for a
// switch, apply receives an empty string that it ignores.
struct OptionSpec
{
    const char* name;
    bool takesValue;
    std::function<void (RenderOptions&, const juce::String& value)> apply;
};

const std::vector<OptionSpec>& optionTable()
{
    using Value = const juce::String&;
    // Built on the first call and kept for the whole run, so the references that findOption
    // returns stay valid. Repeating an option overwrites its earlier value, so "--jobs 2 --jobs 4"
    // leaves 4; --set appends instead, which keeps the assignments in the order typed.
    static const std::vector<OptionSpec> table{
        {"--demo", false, [] (RenderOptions& o, Value) { o.demo = true; }},
        {"--preset", true, [] (RenderOptions& o, Value v) { o.preset = presetFromArgument (v); }},
        {"--user-preset", true,
         [] (RenderOptions& o, Value v) { o.userPreset = fileFromArgument ("--user-preset", v); }},
        {"--state", true, [] (RenderOptions& o, Value v) { o.stateFile = fileFromArgument ("--state", v); }},
        {"--save-state", true,
         [] (RenderOptions& o, Value v) { o.saveStateFile = fileFromArgument ("--save-state", v); }},
        {"--set", true, [] (RenderOptions& o, Value v) { o.assignments.push_back (parseAssignment (v)); }},
        {"--block-size", true,
         [] (RenderOptions& o, Value v)
         { o.blockSize = parseWholeNumber ("--block-size", v, 1, maxBlockSize); }},
        {"--tail", true, [] (RenderOptions& o, Value v) { o.tailSeconds = parseTail (v); }},
        {"--out-dir", true, [] (RenderOptions& o, Value v) { o.outDir = fileFromArgument ("--out-dir", v); }},
        {"--jobs", true,
         [] (RenderOptions& o, Value v) { o.jobs = parseWholeNumber ("--jobs", v, 1, maxJobs); }},
        {"--progress", false, [] (RenderOptions& o, Value) { o.progress = true; }},
        {"--quiet", false, [] (RenderOptions& o, Value) { o.quiet = true; }},
        {"--list-params", false, [] (RenderOptions& o, Value) { o.listParams = true; }},
        {"--list-presets", false, [] (RenderOptions& o, Value) { o.listPresets = true; }},
        {"--help", false, [] (RenderOptions& o, Value) { o.help = true; }},
        {"-h", false, [] (RenderOptions& o, Value) { o.help = true; }},
        {"--version", false, [] (RenderOptions& o, Value) { o.version = true; }},
    };
    return table;
}

// Expects the bare name, with any "=value" already cut off, and matches it exactly; abbreviations
// and other letter case are unknown options.
const OptionSpec& findOption (const juce::String& name)
{
    for (const auto& spec : optionTable())
        if (name == spec.name)
            return spec;
    failUsage ("unknown option " + name + " (see --help)");
}

// Gives the collected files their roles. It relies on demo and outDir being final, so it must run
// after all arguments have been read.
void assignFiles (RenderOptions& options, const std::vector<juce::File>& files)
{
    const auto count = static_cast<int> (files.size());

    // In batch mode every file is an input, the last one included, and options.output stays unset.
    if (options.isBatch())
    {
        if (options.demo)
            failUsage ("--demo writes one OUTPUT and cannot be combined with --out-dir");
        if (files.empty())
            failUsage ("--out-dir needs at least one INPUT file");
        options.inputs = files;
        return;
    }

    const int expected = options.demo ? 1 : 2;
    if (count < expected)
        failUsage (options.demo ? "missing OUTPUT (see --help)" : "missing INPUT and OUTPUT (see --help)");
    if (count > expected)
        failUsage ("too many files (" + juce::String (count) + "); render several inputs with --out-dir DIR");

    // With --demo the list holds one file, which is both front and back; without this test the
    // output would be recorded as an input too.
    if (!options.demo)
        options.inputs = {files.front()};
    options.output = files.back();
}
} // namespace

RenderOptions parseCommandLine (const juce::StringArray& arguments)
{
    RenderOptions options;
    std::vector<juce::File> files;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A lone "-" counts as a file name, and so does everything after "--", which is how a file
        // whose name begins with a dash can be given.
        if (optionsEnded || !argument.startsWith ("-") || argument == "-")
        {
            if (argument.isEmpty())
                failUsage ("a file name is empty");
            files.push_back (juce::File::getCurrentWorkingDirectory().getChildFile (argument));
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Cuts "--jobs=4" down to "--jobs" for the lookup; an argument without an equals sign is
        // kept whole.
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const auto& spec = findOption (name);
        const bool inlineValue = argument.contains ("=");

        if (!spec.takesValue)
        {
            if (inlineValue)
                failUsage (name + " takes no value");
            spec.apply (options, {});
        }
        else if (inlineValue)
        {
            // Only the first equals sign separates the option from its value, so "--set=mix=50%"
            // hands "mix=50%" to parseAssignment, which splits it again.
            spec.apply (options, argument.fromFirstOccurrenceOf ("=", false, false));
        }
        else
        {
            // The next argument is the value whatever it looks like, even with a leading dash:
            // "--tail -1" reaches parseTail and is refused there for its range. Advancing i keeps
            // the value from being read again as a file or option.
            if (i + 1 >= arguments.size())
                failUsage (name + " needs a value");
            spec.apply (options, arguments[++i]);
        }
    }

    // Tested after the loop so that the order of the two options does not matter.
    if (options.preset.isNotEmpty() && options.userPreset != juce::File())
        failUsage ("--preset and --user-preset cannot be combined");

    // Help, version and listing requests need no files, so any that were given are dropped and
    // inputs and output stay empty. Errors found during the walk still win: an unknown option
    // fails even beside --help.
    if (!options.onlyLists())
        assignFiles (options, files);
    return options;
}

juce::String usageText()
{
    // This text is written by hand and not derived from optionTable, so a new option, a changed
    // default such as the block size of 512, or a new exit status has to be entered here as well.
    return R"(Usage: tharn-render [options] INPUT OUTPUT
       tharn-render [options] --demo OUTPUT
       tharn-render [options] INPUT... --out-dir DIR

Renders audio through The Tharn Device exactly as a host would play it.
INPUT is a mono or stereo WAV, AIFF or FLAC file, recognised by its content whatever its name; a file
that ends before the audio its header announces is rendered as far as it goes, with a warning.
OUTPUT is stereo at the input's rate, 32-bit float for .wav, 24-bit for .aiff, .aif and .flac.
File names, preset names and values are read as UTF-8.

Options:
  --demo               render the built-in phrase (8 s of plucked notes, stereo, 48 kHz) instead of INPUT
  --preset NAME|INDEX  load a factory preset by name or index (see --list-presets)
  --user-preset FILE   load a user preset file (.tmpreset)
  --state FILE         restore a saved plug-in state before rendering
  --save-state FILE    save the plug-in state after rendering
  --set ID=VALUE       set a parameter in plain units or as a host shows it (shame=5.2k, shame=5.2 kHz,
                       mix=50%, mode=Relapse, bypass=on); choices and switches take a name or a whole
                       number; repeatable, applied in order after the state and preset; out-of-range
                       values are clamped with a warning
  --block-size N       samples per processing block (default 512)
  --tail auto|SECONDS  how long to let the effect ring out after the input: auto (the default) until
                       the output stays below -90 dBFS for one second, at most the 20 s tail the
                       effect reports to hosts; or a fixed number of seconds of silence (0 for none)
  --out-dir DIR        batch mode: render every INPUT into DIR under its own name
  --jobs N             files rendered at once in batch mode (default: one per CPU core)
  --progress           show a progress bar on stderr even when it is not a terminal
  --quiet              never show the progress bar (warnings and errors are still printed)
  --list-params        list the parameters in host order: index, ID, name, range, default
  --list-presets       list the factory presets: index and name
  -h, --help           show this text
  --version            show the version of the effect, as plug-in hosts show it

Setting up the effect: construction, then --state, then --preset or --user-preset, then each --set.

Exit status: 0 success; 2 bad usage (unknown option, parameter ID or preset, malformed value, or an
output that is also an input); 3 missing or unreadable input, state or preset file, or an input with no
audio data; 4 output not writable; 130, 143 or 129 interrupted by SIGINT, SIGTERM or SIGHUP.
Output and saved state are written to temporary files that replace their targets only when the render
succeeded; a failed or interrupted render leaves neither, and an --out-dir it created only if something
was rendered into it. In batch mode every file that finished before a failure or interruption is kept.
)";
}

juce::String versionText()
{
    // Starting from a juce::String makes each plus sign join text; two plain string literals
    // cannot be added.
    return juce::String ("tharn-render (") + JucePlugin_Name + ") " + JucePlugin_VersionString + "\n";
}
} // namespace tharn::render
