/*
 * Defines the plug-in's parameters and converts between their normalised host values and plain
 * units. createParameterLayout builds the set; a ParameterReader looks the parameters up once and
 * keeps a cached plain value for each, which refresh recomputes only when the stored bits differ.
 * snapshot gathers those values into one struct and records whether anything moved, so repeated
 * calls with nothing changed skip the conversions. The free functions at the end serve one-off
 * reads and writes.
 */
#include "Parameters.h"

#include <cstring>

namespace tharn
{
namespace
{
juce::String withOneDecimal (float value)
{
    return juce::String (value, 1);
}

// Round to nearest with halves to even, as the value texts and the choice snapshot require.
int roundHalfEven (float value)
{
    // nearbyint follows the current rounding mode, which is half to even by default: 2.5 gives 2
    // and 3.5 gives 4.
    return static_cast<int> (std::nearbyint (value));
}

juce::String gainText (float value, int)
{
    return withOneDecimal (value) + " dB";
}
juce::String percentText (float value, int)
{
    return withOneDecimal (value) + " %";
}
juce::String millisecondsText (float value, int)
{
    return juce::String (roundHalfEven (value)) + " ms";
}
juce::String secondsText (float value, int)
{
    return withOneDecimal (value) + " s";
}
juce::String wholePercentText (float value, int)
{
    return juce::String (roundHalfEven (value)) + " %";
}

juce::String frequencyText (float value, int)
{
    if (value >= 1000.0f)
        return withOneDecimal (value / 1000.0f) + " kHz";
    return juce::String (roundHalfEven (value)) + " Hz";
}

// The braced ranges passed in are start, end, step and skew. A skew under 1 gives the low end more
// of the control's travel: Memory at normalised 0.5 is about 1170 ms, not the midpoint of 2025 ms.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range,
                                                      float defaultValue, const juce::String& label,
                                                      std::function<juce::String (float, int)> toText,
                                                      bool automatable = true)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{id, 1}, name, range, defaultValue,
                                                        juce::AudioParameterFloatAttributes()
                                                            .withLabel (label)
                                                            .withStringFromValueFunction (std::move (toText))
                                                            .withAutomatable (automatable));
}
} // namespace

// getValue is normalised to 0 to 1 and the parameter's own range maps it back, so a choice yields
// its index and a switch 0 or 1.
float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

std::unique_ptr<juce::AudioParameterFloat> makeGain (const juce::String& id, const juce::String& name)
{
    return makeFloat (id, name, {-24.0f, 24.0f, 0.1f, 1.0f}, 0.0f, "dB", gainText);
}

std::unique_ptr<juce::AudioParameterFloat> makePercent (const juce::String& id, const juce::String& name,
                                                        float defaultValue)
{
    return makeFloat (id, name, {0.0f, 100.0f, 0.1f, 1.0f}, defaultValue, "%", percentText);
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeGain (ParamID::inputGain, "Input Gain"));
    layout.add (makeGain (ParamID::outputGain, "Output Gain"));
    layout.add (
        makeFloat (ParamID::memory, "Memory", {50.0f, 4000.0f, 1.0f, 0.55f}, 550.0f, "ms", millisecondsText));
    layout.add (makePercent (ParamID::confession, "Confession", 42.0f));
    layout.add (makePercent (ParamID::burden, "Burden", 63.0f));
    layout.add (makePercent (ParamID::tharn, "Tharn", 72.0f));
    layout.add (
        makeFloat (ParamID::shame, "Shame", {800.0f, 12000.0f, 1.0f, 0.42f}, 5200.0f, "Hz", frequencyText));
    layout.add (makePercent (ParamID::spiral, "Spiral", 38.0f));
    layout.add (makePercent (ParamID::erase, "Erase", 46.0f));
    layout.add (makePercent (ParamID::punishment, "Punishment", 58.0f));
    layout.add (makeFloat (ParamID::decay, "Decay", {0.2f, 20.0f, 0.01f, 0.45f}, 6.2f, "s", secondsText));
    layout.add (makePercent (ParamID::collapse, "Collapse", 37.0f));
    layout.add (makePercent (ParamID::mix, "Mix", 54.0f));
    // The last argument is the default index, here 2 for Aftermath. snapshot casts the index
    // straight to TharnMode, so these names must keep the order of that enum.
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{ParamID::mode, 1}, "Mode",
        juce::StringArray{"Confession", "Buried", "Aftermath", "Relapse", "The Weight", "Absolution"}, 2));
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{ParamID::oversample, 1}, "Oversample", juce::StringArray{"Off", "2x", "4x"}, 1));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ParamID::sync, 1}, "Sync", false));
    layout.add (
        std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ParamID::bypass, 1}, "Bypass", false));
    // The editor's look and size are saved with the state and set from the editor, but hosts may not
    // automate them: automation would re-skin and resize the window many times a second.
    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID{ParamID::theme, 1}, "Theme", juce::StringArray{"Dark", "Light"}, 0,
        juce::AudioParameterChoiceAttributes().withAutomatable (false)));
    layout.add (makeFloat (ParamID::uiSize, "UI Size", {75.0f, 150.0f, 25.0f, 1.0f}, 100.0f, "%",
                           wholePercentText, false));
    return layout;
}

// The casts are done once here so that later reads need only a null check to tell the types apart.
// A null parameter leaves both casts null and skips the first read.
ParameterReader::CachedParameter::CachedParameter (const juce::RangedAudioParameter* p) noexcept
    : parameter (p)
    , floatParameter (dynamic_cast<const juce::AudioParameterFloat*> (p))
    , choiceParameter (dynamic_cast<const juce::AudioParameterChoice*> (p))
{
    if (parameter != nullptr)
    {
        stored = storedBits();
        plain = plainValueOf (*parameter);
    }
}

