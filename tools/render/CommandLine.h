#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace tharn::render
{
/** One --set ID=VALUE, as typed; the ID and value are checked against the parameters later. */
struct ParameterAssignment
{
    juce::String id;
    juce::String valueText;
};

/** The command line, parsed but not yet checked against the parameters, presets or file system. */
struct RenderOptions
{
    std::vector<juce::File> inputs; // empty with --demo
    juce::File output;              // single-file mode
    juce::File outDir;              // batch mode when set
    bool demo = false;

    juce::String preset; // factory preset name or index
    juce::File userPreset;
    juce::File stateFile;
    juce::File saveStateFile;
    std::vector<ParameterAssignment> assignments; // in the order given

    int blockSize = 512;
    std::optional<double> tailSeconds; // unset: "auto", until the effect has rung out
    int jobs = 0;                      // 0: one per CPU core

    bool progress = false;
    bool quiet = false;
    bool listParams = false;
    bool listPresets = false;
    bool help = false;
    bool version = false;

    bool isBatch() const { return outDir != juce::File(); }
    bool onlyLists() const { return help || version || listParams || listPresets; }
};

/** Parses the arguments after the program name; relative paths are taken from the working directory.
    Throws RenderError with ExitCode::usage and a one-line reason. */
RenderOptions parseCommandLine (const juce::StringArray& arguments);

/** The text printed by --help. */
juce::String usageText();

/** The line printed by --version, with the version that plug-in hosts show. */
juce::String versionText();
} // namespace tharn::render
