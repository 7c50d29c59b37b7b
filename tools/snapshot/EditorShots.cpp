#include "Snapshot.h"

#include "PluginEditor.h"

#include <cmath>

namespace tharn::snapshot
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** Plays half a second of a plucked, slightly detuned tone through the processor so that the meters, the
    scope and the ring have something to show. */
void playPhrase (TharnMachineAudioProcessor& processor)
{
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int sampleIndex = 0;
    for (int blockIndex = 0; blockIndex < 48; ++blockIndex)
    {
        for (int n = 0; n < blockSize; ++n, ++sampleIndex)
        {
            const auto t = (float)sampleIndex / (float)sampleRate;
            const auto envelope = std::exp (-2.5f * std::fmod (t, 0.4f));
            const auto tone = std::sin (juce::MathConstants<float>::twoPi * 196.0f * t) +
                              0.4f * std::sin (juce::MathConstants<float>::twoPi * 293.0f * t);
            block.setSample (0, n, 0.45f * envelope * tone);
            block.setSample (1, n, 0.42f * envelope * tone);
        }
        processor.processBlock (block, midi);
    }
}

/** The whole editor, as a host would show it, for one theme and UI size. */
juce::Image paintEditor (int themeIndex, float uiSizePercent)
{
    TharnMachineAudioProcessor processor;
    playPhrase (processor);
    setParameterPlainValue (processor.parameters, ParamID::theme, (float)themeIndex);
    setParameterPlainValue (processor.parameters, ParamID::uiSize, uiSizePercent);

    TharnMachineAudioProcessorEditor editor (processor);
    // Without a window the editor is ticked by hand: its poll applies theme and size and feeds the
    // displays, and the ring's animation gets time to glow up.
    for (int tick = 0; tick < 24; ++tick)
        editor.tick();
    return paintOffscreen (editor);
}
} // namespace

std::vector<Shot> editorShots()
{
    std::vector<Shot> shots;
    for (const auto& [themeIndex, themeName] : {std::pair{0, "dark"}, std::pair{1, "light"}})
        for (const int uiSize : {75, 100, 125, 150})
        {
            const auto index = themeIndex;
            shots.push_back ({"editor_" + juce::String (themeName) + "_" + juce::String (uiSize),
                              [index, uiSize] { return paintEditor (index, (float)uiSize); }});
        }
    return shots;
}
} // namespace tharn::snapshot
