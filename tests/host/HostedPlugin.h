#pragma once

#include "HostScenario.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

// Loads the bundles built by this tree through JUCE's plug-in hosting classes and drives them as a DAW does.
namespace tharn::hosttest
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format format);
void PrintTo (Format format, std::ostream* stream);

/** One host session: the format manager and the plug-in format under test. Every session sees a
    temporary home folder whose ".lv2" folder links to the built LV2 bundle, because JUCE's LV2 host finds
    plug-ins by URI only in the standard LV2 folders; the user's own home is never touched. */
class BundleHost
{
public:
    explicit BundleHost (Format formatUnderTest);
    ~BundleHost();

    Format getFormat() const noexcept { return format; }

    /** The plug-in binary inside the bundle under test. */
    juce::File pluginBinary() const;

    /** The descriptions a host's scan of the built bundle finds. */
    juce::OwnedArray<juce::PluginDescription> scan();

    /** A new instance, stereo in and out, prepared to play; fails the calling test when loading fails. */
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = scenarioSampleRate,
                                                     int blockSize = scenarioMaxBlockSize);

    /** The plug-in's own ID of a hosted parameter; empty for parameters that the format's wrapper adds. */
    juce::String pluginParameterId (const juce::AudioProcessorParameter& parameter) const;

    /** The plug-in's parameters in the order the host lists them, without those the wrapper adds. */
    std::vector<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance) const;

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance,
                                                  const juce::String& id) const;

    /** A hosted parameter's present value in the plug-in's plain units, as the host holds it. VST3 hosts
        normalise as the plug-in does; JUCE's LV2 host maps the declared minimum … maximum linearly. */
    float plainValue (const juce::AudioProcessorParameter& parameter) const;

    /** Sets a parameter as a host's generic editor does when the user picks or types a value: a choice or
        switch by the name of one of its values (hosts read the names from the plug-in; JUCE's LV2 host
        reads them only from ports, so the names come from the parameter table), anything else through the
        parameter's own text parsing. */
    void setParameterFromText (juce::AudioProcessorParameter& parameter, const juce::String& text) const;

    /** The plug-in's own saved document ("TharnMachineState"), unwrapped from the format's state data. */
    std::unique_ptr<juce::XmlElement> savedPluginState (juce::AudioPluginInstance& instance) const;
    std::unique_ptr<juce::XmlElement> pluginStateFrom (const juce::MemoryBlock& hostState) const;

    /** Sets the scenario's parameters of HostScenario.h and delivers them with a block of silence. */
    void applyScenarioParameters (juce::AudioPluginInstance& instance) const;

    /** The scenario of HostScenario.h, played the way the reference renderer plays it. */
    juce::AudioBuffer<float> playScenario (juce::AudioPluginInstance& instance, BlockSchedule schedule) const;

private:
    Format format;
    juce::AudioPluginFormatManager formatManager;
};

/** Runs this program's message loop for a while. */
void dispatchMessagesFor (int milliseconds);

/** Runs the message loop until the condition holds; false when it still fails after a generous wait. */
bool dispatchMessagesUntil (const std::function<bool()>& condition);

/** Hosts deliver parameter changes with the next audio block: this block of silence carries them. */
void deliverParameterChanges (juce::AudioPluginInstance& instance);

/** The plain value that the plug-in stored for a parameter in its saved document ("PARAMETERS"). */
std::optional<double> storedParameterValue (const juce::XmlElement& pluginState, const juce::String& id);

/** Prepares the instance again, which clears every engine, then plays the scenario's input through it. */
juce::AudioBuffer<float> renderScenarioInput (juce::AudioPluginInstance& instance, BlockSchedule schedule);

/** How the hosting classes of a format prepare an instance again. */
Repreparation repreparationOf (Format format);

/** The scenario rendered by the directly linked processor in a separate program. */
juce::AudioBuffer<float> renderReference (BlockSchedule schedule, Repreparation repreparation);

/** Index of the first sample at which two buffers differ in any bit, or -1 when they are identical. */
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
} // namespace tharn::hosttest
