// The plug-in window, opened through the format wrappers while audio runs, as a DAW opens it.
#include "HostedPlugin.h"
#include "PluginContract.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace tharn::hosttest;

namespace
{
/** Plays a sine through the instance on its own thread, as a host's audio callback would, until stopped. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& processorToRun)
        : processor (processorToRun)
    {
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int blocksProcessed() const { return blocks; }
    bool outputStayedFinite() const { return finite; }

private:
    void run()
    {
        constexpr int blockSize = 256;
        juce::AudioBuffer<float> buffer (scenarioChannels, blockSize);
        juce::MidiBuffer midi;
        float phase = 0.0f;
        while (running)
        {
            for (int n = 0; n < blockSize; ++n, phase += 0.03f)
                for (int ch = 0; ch < scenarioChannels; ++ch)
                    buffer.setSample (ch, n, 0.5f * std::sin (phase));
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < scenarioChannels; ++ch)
                for (int n = 0; n < blockSize; ++n)
                    if (!std::isfinite (buffer.getSample (ch, n)))
                        finite = false;
            ++blocks;
            // Roughly the pace of a real device, so that the message thread gets its share of a small
            // machine.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::atomic<bool> finite{true};
    std::thread thread{[this] { run(); }}; // last, so that it starts after everything it uses
};

void dispatchMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds; false when it still fails after a generous wait. */
bool dispatchMessagesUntil (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        dispatchMessagesFor (10);
    }
    return true;
}

class HostedEditor : public ::testing::TestWithParam<Format>
{
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}
} // namespace

TEST_P (HostedEditor, OpensResizesAndClosesRepeatedlyWhileAudioRuns)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the editor needs an X display; .ci/run starts one with Xvfb";

    BundleHost host (GetParam());
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());
    auto* uiSize = host.findParameter (*instance, "ui_size");
    ASSERT_NE (uiSize, nullptr);

    AudioThread audio (*instance);
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        EXPECT_TRUE (dispatchMessagesUntil ([&] { return editor->isShowing(); }));

        for (const auto& size : darkEditorSizes)
        {
            setParameterFromText (*uiSize, juce::String (size.uiSize));
            EXPECT_TRUE (dispatchMessagesUntil (
                [&] { return editor->getWidth() == size.width && editor->getHeight() == size.height; }))
                << "ui_size " << size.uiSize << " gave " << editor->getWidth() << " x "
                << editor->getHeight();

            // Hosts also resize the window themselves, as when the user drags its frame.
            editor->setSize (size.width, size.height);
            dispatchMessagesFor (50);
        }

        editor.reset();
        dispatchMessagesFor (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    audio.stop();
    EXPECT_GT (audio.blocksProcessed(), 0);
    EXPECT_TRUE (audio.outputStayedFinite());
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (Format::vst3, Format::lv2), formatLabel);
