/*
 * Keeps a warning strip and a settings panel in step with the audio device and the mute switch.
 * Both refer to the same mute value, so a click on the panel's toggle reaches the strip as a value
 * change, while device changes arrive as change messages. Either one leads to update(), which
 * works out the text afresh and tells the owner only when the strip appears or goes.
 */
#include "standalone/StandaloneParts.h"

namespace tharn::standalone
{
juce::String deviceNotice (const juce::AudioDeviceManager& deviceManager, bool inputMuted)
{
    // The missing device comes first: with none open, the mute state makes no difference to what
    // is heard.
    if (deviceManager.getCurrentAudioDevice() == nullptr)
        return "No audio device is open, so nothing is heard or played. Choose one in Settings.";
    if (inputMuted)
        return "Audio input is muted to avoid a feedback loop.";
    return {};
}

NoticeBar::NoticeBar (juce::AudioDeviceManager& deviceManagerToWatch, juce::Value& inputMutedValue)
    : deviceManager (deviceManagerToWatch)
{
    inputMuted.referTo (inputMutedValue);
    inputMuted.addListener (this);
    deviceManager.addChangeListener (this);

    notice.setColour (juce::Label::textColourId, juce::Colours::black);
    settingsButton.onClick = [this]
    {
        if (onSettings)
            onSettings();
    };
    addAndMakeVisible (notice);
    addAndMakeVisible (settingsButton);
    update();
}

NoticeBar::~NoticeBar()
{
    // The device manager is held by reference and must outlive the bar, which would otherwise
    // leave it a dangling listener.
    deviceManager.removeChangeListener (this);
    inputMuted.removeListener (this);
}

void NoticeBar::update()
{
    const auto text = deviceNotice (deviceManager, (bool)inputMuted.getValue());
    notice.setText (text, juce::dontSendNotification);
    const bool show = text.isNotEmpty();
    // Changing from one message to the other keeps the bar up and needs no new layout. Visibility
    // is set before the callback because the owner reads it to work out its height.
    if (show != isVisible())
    {
        setVisible (show);
        if (onVisibilityChange)
            onVisibilityChange();
    }
}

void NoticeBar::changeListenerCallback (juce::ChangeBroadcaster*)
{
    update();
}

void NoticeBar::valueChanged (juce::Value&)
{
    update();
}

void NoticeBar::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();
    g.setColour (juce::Colours::darkgoldenrod);
    g.fillRect (area.removeFromBottom (1));
    g.setColour (juce::Colours::lightgoldenrodyellow);
    g.fillRect (area);
}

void NoticeBar::resized()
{
    auto area = getLocalBounds().reduced (5);
    settingsButton.setBounds (area.removeFromRight (80));
    notice.setBounds (area);
}

// The two false flags after the channel limits leave out MIDI inputs and outputs; true lists
// channels as stereo pairs, and the last false keeps the advanced settings in view.
AudioSettingsPanel::AudioSettingsPanel (juce::AudioDeviceManager& deviceManager, int maxInputChannels,
                                        int maxOutputChannels, juce::Value& inputMutedValue)
    : deviceSelector (deviceManager, 0, maxInputChannels, 0, maxOutputChannels, false, false, true, false)
{
    muteInputButton.getToggleStateValue().referTo (inputMutedValue);
    addAndMakeVisible (deviceSelector);
    addAndMakeVisible (muteInputButton);
    setSize (500, 450);
}

void AudioSettingsPanel::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void AudioSettingsPanel::resized()
{
    auto area = getLocalBounds();
    const int itemHeight = deviceSelector.getItemHeight();
    // With an item height of 24 the strip is 36 high and loses 12 at the top, leaving a 24 high
    // button; at a width of 500 it starts 175 from the left.
    muteInputButton.setBounds (area.removeFromTop (itemHeight + itemHeight / 2)
                                   .withTrimmedLeft (proportionOfWidth (0.35f))
                                   .withTrimmedTop (itemHeight / 2));
    deviceSelector.setBounds (area);
}
} // namespace tharn::standalone
