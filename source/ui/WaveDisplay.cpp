/*
 * Turns each tick's samples and macro amounts into display state, works out how much of the
 * component has gone stale, and draws it. feed() copies the samples into the history, refreshes
 * the spectrum from it, and asks for a repaint of the plot, of the dust band or of nothing.
 * paint() then works in two layers: a cached picture of tabs, grid and trace, redrawn when
 * pictureKey() changes, and the dust straight on top. The noise in the memory trace and the dust
 * is seeded from the frame counter, so painting the same tick twice gives the same image.
 */
#include "WaveDisplay.h"
#include "ThemeLookAndFeel.h"

#include <utility>

namespace tharn
{
namespace
{
// Filled by position in coloursFor, so the order of the fields must match the order of the values
// there.
struct DisplayColours
{
    juce::Colour accent, dim, text, background, plot, trace;
    float tabAlpha;
    bool dark;
};

DisplayColours coloursFor (const ThemeManager* manager)
{
    // The null test has to come first, since the next one reads through the pointer. This palette
    // differs from the dark theme's in accent, dim and text alone.
    if (manager == nullptr)
        return {juce::Colour (0xffff4500),
                juce::Colour (0xff808080),
                juce::Colour (0xffffffff),
                juce::Colour (0xff0a0604),
                juce::Colour (0xff050302),
                juce::Colour (0xebff6b45),
                0.28f,
                true};
    if (manager->current == 0)
        return {juce::Colour (0xffa33122),
                juce::Colour (0xffa68e6c),
                juce::Colour (0xffe5d4b8),
                juce::Colour (0xff0a0604),
                juce::Colour (0xff050302),
                juce::Colour (0xebff6b45),
                0.28f,
                true};
    return {juce::Colour (0xff8b6841),
            juce::Colour (0xff806b54),
            juce::Colour (0xff2d241e),
            juce::Colour (0xffe6d8c2),
            juce::Colour (0xffeee4d5),
            juce::Colour (0xc74a2b20),
            0.18f,
            false};
}

// In the default rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4. It
// puts one-pixel lines on whole pixels, where they stay sharp.
float roundHalfEven (float value)
{
    return std::nearbyint (value);
}

std::uint32_t lcgStep (std::uint32_t state)
{
    return state * 1664525u + 1013904223u;
}

// Dividing by 65535 rather than 65536 makes both ends reachable: 0 gives 0.0 and 65535 gives 1.0.
float lowSixteenBitsAsUnit (std::uint32_t state)
{
    return static_cast<float> (state % 65536u) / 65535.0f;
}
} // namespace

WaveDisplay::WaveDisplay()
{
    // Its background covers it completely, so nothing behind it needs painting.
    setOpaque (true);
}
WaveDisplay::~WaveDisplay() = default;

void WaveDisplay::feed (const std::array<std::atomic<float>, 4096>& waveRing, std::uint32_t waveWriteIndex,
                        float wetPeak, float tharn, float collapse, float erase) noexcept
{
    // The memory trace moves on every tick, the dust too while it shows; the other traces only when what they
    // show changed.
    bool traceChanged = mode == 2;
    // Asked before and after the new erase amount is stored, so that the tick on which the dust
    // disappears still repaints and wipes the last grains.
    bool dustMoved = showsDust();
    // The clamped values are what gets compared later: an amount going from 1.2 to 1.5 stays at 1
    // and causes no repaint.
    const auto previousTharn = std::exchange (tharnAmount, juce::jlimit (0.0f, 1.0f, tharn));
    const auto previousCollapse = std::exchange (collapseAmount, juce::jlimit (0.0f, 1.0f, collapse));
    level = juce::jlimit (0.0f, 1.0f, wetPeak);
    eraseAmount = juce::jlimit (0.0f, 1.0f, erase);
    // Wraps like the 32-bit generators it seeds, instead of overflowing after years of ticks.
    frameCounter = static_cast<int> (static_cast<std::uint32_t> (frameCounter) + 1u);
    dustMoved = dustMoved || showsDust();

    bool historyChanged = false;
    for (std::uint32_t k = 0; k < static_cast<std::uint32_t> (historySize); ++k)
    {
        // Starts 1024 slots before the write index, oldest sample first. Unsigned wrap and the
        // mask handle a start before zero: with a write index of 100 the first slot is (100 -
        // 1024) & 4095 = 3172.
        const auto slot = (waveWriteIndex - static_cast<std::uint32_t> (historySize) + k) & 4095u;
        // Relaxed loads keep each sample whole but do not make the block a snapshot: a writer
        // running meanwhile can leave newer samples among older ones.
        const auto sample = waveRing[slot].load (std::memory_order_relaxed);
        auto& stored = history[static_cast<size_t> (historyWriteIndex)];
        historyChanged = historyChanged || stored != sample;
        stored = sample;
        // After all 1024 writes the index is back where this feed found it and again marks the
        // oldest sample, which is where updateSpectrum and tracePath start reading.
        historyWriteIndex = (historyWriteIndex + 1) % historySize;
    }
    historyCount += historySize;

    bool spectrumChanged = false;
    if (historyCount >= 256)
    {
        // Smoothing goes on moving the spectrum after the samples stop changing, so the transform
        // runs until one pass changes nothing.
        if (historyChanged || !spectrumSettled)
        {
            spectrumChanged = updateSpectrum();
            spectrumSettled = !spectrumChanged;
        }
        historyCount = 0;
    }

    // Level and erase are not compared: the wave and spectrum traces do not use them, and the
    // memory trace is repainted on every tick anyway. Tharn and collapse matter to the wave
    // because they set its stroke widths.
    if (mode == 0)
        traceChanged = traceChanged || historyChanged || previousTharn != tharnAmount ||
                       previousCollapse != collapseAmount;
    else if (mode == 1)
        traceChanged = traceChanged || spectrumChanged;

    // dustArea lies inside plotArea, so the larger repaint covers moved dust as well.
    if (traceChanged)
        repaint (plotArea());
    else if (dustMoved)
        repaint (dustArea());
}

juce::Rectangle<int> WaveDisplay::dustArea() const noexcept
{
    // A grain is one pixel wide at a whole x from the plot's left edge to its right edge, and reaches at most
    // a quarter of the plot's height above and below the middle line, with soft ends.
    const auto plot = plotBounds();
    // The largest half-height paintDust can draw is 0.22 + 0.03 of the plot's height; the two
    // places have to change together.
    const float reach = 0.25f * plot.getHeight();
    // The two extra pixels hold a grain at the right edge: rounding can move it on by half a
    // pixel, and it is one pixel wide.
    return juce::Rectangle<float> (plot.getX(), plot.getCentreY() - reach, plot.getWidth() + 2.0f,
                                   2.0f * reach)
        .getSmallestIntegerContainer()
        .expanded (0, 1)
        .getIntersection (plotArea());
}

bool WaveDisplay::showsDust() const noexcept
{
    return eraseAmount > 0.2f;
}

juce::Rectangle<int> WaveDisplay::plotArea() const noexcept
{
    // Everything under the tab row; the thickest trace strays a few pixels outside the plot itself.
    const int headerHeight = std::min (getHeight(), 28);
    return getLocalBounds().withTrimmedTop (headerHeight);
}

bool WaveDisplay::updateSpectrum() noexcept
{
    // Unrolls the ring, oldest sample first, into the first half of the buffer. The transform
    // works in place on twice the block's length, so the last result is cleared from the second
    // half.
    for (int k = 0; k < historySize; ++k)
        fftData[static_cast<size_t> (k)] =
            history[static_cast<size_t> ((historyWriteIndex + k) % historySize)];
    std::fill (fftData.begin() + historySize, fftData.end(), 0.0f);

    window.multiplyWithWindowingTable (fftData.data(), static_cast<size_t> (historySize));
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    bool changed = false;
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        // The window is normalised, so a full-scale sine centred on a bin comes out near 1024 / 2
        // = 512, which is 0 dB and maps to 1. The floor of -80 dB maps to 0, and an amplitude of
        // 0.1, at -20 dB, gives 60 * 0.0125 = 0.75. Zero is caught before the logarithm.
        const float magnitude = fftData[k] / 512.0f;
        const float normalised =
            magnitude > 0.0f ? (std::max (20.0f * std::log10 (magnitude), -80.0f) + 80.0f) * 0.0125f : 0.0f;
        // Moves 55 % of the way to the new value on each pass: a bin going from 0 to a steady 1
        // reads 0.55, then 0.7975.
        const float smoothed = spectrum[k] * 0.45f + juce::jlimit (0.0f, 1.0f, normalised) * 0.55f;
        changed = changed || smoothed != spectrum[k];
        spectrum[k] = smoothed;
    }
    return changed;
}

