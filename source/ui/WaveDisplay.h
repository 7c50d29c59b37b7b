#pragma once

#include "CachedLayer.h"
#include "ThemeManager.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace tharn
{
/** The small scope under the centre of the editor: the recent output waveform, its smoothed spectrum, or
    an animated memory trace driven by the macro amounts. Fed by the editor's timer; a click on a third of
    the component selects the view shown there. */
class WaveDisplay : public juce::Component
{
public:
    static constexpr int historySize = 1024;
    static constexpr int spectrumSize = 512;

    WaveDisplay();
    ~WaveDisplay() override;

    /** One editor tick: takes the display amounts and the newest 1024 samples of the processor's output
        history, and refreshes the spectrum. Repaints the plot only when the view shown changed. Allocation-
        free. */
    void feed (const std::array<std::atomic<float>, 4096>& waveRing, std::uint32_t waveWriteIndex,
               float wetPeak, float tharn, float collapse, float erase) noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    const std::array<float, spectrumSize>& getSpectrum() const noexcept { return spectrum; }

    ThemeManager* themeManager = nullptr;
    int mode = 0;         // 0 WAVE, 1 SPECTRUM, 2 MEMORY
    float uiScale = 1.0f; // the window's scale, 1 at 100 %: the tab strip and its labels grow with it
    float level = 0.0f;
    float tharnAmount = 0.0f;
    float collapseAmount = 0.0f;
    float eraseAmount = 0.0f;
    int frameCounter = 1;
    std::array<float, historySize> history{};
    int historyWriteIndex = 0;
    int historyCount = 0;

    /** The part of the display a feed repaints when what the trace shows moved: everything under the tab
        row. */
    juce::Rectangle<int> plotArea() const noexcept;
    /** The part a feed repaints when only the dust moved: the band around the plot's middle line that the
        grains reach. */
    juce::Rectangle<int> dustArea() const noexcept;

private:
    /** Refreshes the spectrum; true when any value changed. */
    bool updateSpectrum() noexcept;
    bool showsDust() const noexcept;
    juce::Rectangle<float> plotBounds() const noexcept;
    juce::Path tracePath (juce::Rectangle<float> plot) const;
    /** Everything but the dust: the tabs, the plot and its trace. */
    void paintPicture (juce::Graphics& g) const;
    void paintDust (juce::Graphics& g, juce::Rectangle<float> plot, juce::Colour text, bool dark) const;
    /** What the picture under the dust is drawn from. */
    std::uint64_t pictureKey() const noexcept;

    juce::dsp::FFT fft{10};
    std::array<float, 2 * historySize> fftData{};
    std::array<float, spectrumSize> spectrum{};
    juce::dsp::WindowingFunction<float> window{static_cast<size_t> (historySize),
                                               juce::dsp::WindowingFunction<float>::hann, true};
    /** Whether the last refresh of the spectrum changed nothing: then the same history changes nothing
        again, and the transform is skipped until new samples arrive. */
    bool spectrumSettled = false;
    /** The picture under the dust, which moves on every tick while the rest may stand still. */
    CachedLayer picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveDisplay)
};
} // namespace tharn
