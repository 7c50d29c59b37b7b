// What the editor's 33 ms tick spends on the scope and the lava ring: the wave display's feed (copy,
// transform, smoothing), one animation step of the ring, and painting both at 100 % size into an image,
// as the window would. Each figure is the cost of one tick, to be read against the tick's 33 ms.
//
// Then the whole open editor at each UI size and theme: the editor ticks and the window repaints what it
// asked for, the way a Linux window does. "core_percent" is that cost as a share of one core at 30 ticks a
// second; "repainted_pixels" is the area painted per tick. The paced cases rest 33 ms between ticks, as the
// open window does, and come close to what the whole Standalone costs.
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "UiTestHelpers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
/** A processor that has played about a second of a chord into its output history. */
std::unique_ptr<TharnMachineAudioProcessor> makePlayedProcessor()
{
    constexpr int blockSize = 512;
    auto processor = std::make_unique<TharnMachineAudioProcessor>();
    processor->setPlayConfigDetails (2, 2, 48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    for (int index = 0; index < 96; ++index)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < blockSize; ++n)
            {
                const auto t = static_cast<float> (index * blockSize + n) / 48000.0f;
                block.setSample (ch, n,
                                 0.2f * (std::sin (juce::MathConstants<float>::twoPi * 220.0f * t) +
                                         std::sin (juce::MathConstants<float>::twoPi * 277.2f * t) +
                                         std::sin (juce::MathConstants<float>::twoPi * 329.6f * t)));
            }
        processor->processBlock (block, midi);
    }
    return processor;
}

/** The scope and the ring at their 100 % sizes in the dark theme, and images to paint them into. */
struct DisplayBench
{
    DisplayBench()
    {
        waveDisplay.themeManager = &themes;
        lavaRing.themeManager = &themes;
        waveDisplay.setBounds (tharn::EditorLayout::namedControlBounds (themes.dark, "wave_display", false));
        lavaRing.setBounds (
            tharn::EditorLayout::lavaRingBounds (themes.dark.knobs.at ("tharn")).toNearestInt());
        // The ring at full strength draws the most: twelve sparks and all fourteen embers.
        lavaRing.level = 1.0f;
        lavaRing.smoothedLevel = 1.0f;
        waveImage = imageFor (waveDisplay);
        ringImage = imageFor (lavaRing);
    }

    static juce::Image imageFor (const juce::Component& component)
    {
        return {juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()),
                true};
    }

    void feed()
    {
        waveDisplay.feed (processor->waveRing, processor->waveWriteIndex.load(),
                          processor->wetPeakDisplay.load(), processor->tharnDisplay.load(),
                          processor->collapseDisplay.load(), processor->eraseDisplay.load());
    }

    void paintWaveDisplay()
    {
        juce::Graphics g (waveImage);
        waveDisplay.paint (g);
    }

    void paintLavaRing()
    {
        ringImage.clear (ringImage.getBounds());
        juce::Graphics g (ringImage);
        lavaRing.paint (g);
    }

    std::unique_ptr<TharnMachineAudioProcessor> processor = makePlayedProcessor();
    tharn::ThemeManager themes;
    tharn::WaveDisplay waveDisplay;
    tharn::LavaRing lavaRing;
    juce::Image waveImage;
    juce::Image ringImage;
};

void feedBenchmark (benchmark::State& state)
{
    DisplayBench bench;
    for (auto _ : state)
    {
        bench.feed();
        benchmark::DoNotOptimize (bench.waveDisplay.getSpectrum().data());
    }
}

void paintWaveDisplayBenchmark (benchmark::State& state, int view)
{
    DisplayBench bench;
    bench.waveDisplay.mode = view;
    bench.feed();
    for (auto _ : state)
    {
        bench.paintWaveDisplay();
        benchmark::ClobberMemory();
    }
}

void paintLavaRingBenchmark (benchmark::State& state)
{
    DisplayBench bench;
    for (auto _ : state)
    {
        bench.lavaRing.step();
        bench.paintLavaRing();
        benchmark::ClobberMemory();
    }
}

/** Everything one tick costs both components: the feed, the ring's step and both repaints. */
void wholeTickBenchmark (benchmark::State& state, int view)
{
    DisplayBench bench;
    bench.waveDisplay.mode = view;
    for (auto _ : state)
    {
        bench.feed();
        bench.lavaRing.step();
        bench.paintWaveDisplay();
        bench.paintLavaRing();
        benchmark::ClobberMemory();
    }
}

