// Ten minutes of audio at 48 kHz while everything else a host and a user do happens at the same time:
// every parameter automated on every block, presets and A/B switches from a second thread, state saves and
// restores from a third, and the message loop dispatching the processor's own timers. Built on its own and
// run under the thread sanitizer, which reports any access the design does not make safe.
#include "TestHelpers.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
constexpr double soakSampleRate = 48000.0;
constexpr int soakMaxBlockSize = 512;
constexpr juce::int64 soakLengthInSamples = static_cast<juce::int64> (10 * 60 * soakSampleRate);
constexpr float outputCeiling = 0.94406086f; // the safety limiter's -0.5 dBFS
constexpr float inputPeak = 0.9f;            // below the ceiling, so a bypassed block stays within it too

/** What the audio thread saw; read by the test after the thread has ended. */
struct AudioReport
{
    juce::int64 samples = 0;
    juce::int64 badSamples = 0;
    float largestMagnitude = 0.0f;
};

/** Plays the host's audio callback: random block sizes, every parameter moved before every block the way
    a plug-in wrapper applies host automation (set, then tell the listeners, on the audio thread). */
AudioReport playAutomatedAudio (TharnMachineAudioProcessor& processor)
{
    AudioReport report;
    juce::AudioBuffer<float> buffer (2, soakMaxBlockSize);
    juce::MidiBuffer midi;
    juce::Random random (2024);
    double phase = 0.0;

    while (report.samples < soakLengthInSamples)
    {
        for (auto* parameter : processor.getParameters())
        {
            const float value = random.nextFloat();
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
        }

        const int numSamples = static_cast<int> (std::min<juce::int64> (
            1 + random.nextInt (soakMaxBlockSize), soakLengthInSamples - report.samples));
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, numSamples);
        for (int n = 0; n < numSamples; ++n, phase += 0.0137)
        {
            const float tone = 0.6f * static_cast<float> (std::sin (phase));
            block.setSample (0, n, tone + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
            block.setSample (1, n, inputPeak * static_cast<float> (std::sin (phase * 0.5)));
        }

        processor.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < numSamples; ++n)
            {
                const float v = block.getSample (ch, n);
                if (!std::isfinite (v) || std::abs (v) > outputCeiling || std::fpclassify (v) == FP_SUBNORMAL)
                    ++report.badSamples;
                else
                    report.largestMagnitude = std::max (report.largestMagnitude, std::abs (v));
            }
        report.samples += numSamples;
    }
    return report;
}

/** Repeats an operation from its own thread until told to stop. The operations belong to the message
    thread by design, so each one runs while holding the message manager lock, as hosts that call in from
    other threads must. */
class MessageThreadClient
{
public:
    MessageThreadClient (std::atomic<bool>& stopFlag, std::function<void (juce::Random&)> operationToRepeat,
                         juce::int64 seed)
        : stop (stopFlag)
        , operation (std::move (operationToRepeat))
        , random (seed)
    {
    }

    void join() { thread.join(); }
    int operationsDone() const { return done; }

private:
    void run()
    {
        while (!stop)
        {
            {
                const juce::MessageManagerLock lock;
                operation (random);
            }
            ++done;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    std::atomic<bool>& stop;
    std::function<void (juce::Random&)> operation;
    juce::Random random;
    std::atomic<int> done{0};
    std::thread thread{[this] { run(); }}; // last, so that it starts after everything it uses
};
} // namespace

TEST (Soak, TenMinutesOfAutomationPresetsABAndStateTrafficStayFiniteAndBounded)
{
    auto processor = tharn::test::makePreparedProcessor (soakSampleRate, soakMaxBlockSize);
    const auto presetFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("tharn-soak-presets", {}, false);
    processor->presetManager.setUserPresetDirectory (presetFolder);
    const int numPresets = processor->getNumPrograms();

    std::atomic<bool> audioFinished{false};
    MessageThreadClient presets (
        audioFinished,
        [&] (juce::Random& random)
        {
            switch (random.nextInt (5))
            {
                case 0:
                    processor->setCurrentProgram (random.nextInt (numPresets));
                    break;
                case 1:
                    processor->switchABSlot();
                    break;
                case 2:
                    processor->copyABSlotAToB();
                    break;
                case 3:
                    tharn::test::saveAsProposed (processor->presetManager);
                    break;
                default:
                    for (const auto& file : processor->presetManager.getUserPresetFiles())
                        processor->presetManager.loadUserPreset (file);
                    break;
            }
        },
        11);

    juce::MemoryBlock lastSaved;
    MessageThreadClient states (
        audioFinished,
        [&] (juce::Random& random)
        {
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            // Now and then a host restores an earlier state, as an undo of a project edit does.
            if (random.nextInt (8) == 0 && lastSaved.getSize() > 0)
                processor->setStateInformation (lastSaved.getData(), static_cast<int> (lastSaved.getSize()));
            lastSaved = saved;
        },
        13);

    AudioReport report;
    std::thread audio (
        [&]
        {
            report = playAutomatedAudio (*processor);
            audioFinished = true;
            presets.join();
            states.join();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        });

    // This thread is the message thread: it dispatches the processor's timers and grants the locks.
    juce::MessageManager::getInstance()->runDispatchLoop();
    audio.join();
    presetFolder.deleteRecursively();

    std::cout << "soak: " << report.samples << " samples at " << soakSampleRate << " Hz, "
              << presets.operationsDone() << " preset and A/B operations, " << states.operationsDone()
              << " state saves and restores, output peak " << report.largestMagnitude << "\n";
    EXPECT_EQ (report.samples, soakLengthInSamples);
    EXPECT_EQ (report.badSamples, 0) << "samples that were not finite, beyond " << outputCeiling
                                     << " or subnormal";
    EXPECT_GT (report.largestMagnitude, 0.0f);
    EXPECT_GT (presets.operationsDone(), 0);
    EXPECT_GT (states.operationsDone(), 0);
}
