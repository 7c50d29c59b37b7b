// The plug-in window, opened through the format wrappers while audio runs, as a DAW opens it.
#include "../WindowFrameHelpers.h"
#include "HostedPlugin.h"
#include "PluginContract.h"

#include <gtest/gtest.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace tharn::hosttest;

namespace
{
/** Runs a step again and again on its own thread, with a pause after each, until stopped. */
class RepeatingThread
{
public:
    RepeatingThread (std::function<void()> stepToRepeat, std::chrono::milliseconds pauseAfterEachStep)
        : step (std::move (stepToRepeat))
        , pause (pauseAfterEachStep)
    {
    }

    ~RepeatingThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    int stepsDone() const { return steps; }

private:
    void run()
    {
        while (running)
        {
            step();
            ++steps;
            std::this_thread::sleep_for (pause);
        }
    }

    std::function<void()> step;
    std::chrono::milliseconds pause;
    std::atomic<bool> running{true};
    std::atomic<int> steps{0};
    std::thread thread{[this] { run(); }}; // last, so that it starts after everything it uses
};

/** Plays a sine through the instance on its own thread, as a host's audio callback would, until stopped. */
class AudioThread
{
public:
    explicit AudioThread (juce::AudioProcessor& processorToRun)
        : processor (processorToRun)
    {
    }

    void stop() { thread.stop(); }
    int blocksProcessed() const { return thread.stepsDone(); }
    bool outputStayedFinite() const { return finite; }

private:
    void processOneBlock()
    {
        for (int n = 0; n < buffer.getNumSamples(); ++n, phase += 0.03f)
            for (int ch = 0; ch < scenarioChannels; ++ch)
                buffer.setSample (ch, n, 0.5f * std::sin (phase));
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < scenarioChannels; ++ch)
            for (int n = 0; n < buffer.getNumSamples(); ++n)
                if (!std::isfinite (buffer.getSample (ch, n)))
                    finite = false;
    }

    juce::AudioProcessor& processor;
    juce::AudioBuffer<float> buffer{scenarioChannels, 256};
    juce::MidiBuffer midi;
    float phase = 0.0f;
    std::atomic<bool> finite{true};
    // Roughly the pace of a real device, so that the message thread gets its share of a small machine.
    RepeatingThread thread{[this] { processOneBlock(); },
                           std::chrono::milliseconds (2)}; // last: starts at once
};

class HostedEditor : public ::testing::TestWithParam<Format>
{
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

/** The instance's editor in a window of its own, shown as a host shows it; null when it does not show. */
std::unique_ptr<juce::AudioProcessorEditor> openEditorWindow (juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    if (!dispatchMessagesUntil ([&] { return editor->isShowing(); }))
        return nullptr;
    return editor;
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
        auto editor = openEditorWindow (*instance);
        ASSERT_NE (editor, nullptr);

        for (const auto& size : darkEditorSizes)
        {
            host.setParameterFromText (*uiSize, juce::String (size.uiSize));
            EXPECT_TRUE (dispatchMessagesUntil (
                [&] { return editor->getWidth() == size.width && editor->getHeight() == size.height; }))
                << "ui_size " << size.uiSize << " gave " << editor->getWidth() << " x "
                << editor->getHeight();

            // Hosts also resize the window themselves, as when the user drags its frame.
            editor->setSize (size.width, size.height);
            dispatchMessagesFor (50);
        }

        // Closed right after the last resize, while the host may still have the resize's work queued.
        editor.reset();
        dispatchMessagesFor (50);
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    audio.stop();
    EXPECT_GT (audio.blocksProcessed(), 0);
    EXPECT_TRUE (audio.outputStayedFinite());
}

// Each window's frames come from a clock of its own at the display's rate. The host's loop serves the clocks
// of its own windows and of a VST3 plug-in's window (the plug-in hands its descriptors to the host's run
// loop, so the editor ticks on the host's thread). JUCE's LV2 host embeds the plug-in's window in a second
// window of its own, and the plug-in serves its clock itself whenever the host calls the interface's idle
// function. Closing the editor takes every clock away.
TEST_P (HostedEditor, WindowsTakeTheirFramesFromTheHostsLoopAndLeaveNoClockBehind)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the editor needs an X display; .ci/run starts one with Xvfb";

