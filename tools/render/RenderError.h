#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

namespace tharn::render
{
/** The renderer's exit codes. Scripts tell failures apart by them, so they never change. */
enum class ExitCode : int
{
    success = 0,
    internalFailure = 1,  // a fault of the renderer itself
    usage = 2,            // unknown option, parameter ID or preset, malformed value, refused output path
    unreadableInput = 3,  // missing or unreadable input, state or user preset file
    unwritableOutput = 4, // an output, --out-dir or --save-state destination that cannot be written
};

/** A failure that ends a render: a one-line reason and the exit code that reports it. */
class RenderError : public std::runtime_error
{
public:
    RenderError (ExitCode code, const juce::String& reason)
        : std::runtime_error (reason.toStdString())
        , exitCode (code)
    {
    }

    /** The reason as given, UTF-8 intact (what() holds its UTF-8 bytes). */
    juce::String reason() const { return juce::String::fromUTF8 (what()); }

    ExitCode exitCode;
};

/** Prints "tharn-render: <reason>" on stderr. */
void printError (const juce::String& reason);

/** Prints "tharn-render: warning: <reason>" on stderr. */
void printWarning (const juce::String& reason);
} // namespace tharn::render