/** An editor opened on a processor that never played, as in a Standalone without an audio device. */
struct IdleEditorBench
{
    IdleEditorBench (int theme, float uiSize)
    {
        tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::theme, (float)theme);
        tharn::setParameterPlainValue (processor.parameters, tharn::ParamID::uiSize, uiSize);
        editor = std::make_unique<TharnMachineAudioProcessorEditor> (processor);
        window = std::make_unique<tharn::test::WindowPicture> (*editor);
        // Long enough for the ring's strength to come to rest at the macro's level: it closes 18 % of the
        // gap a tick and stops moving after about 85 ticks, and until then each tick paints the ring's kept
        // ground-and-glow picture anew, which the open window does only in its first seconds.
        for (int tick = 0; tick < 150; ++tick)
            this->tick();
    }

    /** The editor ticks, then the window repaints; returns the pixels repainted. */
    int tick()
    {
        editor->tick();
        return tharn::test::areaOf (window->update());
    }

    TharnMachineAudioProcessor processor;
    std::unique_ptr<TharnMachineAudioProcessorEditor> editor;
    std::unique_ptr<tharn::test::WindowPicture> window;
};

/** The editor's tick period, as its window runs it. */
constexpr int tickPeriodMs = 33;

/** Ticks the idle editor, `restMs` apart, and reports the CPU share of one core at one tick a period. */
void runIdleEditor (benchmark::State& state, int theme, float uiSize, int restMs)
{
#if JUCE_LINUX
    // The editor talks to the X server, and without DISPLAY JUCE would take display :0, which may be
    // another program's.
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no X display: set DISPLAY, or run scripts/bench, which starts one");
        return;
    }
#endif
    IdleEditorBench bench (theme, uiSize);
    std::int64_t pixels = 0;
    for (auto _ : state)
    {
        pixels += bench.tick();
        if (restMs > 0)
            juce::Thread::sleep (restMs);
    }

    constexpr double tickSeconds = tickPeriodMs / 1000.0;
    // An inverted rate divides CPU seconds by (value x iterations): the CPU share of one core in percent.
    // The rests are sleeps and add no CPU seconds.
    state.counters["core_percent"] = benchmark::Counter (
        tickSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["repainted_pixels"] =
        benchmark::Counter ((double)pixels, benchmark::Counter::kAvgIterations);
}

void idleEditorBenchmark (benchmark::State& state, int theme, float uiSize)
{
    runIdleEditor (state, theme, uiSize, 0);
}

/** The same with a rest of one tick period after each tick, as in the open window. A tick after a rest
    can cost twice one straight after another, most of it in the steps that move many pixels: this is the
    figure to read against the whole Standalone's. */
void pacedIdleEditorBenchmark (benchmark::State& state, int theme, float uiSize)
{
    runIdleEditor (state, theme, uiSize, tickPeriodMs);
}

BENCHMARK (feedBenchmark)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintLavaRingBenchmark)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintWaveDisplayBenchmark, wave, 0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintWaveDisplayBenchmark, spectrum, 1)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (paintWaveDisplayBenchmark, memory, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (wholeTickBenchmark, wave, 0)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (wholeTickBenchmark, spectrum, 1)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (wholeTickBenchmark, memory, 2)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (idleEditorBenchmark, dark_75, 0, 75.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (idleEditorBenchmark, dark_100, 0, 100.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (idleEditorBenchmark, dark_125, 0, 125.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (idleEditorBenchmark, dark_150, 0, 150.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (idleEditorBenchmark, light_75, 1, 75.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (idleEditorBenchmark, light_100, 1, 100.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (idleEditorBenchmark, light_125, 1, 125.0f)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (idleEditorBenchmark, light_150, 1, 150.0f)->Unit (benchmark::kMicrosecond);
// Three seconds of ticks a run: the rests make a run long in real time for little CPU time.
BENCHMARK_CAPTURE (pacedIdleEditorBenchmark, dark_100, 0, 100.0f)
    ->Unit (benchmark::kMicrosecond)
    ->Iterations (90);
BENCHMARK_CAPTURE (pacedIdleEditorBenchmark, dark_150, 0, 150.0f)
    ->Unit (benchmark::kMicrosecond)
    ->Iterations (90);
} // namespace
