#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

namespace tharn::standalone
{
/** What the notice above the editor says: that no audio device is open (the effect then hears and plays
    nothing), else that the input is muted, else nothing. */
juce::String deviceNotice (const juce::AudioDeviceManager& deviceManager, bool inputMuted);

/** The notice bar of the standalone window, with a button that opens the audio settings. It follows the
    device manager and the mute switch, and asks its owner to re-lay out when it appears or goes. */
class NoticeBar : public juce::Component, private juce::ChangeListener, private juce::Value::Listener
{
public:
    static constexpr int barHeight = 30;

    NoticeBar (juce::AudioDeviceManager& deviceManagerToWatch, juce::Value& inputMutedValue);
    ~NoticeBar() override;

    juce::String getText() const { return notice.getText(); }

    std::function<void()> onSettings;
    std::function<void()> onVisibilityChange;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void update();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueChanged (juce::Value&) override;

    juce::AudioDeviceManager& deviceManager;
    juce::Value inputMuted;
    juce::Label notice;
    juce::TextButton settingsButton{"Settings..."};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeBar)
};

/** The audio settings: device, channels, rate and buffer, and the input mute. The effect takes no MIDI,
    so no MIDI input or output is offered. */
class AudioSettingsPanel : public juce::Component
{
public:
    AudioSettingsPanel (juce::AudioDeviceManager& deviceManager, int maxInputChannels, int maxOutputChannels,
                        juce::Value& inputMutedValue);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::ToggleButton muteInputButton{"Mute audio input (avoids a feedback loop)"};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsPanel)
};
} // namespace tharn::standalone