// What the plain value is worked out from, cheaper to read than the normalised value: a float parameter's
// normalised value and a choice's follow from the value they store (a choice stores a whole index), and any
// other parameter stores its normalised value.
std::uint32_t ParameterReader::CachedParameter::storedBits() const noexcept
{
    if (choiceParameter != nullptr)
        return static_cast<std::uint32_t> (choiceParameter->getIndex());
    const float value = floatParameter != nullptr ? floatParameter->get() : parameter->getValue();
    std::uint32_t bits;
    // Comparing bits makes the test exact, and an unchanged NaN matches itself instead of counting
    // as a change on each call.
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

bool ParameterReader::CachedParameter::refresh() noexcept
{
    if (parameter == nullptr)
        return false;
    // The bits are read before the plain value. In the reverse order, a change landing between the
    // two reads could pair new bits with an old plain value, and later calls would see nothing to
    // update.
    const auto bits = storedBits();
    if (bits == stored)
        return false;
    stored = bits;
    plain = plainValueOf (*parameter);
    return true;
}

// The pointers belong to the state, so the reader must not outlive it. An ID that is not found
// gives null, which CachedParameter accepts.
ParameterReader::ParameterReader (juce::AudioProcessorValueTreeState& parameters)
    : inputGain (parameters.getParameter (ParamID::inputGain))
    , outputGain (parameters.getParameter (ParamID::outputGain))
    , memory (parameters.getParameter (ParamID::memory))
    , confession (parameters.getParameter (ParamID::confession))
    , burden (parameters.getParameter (ParamID::burden))
    , tharn (parameters.getParameter (ParamID::tharn))
    , shame (parameters.getParameter (ParamID::shame))
    , spiral (parameters.getParameter (ParamID::spiral))
    , erase (parameters.getParameter (ParamID::erase))
    , punishment (parameters.getParameter (ParamID::punishment))
    , decay (parameters.getParameter (ParamID::decay))
    , collapse (parameters.getParameter (ParamID::collapse))
    , mix (parameters.getParameter (ParamID::mix))
    , mode (parameters.getParameter (ParamID::mode))
    , oversample (parameters.getParameter (ParamID::oversample))
    , sync (parameters.getParameter (ParamID::sync))
    , bypass (parameters.getParameter (ParamID::bypass))
    , theme (parameters.getParameter (ParamID::theme))
    , uiSize (parameters.getParameter (ParamID::uiSize))
{
}

// The parameters that snapshot refreshes. One added to the class needs an entry here as well as in
// the constructor and in snapshot, or its plain value would stay as first read.
std::array<ParameterReader::CachedParameter*, 19> ParameterReader::all() noexcept
{
    return {&inputGain,  &outputGain, &memory,     &confession, &burden,   &tharn, &shame,
            &spiral,     &erase,      &punishment, &decay,      &collapse, &mix,   &mode,
            &oversample, &sync,       &bypass,     &theme,      &uiSize};
}

const ParameterSnapshot& ParameterReader::snapshot() noexcept
{
    // Gathered in a local: the compiler cannot tell that the parameters' stores leave the member alone.
    bool moved = !read;
    // The first call fills current even if nothing has moved since construction.
    read = true;
    // refresh stands first in the expression: with moved in front, || would skip the remaining
    // refreshes after the first change.
    for (auto* parameter : all())
        moved = parameter->refresh() || moved;
    changed = moved;
    if (!moved)
        return current;

    // One moved parameter is enough to copy the whole set, which needs no conversion. The returned
    // reference is to a member that a later call may overwrite.
    auto& s = current;
    s.inputGain = inputGain.plain;
    s.outputGain = outputGain.plain;
    s.memory = memory.plain;
    s.confession = confession.plain;
    s.burden = burden.plain;
    s.tharn = tharn.plain;
    s.shame = shame.plain;
    s.spiral = spiral.plain;
    s.erase = erase.plain;
    s.punishment = punishment.plain;
    s.decay = decay.plain;
    s.collapse = collapse.plain;
    s.mix = mix.plain;
    // A choice converted from its normalised value may come back slightly below its index;
    // rounding keeps 1.9999 from being cut to 1.
    s.mode = static_cast<TharnMode> (roundHalfEven (mode.plain));
    s.oversample = static_cast<OversampleMode> (roundHalfEven (oversample.plain));
    s.sync = sync.plain > 0.5f;
    s.bypass = bypass.plain > 0.5f;
    s.theme = roundHalfEven (theme.plain);
    s.uiSize = uiSize.plain;
    return s;
}

ParameterSnapshot snapshotFromValueTreeState (juce::AudioProcessorValueTreeState& parameters)
{
    // A new reader's first snapshot is a full one, and returning by value copies it before the
    // reader is destroyed.
    ParameterReader reader (parameters);
    return reader.snapshot();
}

float getParameterPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id)
{
    const auto* parameter = parameters.getParameter (id);
    // An unknown ID reads as 0, so a caller that must tell it from a real 0 has to look for the
    // parameter first, as makeABSlot does.
    return parameter != nullptr ? plainValueOf (*parameter) : 0.0f;
}

void setParameterPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                             float value)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return;

    // Limiting to the range first lands out-of-range values on its ends, as the clamped normalised value
    // would, without handing the range a value outside it.
    const auto& range = parameter->getNormalisableRange();
    // Mix at 130 is limited to 100 and becomes 1.0; Mode at 2, in a range of 0 to 5, becomes 0.4.
    const auto normalised =
        juce::jlimit (0.0f, 1.0f, range.convertTo0to1 (juce::jlimit (range.start, range.end, value)));
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
}
} // namespace tharn
