#include "UiTestHelpers.h"

#include "standalone/StandaloneParts.h"

#include <gtest/gtest.h>

namespace
{
using namespace tharn::standalone;

/** Every text a component and its children show or are named by. */
juce::StringArray textsIn (juce::Component& component)
{
    juce::StringArray texts{component.getName(), component.getTitle()};
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        texts.add (label->getText());
    if (auto* button = dynamic_cast<juce::Button*> (&component))
        texts.add (button->getButtonText());
    for (auto* child : component.getChildren())
        texts.addArray (textsIn (*child));
    return texts;
}

// No device is opened here: a device manager that was never initialised has none, as when the machine's
// devices are missing or taken.
TEST (StandaloneNotice, SaysPlainlyThatNoAudioDeviceIsOpen)
{
    juce::AudioDeviceManager devices;
    ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);

    for (const bool muted : {false, true})
        EXPECT_TRUE (deviceNotice (devices, muted).startsWith ("No audio device is open")) << muted;

    juce::Value muted (true);
    NoticeBar bar (devices, muted);
    EXPECT_TRUE (bar.isVisible());
    EXPECT_EQ (bar.getText(), deviceNotice (devices, true));
}

TEST (StandaloneSettings, OfferNoMidiButTheInputMute)
{
    juce::AudioDeviceManager devices;
    juce::Value muted (true);
    AudioSettingsPanel panel (devices, 2, 2, muted);
    panel.resized();

    const auto texts = textsIn (panel);
    for (const auto& text : texts)
        EXPECT_FALSE (text.containsIgnoreCase ("MIDI")) << text;

    EXPECT_TRUE (panel.muteInputButton.getToggleState());
    tharn::test::clickButton (panel.muteInputButton);
    EXPECT_FALSE ((bool)muted.getValue());
}
} // namespace
