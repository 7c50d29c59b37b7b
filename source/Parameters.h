#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

/** The nineteen parameter objects, found by ID once so that taking a snapshot never searches the tree. */
class ParameterReader
{
public:
    explicit ParameterReader (juce::AudioProcessorValueTreeState& parameters);

    /** Reads all nineteen parameters; lock-free and allocation-free, so it is safe on the audio thread.
        A parameter missing from the tree reads as 0 (false). */
    ParameterSnapshot snapshot() const noexcept;

private:
    juce::RangedAudioParameter* inputGain;
    juce::RangedAudioParameter* outputGain;
    juce::RangedAudioParameter* memory;
    juce::RangedAudioParameter* confession;
    juce::RangedAudioParameter* burden;
    juce::RangedAudioParameter* tharn;
    juce::RangedAudioParameter* shame;
    juce::RangedAudioParameter* spiral;
    juce::RangedAudioParameter* erase;
    juce::RangedAudioParameter* punishment;
    juce::RangedAudioParameter* decay;
    juce::RangedAudioParameter* collapse;
    juce::RangedAudioParameter* mix;
    juce::RangedAudioParameter* mode;
    juce::RangedAudioParameter* oversample;
    juce::RangedAudioParameter* sync;
    juce::RangedAudioParameter* bypass;
    juce::RangedAudioParameter* theme;
    juce::RangedAudioParameter* uiSize;
};

/** A one-off snapshot, for code that does not keep a reader. */
ParameterSnapshot snapshotFromValueTreeState (juce::AudioProcessorValueTreeState& parameters);

/** The plain value of a parameter, or 0 when the ID is unknown. */
float getParameterPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id);

/** Sets a parameter in plain units as one complete host gesture; out-of-range values land on the range's
    end and an unknown ID does nothing. */
void setParameterPlainValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id,
                             float value);
} // namespace tharn