void WaveDisplay::mouseDown (const juce::MouseEvent& event)
{
    const int tabWidth = getWidth() / 3;
    // Keeps the divisor above zero in a very narrow component. The clamp below gives leftover
    // pixels to the last view: at width 302, x = 301 yields 3 and becomes 2.
    const int divisor = tabWidth >= 2 ? tabWidth : 1;
    mode = juce::jlimit (0, 2, event.x / divisor);
    repaint();
}

juce::Path WaveDisplay::tracePath (juce::Rectangle<float> plot) const
{
    const float pw = plot.getWidth();
    const float ph = plot.getHeight();
    const float ym = plot.getY() + ph / 2.0f;
    const float yb = plot.getY() + ph;
    juce::Path path;

    if (mode == 0)
    {
        for (int j = 0; j < 512; ++j)
        {
            // Takes every second sample, 512 points from 1024.
            const float v = juce::jlimit (
                -1.0f, 1.0f, history[static_cast<size_t> ((historyWriteIndex + 2 * j) % historySize)]);
            const juce::Point<float> point (14.0f + static_cast<float> (j) * pw / 511.0f,
                                            ym - 0.45f * ph * v);
            if (j == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
    }
    else if (mode == 1)
    {
        path.startNewSubPath (14.0f, yb);
        for (int i = 0; i < 512; ++i)
        {
            const float t = static_cast<float> (i) / 511.0f;
            // Squaring t gives the low bins more of the width: point 255, near the middle, reads
            // bin 127. Bin 0, the constant offset, is left out, so the first 32 points all read
            // bin 1.
            int k = std::min (511, static_cast<int> (t * t * 511.0f));
            if (k < 2)
                k = 1;
            path.lineTo (14.0f + t * pw, yb - 0.92f * ph * spectrum[static_cast<size_t> (k)]);
        }
        // Closes the outline along the bottom edge so that paintPicture can fill it.
        path.lineTo (14.0f + pw, yb);
        path.closeSubPath();
    }
    else
    {
        const auto fc = static_cast<std::uint32_t> (frameCounter);
        std::uint32_t r = fc * 28296925u + 1304582780u;
        const float amplitude = level * 1.15f + 0.35f + tharnAmount * 0.25f;
        const float noiseWeight = collapseAmount * 0.18f + 0.08f + eraseAmount * 0.08f;
        for (int i = 0; i < 160; ++i)
        {
            if (i > 0)
                r = lcgStep (r);
            const float t = static_cast<float> (i) / 159.0f;
            // The 14 radians make a little over two waves across the plot, and each tick shifts
            // them right by 0.025 radians.
            const float wave = std::sin (14.0f * t - 0.025f * static_cast<float> (frameCounter));
            // The upper 24 bits, 0 to 16777215, scaled to -1 to 1.
            const float noise = static_cast<float> (r >> 8) / 8388607.5f - 1.0f;
            const juce::Point<float> point (
                14.0f + t * pw, ym - 0.45f * ph * amplitude *
                                         ((0.25f * tharnAmount + 0.2f) * wave + 0.6f * noiseWeight * noise));
            if (i == 0)
                path.startNewSubPath (point);
            else
                path.lineTo (point);
        }
    }
    return path;
}

void WaveDisplay::paintDust (juce::Graphics& g, juce::Rectangle<float> plot, juce::Colour text,
                             bool dark) const
{
    if (!showsDust())
        return;

    g.setColour (text.withAlpha (eraseAmount * (dark ? 0.1f : 0.06f)));
    const float ph = plot.getHeight();
    const float ym = plot.getY() + ph / 2.0f;
    std::uint32_t s = static_cast<std::uint32_t> (frameCounter) * 23u + 41233u;
    for (int i = 0; i < 42; ++i)
    {
        // Two generators step from the same state: this one gives the height and the next grain's
        // state, lcgStep gives the place, so the two do not share one number.
        const std::uint32_t next = s * 389569705u + 1196435762u;
        const float halfHeight = (lowSixteenBitsAsUnit (next) * 0.22f + 0.03f) * ph;
        if (halfHeight > 0.0f)
        {
            const float x = roundHalfEven (14.0f + lowSixteenBitsAsUnit (lcgStep (s)) * plot.getWidth());
            g.fillRect (x, ym - halfHeight, 1.0f, 2.0f * halfHeight);
        }
        s = next;
    }
}

juce::Rectangle<float> WaveDisplay::plotBounds() const noexcept
{
    const float W = static_cast<float> (getWidth());
    const float H = static_cast<float> (getHeight());
    const float hh = std::min (H, 28.0f * uiScale);
    // A 300 by 160 component at scale 1 gets a plot of 272 by 108 at (14, 40). Sizes stop at zero
    // when the margins do not fit. The trace, the dust and the grid lines repeat the 14 as their
    // left edge and must change with it.
    return {14.0f, hh + 12.0f, std::max (W - 28.0f, 0.0f), std::max (H - hh - 24.0f, 0.0f)};
}

std::uint64_t WaveDisplay::pictureKey() const noexcept
{
    // The memory trace moves with the frame counter, the level and the erase amount; the other views do
    // not, and the dust drawn over them is not part of the picture.
    const bool memory = mode == 2;
    // Whatever paintPicture reads, apart from the size, has to go into the key, or an outdated
    // picture stays on show. The 2 sets the palette without a manager apart from themes 0 and 1.
    const auto key = CachedLayer::keyOf (
        {static_cast<std::uint64_t> (mode),
         themeManager == nullptr ? 2u : static_cast<std::uint64_t> (themeManager->current),
         CachedLayer::bitsOf (uiScale), CachedLayer::bitsOf (tharnAmount),
         CachedLayer::bitsOf (collapseAmount), memory ? static_cast<std::uint32_t> (frameCounter) : 0u,
         memory ? CachedLayer::bitsOf (level) : 0u, memory ? CachedLayer::bitsOf (eraseAmount) : 0u,
         static_cast<std::uint64_t> (historyWriteIndex)});
    return CachedLayer::keyOf (CachedLayer::keyOf (key, history.data(), sizeof (history)), spectrum.data(),
                               sizeof (spectrum));
}

void WaveDisplay::paint (juce::Graphics& g)
{
    picture.draw (
        g, getLocalBounds(), pictureKey(), [this] (juce::Graphics& layer) { paintPicture (layer); }, true);
    const auto colours = coloursFor (themeManager);
    paintDust (g, plotBounds(), colours.text, colours.dark);
}

void WaveDisplay::paintPicture (juce::Graphics& g) const
{
    const auto colours = coloursFor (themeManager);
    const float W = static_cast<float> (getWidth());
    const float H = static_cast<float> (getHeight());

    // setOpaque relies on this fill: all the background colours in coloursFor have full alpha.
    g.fillAll (colours.background);
    g.setFont (themeFont (11.5f * uiScale, true));

    const float hh = std::min (H, 28.0f * uiScale);
    const float tw = W / 3.0f;
    // Height of the bar under the selected tab; that tab's label is centred in the space above it.
    const float u = std::min (hh, 2.0f);
    static const char* const labels[] = {"WAVE", "SPECTRUM", "MEMORY"};
    for (int i = 0; i < 3; ++i)
    {
        const float x = static_cast<float> (i) * tw;
        const float width = std::max (tw, 0.0f);
        if (i == mode)
        {
            g.setColour (colours.accent.withAlpha (colours.tabAlpha));
            g.fillRect (x, hh - u, width, u);
            g.setColour (colours.text);
            g.drawText (labels[i], juce::Rectangle<float> (x, 0.0f, width, hh - u),
                        juce::Justification::centred, false);
        }
        else
        {
            g.setColour (colours.dim);
            g.drawText (labels[i], juce::Rectangle<float> (x, 0.0f, width, hh), juce::Justification::centred,
                        false);
        }
    }

    const auto plot = plotBounds();
    g.setColour (colours.plot);
    g.fillRect (plot);

    if (plot.getWidth() > 0.0f)
    {
        // The cast picks the 0 to 255 overload of withAlpha; a plain int would be ambiguous
        // between it and the float one.
        g.setColour (colours.dim.withAlpha (static_cast<juce::uint8> (0x29)));
        for (int i = 0; i <= 5; ++i)
            g.fillRect (14.0f, roundHalfEven (plot.getY() + static_cast<float> (i) * plot.getHeight() / 5.0f),
                        plot.getWidth(), 1.0f);
    }

    const auto path = tracePath (plot);
    if (!path.isEmpty())
    {
        if (mode == 1)
        {
            g.setColour (colours.accent.withAlpha (colours.tabAlpha));
            g.fillPath (path);
            g.setColour (colours.trace);
            g.strokePath (
                path, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
        else
        {
            // The line is stroked twice: a wide faint band, 5 to 7 units as tharn rises, under a
            // thin trace, 1.3 to 2.5 units as collapse rises.
            g.setColour (colours.accent.withAlpha (static_cast<juce::uint8> (colours.dark ? 0x40 : 0x24)));
            g.strokePath (path,
                          juce::PathStrokeType (2.0f * tharnAmount + 5.0f, juce::PathStrokeType::mitered,
                                                juce::PathStrokeType::butt));
            g.setColour (colours.trace);
            g.strokePath (path,
                          juce::PathStrokeType (1.2f * collapseAmount + 1.3f, juce::PathStrokeType::mitered,
                                                juce::PathStrokeType::butt));
        }
    }
}
} // namespace tharn
