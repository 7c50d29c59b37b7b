#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

namespace tharn
{
/** Parameter IDs. They are stored in host projects and preset files, so they never change. */
namespace ParamID
{
inline const juce::String inputGain{"input_gain"};
inline const juce::String outputGain{"output_gain"};
inline const juce::String memory{"memory"};
inline const juce::String confession{"confession"};
inline const juce::String burden{"burden"};
inline const juce::String tharn{"tharn"};
inline const juce::String shame{"shame"};
inline const juce::String spiral{"spiral"};
inline const juce::String erase{"erase"};
inline const juce::String punishment{"punishment"};
inline const juce::String decay{"decay"};
inline const juce::String collapse{"collapse"};
inline const juce::String mix{"mix"};
inline const juce::String mode{"mode"};
inline const juce::String oversample{"oversample"};
inline const juce::String sync{"sync"};
inline const juce::String bypass{"bypass"};
inline const juce::String theme{"theme"};
inline const juce::String uiSize{"ui_size"};
} // namespace ParamID

/** The six modes, in the order of the "mode" choices. */
enum class TharnMode : int
{
    Confession = 0,
    Buried,
    Aftermath,
    Relapse,
    TheWeight,
    Absolution
};

/** The "oversample" choices. The setting only scales the preamp drive; nothing is resampled. */
enum class OversampleMode : int
{
    Off = 0,
    TwoX,
    FourX
};

/** A plain copy of every parameter, taken once per block so the audio loops never touch the tree. */
struct ParameterSnapshot
{
    float inputGain = 0.0f;
    float outputGain = 0.0f;
    float memory = 550.0f;
    float confession = 42.0f;
    float burden = 63.0f;
    float tharn = 72.0f;
    float shame = 5200.0f;
    float spiral = 38.0f;
    float erase = 46.0f;
    float punishment = 58.0f;
    float decay = 6.2f;
    float collapse = 37.0f;
    float mix = 54.0f;
    TharnMode mode = TharnMode::Aftermath;
    OversampleMode oversample = OversampleMode::TwoX;
    bool sync = false;
    bool bypass = false;
    int theme = 0;
    float uiSize = 100.0f;
};

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

std::unique_ptr<juce::AudioParameterFloat> makeGain (const juce::String& id, const juce::String& name);
std::unique_ptr<juce::AudioParameterFloat> makePercent (const juce::String& id, const juce::String& name,
                                                        float defaultValue);

/** The nineteen parameter objects, found by ID once so that taking a snapshot never searches the tree. A
    reader keeps the plain values it last worked out, so it serves one thread at a time. */
class ParameterReader
{
public:
    explicit ParameterReader (juce::AudioProcessorValueTreeState& parameters);

    /** Reads all nineteen parameters; lock-free and allocation-free, so it is safe on the audio thread.
        A parameter missing from the tree reads as 0 (false). Only a parameter whose stored value moved
        since the previous read is converted to plain units again: the knobs move far less often than a
        host asks for blocks. */
    const ParameterSnapshot& snapshot() noexcept;

    /** Whether the latest snapshot() found a parameter moved since the one before it; true for the first. */
    bool lastSnapshotChanged() const noexcept { return changed; }

private:
    /** One parameter's plain value, with the stored value it was worked out from. */
    class CachedParameter
    {
    public:
        explicit CachedParameter (const juce::RangedAudioParameter* parameter) noexcept;

        /** Works the plain value out again if the stored value moved; returns whether it did. */
        bool refresh() noexcept;

        float plain = 0.0f;

    private:
        std::uint32_t storedBits() const noexcept;

        const juce::RangedAudioParameter* parameter;
        const juce::AudioParameterFloat* floatParameter;
        const juce::AudioParameterChoice* choiceParameter;
        std::uint32_t stored = 0;
    };

    std::array<CachedParameter*, 19> all() noexcept;

    CachedParameter inputGain;
    CachedParameter outputGain;
    CachedParameter memory;
    CachedParameter confession;
    CachedParameter burden;
    CachedParameter tharn;
    CachedParameter shame;
    CachedParameter spiral;
    CachedParameter erase;
    CachedParameter punishment;
    CachedParameter decay;
    CachedParameter collapse;
    CachedParameter mix;
    CachedParameter mode;
    CachedParameter oversample;
    CachedParameter sync;
    CachedParameter bypass;
    CachedParameter theme;
    CachedParameter uiSize;
    ParameterSnapshot current;
    bool read = false;
    bool changed = true;
};

/** A one-off snapshot, for code that does not keep a reader. */
ParameterSnapshot snapshotFromValueTreeState (juce::AudioProcessorValueTreeState& parameters);

/** A parameter's value in plain units. */
float plainValueOf (const juce::RangedAudioParameter& parameter);

/** The plain value of a parameter, or 0 when the ID is unknown. */
float getParameterPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id);

/** Sets a parameter in plain units as one complete host gesture; out-of-range values land on the range's
    end and an unknown ID does nothing. */
void setParameterPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                             float value);
} // namespace tharn