    BundleHost host (GetParam());
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    const auto clocksBefore = tharn::test::timerDescriptors();
    const auto isVst3 = GetParam() == Format::vst3;
    const auto expectedClocks = isVst3 ? 2u : 3u;

    for (int round = 0; round < 2; ++round)
    {
        auto editor = openEditorWindow (*instance);
        ASSERT_NE (editor, nullptr);
        dispatchMessagesFor (100);

        const auto clocks = tharn::test::clocksAddedSince (clocksBefore, tharn::test::timerDescriptors());
        ASSERT_EQ (clocks.size(), expectedClocks);
        const auto servedByHost = juce::LinuxEventLoopInternal::getRegisteredFds();
        int clocksServedByHost = 0;
        for (const auto& clock : clocks)
        {
            EXPECT_EQ (clock.periodNs, tharn::test::mainDisplayFramePeriodNs());
            clocksServedByHost +=
                (int)std::count (servedByHost.begin(), servedByHost.end(), clock.descriptor);
        }
        EXPECT_EQ (clocksServedByHost, 2);

        editor.reset();
        dispatchMessagesFor (50);
        EXPECT_TRUE (tharn::test::clocksAddedSince (clocksBefore, tharn::test::timerDescriptors()).empty());
        const auto servedAfterClosing = juce::LinuxEventLoopInternal::getRegisteredFds();
        for (const auto& clock : clocks)
            EXPECT_EQ (std::count (servedAfterClosing.begin(), servedAfterClosing.end(), clock.descriptor),
                       0);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedEditor, ::testing::Values (Format::vst3, Format::lv2), formatLabel);

namespace
{
/** Moves every given parameter to a random value every 10 ms on its own thread, as a host's automation
    check does while the editor is open, until stopped. */
class ParameterMover
{
public:
    explicit ParameterMover (std::vector<juce::AudioProcessorParameter*> parametersToMove)
        : parameters (std::move (parametersToMove))
    {
    }

    void stop() { thread.stop(); }
    int roundsDone() const { return thread.stepsDone(); }

private:
    void moveEveryParameter()
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());
    }

    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::Random random{29};
    RepeatingThread thread{[this] { moveEveryParameter(); },
                           std::chrono::milliseconds (10)}; // last: starts at once
};
} // namespace

// The editor opens and closes again and again, held open for varying times, while audio runs and another
// thread moves every parameter, theme and size included: no close may meet a resize or a tick of the editor
// still in flight.
TEST (Vst3Editor, OpensAndClosesRepeatedlyWhileAnotherThreadMovesEveryParameter)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the editor needs an X display; .ci/run starts one with Xvfb";

    BundleHost host (Format::vst3);
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);

    AudioThread audio (*instance);
    ParameterMover mover (host.pluginParameters (*instance));
    juce::Random random (5);
    constexpr int cycles = 150;
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto editor = openEditorWindow (*instance);
        ASSERT_NE (editor, nullptr) << "cycle " << cycle;
        dispatchMessagesFor (random.nextInt (60));
        editor.reset();
        dispatchMessagesFor (random.nextInt (5));
        ASSERT_EQ (instance->getActiveEditor(), nullptr) << "cycle " << cycle;
    }

    mover.stop();
    audio.stop();
    EXPECT_GT (mover.roundsDone(), cycles);
    EXPECT_GT (audio.blocksProcessed(), 0);
    EXPECT_TRUE (audio.outputStayedFinite());
}

// The editor's look and size are parameters that the state keeps and the editor sets, but a host may not
// automate them; every other parameter is automatable.
TEST (Vst3Bundle, OffersEveryParameterButThemeAndSizeForAutomation)
{
    BundleHost host (Format::vst3);
    const auto instance = host.load();
    ASSERT_NE (instance, nullptr);
    for (const auto& contract : parameterContracts())
    {
        auto* parameter = host.findParameter (*instance, contract.id);
        ASSERT_NE (parameter, nullptr) << contract.id;
        EXPECT_EQ (parameter->isAutomatable(), contract.id != "theme" && contract.id != "ui_size")
            << contract.id;
    }
}
