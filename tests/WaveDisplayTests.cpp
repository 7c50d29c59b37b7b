/*
 * Tests the audio display component by feeding it made-up samples and checking its public state,
 * its repaint requests and its painted pixels. Most tests fill an OutputRing, pass it to feed()
 * with a write counter and amounts of their own, then read the history, the spectrum or an image
 * from paintToImage(). Expected pixels are worked out here from a fixed 300 x 160 layout and a
 * copy of the theme colours, so a change to the display's geometry or palette has to be repeated
 * in these constants. Several tests set the display's fields directly instead of feeding it, which
 * gives them one exact state to compare.
 */
#include "UiTestHelpers.h"
#include "ui/ThemeManager.h"
#include "ui/WaveDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <set>

namespace
{
// A power of two, so it divides the 2^32 range of the write counter and slot numbers stay
// continuous when the counter wraps. It is also four times the 1024 samples of one feed, so a
// pattern repeating every 1024 samples has no jump at the ring's end.
constexpr int ringSize = 4096;
constexpr int peakBin = 64;

/** Stands in for the processor's output history; the tests pass its write counter themselves. */
struct OutputRing
{
    // Stores every slot explicitly, so a ring declared const is already valid silence.
    OutputRing()
    {
        fill ([] (int) { return 0.0f; });
    }

    // Replaces the whole ring, calling valueAt once per slot from 0 upwards, so nothing of an
    // earlier signal survives.
    void fill (const std::function<float (int slot)>& valueAt)
    {
        for (int slot = 0; slot < ringSize; ++slot)
            samples[static_cast<size_t> (slot)].store (valueAt (slot));
    }

    /** A sine with a whole number of cycles per 1024 samples, so it lands on one bin centre. */
    void fillWithSineAtBin (int bin, float amplitude)
    {
        fill (
            [=] (int slot)
            {
                // The product is reduced in integers before the division, which keeps the phase
                // exact at high slots: bin 64 at slot 17 gives 1088 % 1024 = 64, a sixteenth of a
                // turn, the same as slot 1. The largest product used, 500 * 4095, fits an int
                // easily.
                return amplitude * std::sin (juce::MathConstants<float>::twoPi *
                                             static_cast<float> (bin * slot % 1024) / 1024.0f);
            });
    }

    // Atomics can't be copied, so a ring can't be either; it is passed by reference throughout.
    std::array<std::atomic<float>, ringSize> samples;
};

// The write counter stays at 1024, so each tick brings slots 0 to 1023 again. With a ring left
// alone, the waveform is the same after every tick and only the spectrum's smoothing moves on. All
// four amounts are zero, which also keeps dust away.
void feedTicks (tharn::WaveDisplay& display, const OutputRing& ring, int ticks)
{
    for (int tick = 0; tick < ticks; ++tick)
        display.feed (ring.samples, 1024u, 0.0f, 0.0f, 0.0f, 0.0f);
}

float largestValue (const std::array<float, tharn::WaveDisplay::spectrumSize>& spectrum)
{
    return *std::max_element (spectrum.begin(), spectrum.end());
}
} // namespace

// ---------------------------------------------------------------------------------------------------------
// Feeding

TEST (WaveDisplayFeed, ClampsTheDisplayAmountsAndCountsTheTick)
{
    tharn::WaveDisplay display;
    const OutputRing ring;
    // Pins the starting value, so that the 2 expected below proves exactly one step per feed.
    ASSERT_EQ (display.frameCounter, 1);

    // One amount above the range, one below, one inside and one far above: 1.5 becomes 1, -0.2
    // becomes 0, 0.4 passes unchanged and 2 becomes 1.
    display.feed (ring.samples, 0u, 1.5f, -0.2f, 0.4f, 2.0f);

    EXPECT_EQ (display.level, 1.0f);
    EXPECT_EQ (display.tharnAmount, 0.0f);
    EXPECT_EQ (display.collapseAmount, 0.4f);
    EXPECT_EQ (display.eraseAmount, 1.0f);
    EXPECT_EQ (display.frameCounter, 2);
    EXPECT_EQ (display.historyCount, 0)
        << "every tick brings 1024 samples, so every tick refreshes the spectrum";
}

// Signed overflow is undefined in C++, so the step from INT_MAX to INT_MIN expected here needs
// arithmetic that is defined to wrap.
TEST (WaveDisplayFeed, TheFrameCounterWrapsAfterItsLargestValue)
{
    tharn::WaveDisplay display;
    const OutputRing ring;
    display.frameCounter = INT_MAX;
    display.feed (ring.samples, 0u, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ (display.frameCounter, INT_MIN);
}

struct RingCopyCase
{
    const char* name;
    // The number of samples written so far, modulo 2^32; the newest sample sits one slot before
    // it.
    std::uint32_t writeIndex;
    // This is (writeIndex - 1024) modulo 4096. For a write index of 100 that is -924 + 4096 =
    // 3172.
    int oldestSlot; // the ring slot that becomes the oldest sample of the copy
};

class WaveDisplayRingCopy : public ::testing::TestWithParam<RingCopyCase>
{
};

// Each slot holds its own number, so a copied value tells which slot it came from. Floats hold
// whole numbers up to 4095 exactly, which allows comparing without a tolerance.
TEST_P (WaveDisplayRingCopy, TakesTheNewest1024SamplesOldestFirst)
{
    OutputRing ring;
    ring.fill ([] (int slot) { return static_cast<float> (slot); });

    tharn::WaveDisplay display;
    // Start part-way through the history, so the append itself has to wrap as well.
    display.historyWriteIndex = 300;
    display.feed (ring.samples, GetParam().writeIndex, 0.0f, 0.0f, 0.0f, 0.0f);

    // Appending 1024 samples to a history of 1024 goes round once and ends where it began, so
    // index 300 now holds the oldest sample. The loop below relies on that.
    ASSERT_EQ (display.historyWriteIndex, 300);
    for (int k = 0; k < 1024; ++k)
    {
        // Wraps at the ring's end: with the oldest slot at 3172, sample 923 comes from slot 4095
        // and sample 924 from slot 0.
        const auto expectedSlot = static_cast<float> ((GetParam().oldestSlot + k) % ringSize);
        ASSERT_EQ (display.history[static_cast<size_t> ((300 + k) % 1024)], expectedSlot) << "sample " << k;
    }
}

// Covers a block that ends exactly at the ring's end, blocks that cross it and counters on both
// sides of the 32-bit wrap. The names become part of the test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (
    WriteIndices, WaveDisplayRingCopy,
    ::testing::Values (RingCopyCase{"StartOfTheRing", 1024u, 0}, RingCopyCase{"EndOfTheRing", 4096u, 3072},
                       RingCopyCase{"AcrossTheRingEnd", 100u, 3172},
                       RingCopyCase{"OnlyTheOldestBeforeTheRingEnd", 1023u, 4095},
                       RingCopyCase{"LaterLapOfTheRing", 3u * 4096u + 2048u, 1024},
                       RingCopyCase{"LastCountBeforeTheCounterWraps", 0xFFFFFFFFu, 3071},
                       RingCopyCase{"CounterJustWrapped", 0u, 3072},
                       RingCopyCase{"ShortlyAfterTheCounterWrapped", 256u, 3328}),
    [] (const ::testing::TestParamInfo<RingCopyCase>& copyCase)
    { return std::string (copyCase.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Spectrum

TEST (WaveDisplaySpectrum, StartsAtZero)
{
    const tharn::WaveDisplay display;
    EXPECT_EQ (largestValue (display.getSpectrum()), 0.0f);
}

// Three full-scale ticks first bring the peak to about 0.91 (1 - 0.45^3), so there is something to
// decay. Every bin is then compared with its own value one tick earlier, not with a formula for
// the whole run.
TEST (WaveDisplaySpectrum, SilenceDecaysEveryBinByTheSmoothingFactor)
{
    tharn::WaveDisplay display;
    OutputRing ring;
    ring.fillWithSineAtBin (peakBin, 1.0f);
    feedTicks (display, ring, 3);

    ring.fill ([] (int) { return 0.0f; });
    for (int tick = 0; tick < 4; ++tick)
    {
        // Plain auto makes this a copy whatever getSpectrum() returns; a reference could change
        // with the next feed and leave nothing to compare with.
        const auto before = display.getSpectrum();
        feedTicks (display, ring, 1);
        for (size_t k = 0; k < before.size(); ++k)
            ASSERT_FLOAT_EQ (display.getSpectrum()[k], before[k] * 0.45f) << "tick " << tick << " bin " << k;
    }
    EXPECT_GT (display.getSpectrum()[peakBin], 0.0f) << "the decay approaches 0 without cutting off";
}

class WaveDisplayFullScaleSine : public ::testing::TestWithParam<int>
{
};

// The expected values run 0.55, 0.7975, 0.9089 and so on up to 0.9917 after six ticks, which is
// why the check after the loop can ask for more than 0.98.
TEST_P (WaveDisplayFullScaleSine, ClimbsTowardsOneAtItsBin)
{
    const int bin = GetParam();
    tharn::WaveDisplay display;
    OutputRing ring;
    ring.fillWithSineAtBin (bin, 1.0f);

    // The full-scale sine sits at 0 dB, the top of the scale; each tick moves 55 % of the remaining way.
    float remaining = 1.0f;
    for (int tick = 1; tick <= 6; ++tick)
    {
        feedTicks (display, ring, 1);
        remaining *= 0.45f;
        EXPECT_NEAR (display.getSpectrum()[static_cast<size_t> (bin)], 1.0f - remaining, 0.005f)
            << "tick " << tick;
    }
    EXPECT_GT (display.getSpectrum()[static_cast<size_t> (bin)], 0.98f);
    // Neighbouring bins may carry some of the sine's energy, but none may rise above the bin the
    // sine sits on.
    EXPECT_EQ (largestValue (display.getSpectrum()), display.getSpectrum()[static_cast<size_t> (bin)]);
}

INSTANTIATE_TEST_SUITE_P (Bins, WaveDisplayFullScaleSine, ::testing::Values (2, 17, peakBin, 300, 500));

struct SpectrumLevelCase
{
    const char* name;
    float amplitudeDb;
    // Equals (dB + 80) / 80, so -20 dB gives 60 / 80 = 0.75 and -79 dB gives 1 / 80 = 0.0125.
    float shownValue; // on the 0..1 scale spanning -80..0 dB
};

class WaveDisplaySpectrumScale : public ::testing::TestWithParam<SpectrumLevelCase>
{
};

TEST_P (WaveDisplaySpectrumScale, MapsMinus80To0DecibelsOntoZeroToOne)
{
    tharn::WaveDisplay display;
    OutputRing ring;
    // The second argument is the level at which the gain becomes exactly zero. At -200 it lies far
    // below the tested levels, so each of them gives a real, non-zero amplitude.
    ring.fillWithSineAtBin (peakBin, juce::Decibels::decibelsToGain (GetParam().amplitudeDb, -200.0f));
    feedTicks (display, ring, 1);

    // One tick from an empty spectrum moves 55 % of the way.
    EXPECT_NEAR (display.getSpectrum()[peakBin], 0.55f * GetParam().shownValue, 0.001f);
}

INSTANTIATE_TEST_SUITE_P (Levels, WaveDisplaySpectrumScale,
                          ::testing::Values (SpectrumLevelCase{"FullScale", 0.0f, 1.0f},
                                             SpectrumLevelCase{"Minus20dB", -20.0f, 0.75f},
                                             SpectrumLevelCase{"Minus40dB", -40.0f, 0.5f},
                                             SpectrumLevelCase{"Minus60dB", -60.0f, 0.25f},
                                             SpectrumLevelCase{"Minus79dB", -79.0f, 0.0125f}),
                          [] (const ::testing::TestParamInfo<SpectrumLevelCase>& levelCase)
                          { return std::string (levelCase.param.name); });

// On the scale, -85 dB would be (-85 + 80) / 80 = -0.0625. The exact zero after five ticks shows
// that values under the scale are cut off at its lower end and do not build up as negative ones.
TEST (WaveDisplaySpectrum, ASignalBelowMinus80DecibelsShowsNothing)
{
    tharn::WaveDisplay display;
    OutputRing ring;
    ring.fillWithSineAtBin (peakBin, juce::Decibels::decibelsToGain (-85.0f, -200.0f));
    feedTicks (display, ring, 5);
    EXPECT_EQ (largestValue (display.getSpectrum()), 0.0f);
}

// ---------------------------------------------------------------------------------------------------------
// Clicks

struct ClickCase
{
    int width;
    int x;
    int expectedMode;
};

class WaveDisplayClicks : public ::testing::TestWithParam<ClickCase>
{
};

// The view is the click's x divided by a third of the width, in whole numbers. At width 300 the
// third is 100, so x = 99 gives 0 and x = 100 gives 1.
TEST_P (WaveDisplayClicks, TheThirdUnderTheClickSelectsTheView)
{
    tharn::WaveDisplay display;
    display.setSize (GetParam().width, 120);
    // Yields 1 for an expected 0 or 2 and 0 for an expected 1, so the starting view always differs
    // from the expected one and a click that does nothing fails.
    display.mode = 1 - GetParam().expectedMode % 2; // something else first

    // Below the tab row: the whole third counts, not only its tab.
    display.mouseDown (tharn::test::mouseEventAt (display, {static_cast<float> (GetParam().x), 90.0f}));
    EXPECT_EQ (display.mode, GetParam().expectedMode);
}

// Width 301 also has a third of 100, so its last pixel, x = 300, divides to 3 and has to be held
// at view 2. Width 6 is the first with a divisor of 2, where x = 3 gives 1.
INSTANTIATE_TEST_SUITE_P (
    Positions, WaveDisplayClicks,
    ::testing::Values (ClickCase{300, 0, 0}, ClickCase{300, 99, 0}, ClickCase{300, 100, 1},
                       ClickCase{300, 199, 1}, ClickCase{300, 200, 2}, ClickCase{300, 299, 2},
                       ClickCase{301, 300, 2},
                       // Under 6 pixels wide the divisor is 1, and the result is clamped to the last view.
                       ClickCase{5, 0, 0}, ClickCase{5, 1, 1}, ClickCase{5, 3, 2}, ClickCase{3, 3, 2},
                       ClickCase{6, 3, 1}));

struct FeedRepaintCase
{
    const char* name;
    int mode;
    // Dust appears only above 0.2, so 0.2 itself has to behave like no erase at all.
    float erase;
    float amplitude;
    // Moves the write index on by 300 samples before each feed; otherwise every feed brings the
    // same 1024 samples.
    bool movingSignal;
    // Expected from the second feed on; the first one isn't judged.
    bool repaints;
    /** Only the dust moves, so only its band is repainted, not the whole plot. */
    bool onlyDust = false;
};

class WaveDisplayFeedRepaints : public ::testing::TestWithParam<FeedRepaintCase>
{
};

// Follows the display through a WindowPicture, which paints only what was asked for. Asking for
// too much fails the check of the area, and asking for too little leaves old pixels that fail the
// comparison with a full paint.
TEST_P (WaveDisplayFeedRepaints, RepaintThePlotOnlyWhenTheViewChanges)
{
    tharn::WaveDisplay display;
    display.setSize (315, 91);
    display.mode = GetParam().mode;
    // Set up after the size and the mode: its constructor paints the whole display and empties the
    // list of pending areas. Assigning mode directly is no feed or click, so a later change would
    // not be part of this first picture.
    tharn::test::WindowPicture window (display);

    OutputRing ring;
    // At bin 5 a step of 300 samples is 1500 / 1024, about 1.46 cycles, so a moving signal arrives
    // in a clearly different phase each time.
    ring.fillWithSineAtBin (5, GetParam().amplitude);
    std::uint32_t writeIndex = 1024u;
    for (int tick = 0; tick < 4; ++tick)
    {
        if (GetParam().movingSignal)
            writeIndex += 300u;
        // Level, tharn and collapse stay the same on every tick, so after the first feed they give
        // no reason to repaint.
        display.feed (ring.samples, writeIndex, 0.3f, 0.6f, 0.3f, GetParam().erase);
        const auto repainted = window.update();
        // The first feed brings the signal in; from then on only moving things repaint.
        if (tick == 0)
            continue;
        EXPECT_EQ (!repainted.isEmpty(), GetParam().repaints) << "tick " << tick;
        if (!repainted.isEmpty())
        {
            // Compares the bounding box, since the requests may come as several rectangles. With
            // dust over a moving wave the whole plot is expected, because the trace moves as well.
            EXPECT_EQ (repainted.getBounds(), GetParam().onlyDust ? display.dustArea() : display.plotArea());
        }
        EXPECT_EQ (tharn::test::largestDifference (window.picture, tharn::test::paintToImage (display)), 0)
            << "tick " << tick;
    }
}

// The settling spectrum still has 0.45^3, about 9 %, of its way to go after three ticks, so it
// repaints throughout the four ticks. The memory cases repaint even in silence, because that trace
// moves with the frame counter.
INSTANTIATE_TEST_SUITE_P (
    Views, WaveDisplayFeedRepaints,
    // A steady tone's spectrum keeps settling for many ticks; silence's stays at zero.
    ::testing::Values (FeedRepaintCase{"SteadyWave", 0, 0.0f, 0.5f, false, false},
                       FeedRepaintCase{"SilentSpectrum", 1, 0.0f, 0.0f, false, false},
                       FeedRepaintCase{"SettlingSpectrum", 1, 0.0f, 0.5f, false, true},
                       FeedRepaintCase{"MovingWave", 0, 0.0f, 0.5f, true, true},
                       FeedRepaintCase{"Memory", 2, 0.0f, 0.0f, false, true},
                       FeedRepaintCase{"DustOverSteadyWave", 0, 0.21f, 0.5f, false, true, true},
                       FeedRepaintCase{"DustOverSilentSpectrum", 1, 0.9f, 0.0f, false, true, true},
                       FeedRepaintCase{"DustOverMovingWave", 0, 0.9f, 0.5f, true, true},
                       FeedRepaintCase{"DustOverMemory", 2, 0.9f, 0.0f, false, true},
                       FeedRepaintCase{"NoDustAtTwentyPercent", 0, 0.2f, 0.5f, false, false}),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

// A feed that moves only the dust repaints its band; a grain outside it would stay on the screen.
TEST (WaveDisplayFeedRepaints, EveryGrainLiesInsideTheDustArea)
{
    // Runs 200 frames at each of three sizes, so that grains at many positions are tried against
    // the one area returned for that size.
    for (const auto size :
         {juce::Point<int> (315, 91), juce::Point<int> (472, 137), juce::Point<int> (240, 70)})
    {
        tharn::WaveDisplay display;
        display.setSize (size.x, size.y);
        display.eraseAmount = 1.0f;
        const auto area = display.dustArea();
        int grainPixels = 0;
        for (int frame = 0; frame < 200; ++frame)
        {
            display.frameCounter = frame;
            // Both pictures share the frame and everything but the erase amount, so in the wave
            // view a differing pixel is dust. In the memory view this would not hold, because
            // erase shapes that trace too.
            display.eraseAmount = 0.0f;
            const auto clean = tharn::test::paintToImage (display);
            display.eraseAmount = 1.0f;
            const auto dusty = tharn::test::paintToImage (display);
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    if (clean.getPixelAt (x, y) != dusty.getPixelAt (x, y))
                    {
                        ++grainPixels;
                        ASSERT_TRUE (area.contains (x, y))
                            << "size " << size.x << "x" << size.y << ", frame " << frame << ": grain at " << x
                            << ", " << y << " outside " << area.toString();
                    }
        }
        // Without this the test would pass if no dust were drawn at all; the next check keeps the
        // area from passing merely by covering the whole plot.
        EXPECT_GT (grainPixels, 0) << "size " << size.x << "x" << size.y;
        EXPECT_LT (area.getHeight(), display.plotArea().getHeight()) << "the band is narrower than the plot";
    }
}

TEST (WaveDisplayFeedRepaints, ThePlotAreaIsEverythingUnderTheTabRow)
{
    tharn::WaveDisplay display;
    display.setSize (315, 91);
    // The tab row takes 28 rows, leaving 91 - 28 = 63. At a height of 20 the same sum gives -8,
    // which must come out as an empty area.
    EXPECT_EQ (display.plotArea(), juce::Rectangle<int> (0, 28, 315, 63));
    display.setSize (315, 20);
    EXPECT_TRUE (display.plotArea().isEmpty()) << "a display lower than its tabs has no plot";
}

// ---------------------------------------------------------------------------------------------------------
// Painting

namespace
{
enum class Look
{
    noTheme,
    dark,
    light
};

// The colours the pictures are expected to contain, kept apart from the display's own so that a
// changed theme colour shows up as a failure.
struct DisplayPalette
{
    juce::Colour accent, dim, text, background, plot, trace;
    // Opacity of the accent colour, both in the underline of the chosen tab and in the fill under
    // the spectrum curve.
    float tabAlpha;
};

// Without a theme the display is expected to look like the dark one except for accent, dim and
// text. The light look leaves the switch and uses the last return, so every path returns a
// palette.
DisplayPalette paletteFor (Look look)
{
    switch (look)
    {
        case Look::noTheme:
            return {juce::Colour (0xffff4500),
                    juce::Colour (0xff808080),
                    juce::Colour (0xffffffff),
                    juce::Colour (0xff0a0604),
                    juce::Colour (0xff050302),
                    juce::Colour (0xebff6b45),
                    0.28f};
        case Look::dark:
            return {juce::Colour (0xffa33122),
                    juce::Colour (0xffa68e6c),
                    juce::Colour (0xffe5d4b8),
                    juce::Colour (0xff0a0604),
                    juce::Colour (0xff050302),
                    juce::Colour (0xebff6b45),
                    0.28f};
        case Look::light:
            break;
    }
    return {juce::Colour (0xff8b6841),
            juce::Colour (0xff806b54),
            juce::Colour (0xff2d241e),
            juce::Colour (0xffe6d8c2),
            juce::Colour (0xffeee4d5),
            juce::Colour (0xc74a2b20),
            0.18f};
}

const char* lookName (Look look)
{
    return look == Look::noTheme ? "NoTheme" : look == Look::dark ? "Dark" : "Light";
}

const char* modeName (int mode)
{
    return mode == 0 ? "Wave" : mode == 1 ? "Spectrum" : "Memory";
}

// A 300 x 160 display: header 28 high, plot (14, 40, 272, 108), mid line 94, bottom 148.
constexpr int displayWidth = 300;
constexpr int displayHeight = 160;
constexpr int headerHeight = 28;
constexpr int plotLeft = 14;
constexpr int plotTop = 40;
constexpr int plotWidth = 272;
constexpr int plotHeight = 108;
// The row just after the plot, 148. The bottom grid line is drawn on it, so checks of the margin
// below start at 149.
constexpr int plotBottom = plotTop + plotHeight;
// Divided as a float: 40 + 54 = 94.0, a coordinate on the edge between rows 93 and 94 and not a
// row's centre.
constexpr float midLine = plotTop + plotHeight / 2.0f;

// The sum over three channels, from 0 to 765, with alpha left out. It ranks how far pixels stand
// out, while coloursClose() limits each channel by itself.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
           std::abs (a.getBlue() - b.getBlue());
}

/** The plot row in a column that stands out most from the plot colour: the centre of the trace. */
int strongestRow (const juce::Image& image, int x, juce::Colour plot)
{
    // Only a strictly larger distance replaces the best row, so the topmost of equal rows wins. A
    // column with nothing but grid lines therefore returns plotTop, the top grid row.
    int best = plotTop;
    for (int y = plotTop; y < plotBottom; ++y)
        if (colourDistance (image.getPixelAt (x, y), plot) >
            colourDistance (image.getPixelAt (x, best), plot))
            best = y;
    return best;
}

/** Pixels of an area that differ from a colour at all. */
int countPixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    return area.getWidth() * area.getHeight() - tharn::test::countPixelsNear (image, area, colour, 0);
}

void savePicture (const juce::Image& image, const juce::String& name)
{
    const auto folder =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tharn-display-pictures");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    // A FileOutputStream on an existing file appends to it, so a picture left from an earlier run
    // has to go first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}

class WaveDisplayFixture : public ::testing::Test
{
protected:
    void SetUp() override { display.setSize (displayWidth, displayHeight); }

    // Works on the fixture's own theme manager; no theme means a null pointer, not a third theme
    // number. It can be called again within a test to switch the look between paints.
    void useLook (Look look)
    {
        themes.current = look == Look::light ? 1 : 0;
        display.themeManager = look == Look::noTheme ? nullptr : &themes;
    }

    juce::Image paint() { return tharn::test::paintToImage (display); }

    // Declared before the display, which keeps a pointer to it: members are destroyed in reverse
    // order, so the display goes first.
    tharn::ThemeManager themes;
    tharn::WaveDisplay display;
    OutputRing ring;
};
} // namespace

// Every test in this group runs for each look and view, always on the same fed state, so the
// expected positions below can be fixed numbers.
class WaveDisplayPicture : public WaveDisplayFixture,
                           public ::testing::WithParamInterface<std::tuple<Look, int>>
{
protected:
    void SetUp() override
    {
        WaveDisplayFixture::SetUp();
        useLook (std::get<0> (GetParam()));
        display.mode = std::get<1> (GetParam());

        // Four cycles at 0.8 starting on a crest: crests at every 256th sample, troughs half-way between.
        ring.fill (
            [] (int slot) {
                return 0.8f * std::cos (juce::MathConstants<float>::twoPi * static_cast<float> (slot % 256) /
                                        256.0f);
            });
        // Eight ticks leave 0.45^8, under 0.2 %, of the spectrum's way to go. They also take the
        // frame counter from 1 to 9 in every run, so the dust at erase 0.5 falls in the same
        // places and exact pixel checks can be repeated.
        for (int tick = 0; tick < 8; ++tick)
            display.feed (ring.samples, 1024u, 0.5f, 0.6f, 0.3f, 0.5f);
    }
};

TEST_P (WaveDisplayPicture, DrawsTheFramePlotAndGridInTheThemeColours)
{
    const auto palette = paletteFor (std::get<0> (GetParam()));
    const auto image = paint();
    savePicture (image, juce::String ("wave-display-") + lookName (std::get<0> (GetParam())) +
                            modeName (display.mode));

    EXPECT_TRUE (tharn::test::coloursClose (image.getPixelAt (1, displayHeight - 1), palette.background, 0));
    EXPECT_TRUE (tharn::test::coloursClose (image.getPixelAt (20, plotTop + 2), palette.plot, 0));
    // The grid is the dim colour at alpha 0x29, 41 of 255 or about 16 %, laid over the plot. The
    // tolerance of 1 allows for rounding in the blend.
    EXPECT_TRUE (
        tharn::test::coloursClose (image.getPixelAt (150, plotTop),
                                   palette.plot.overlaidWith (palette.dim.withAlpha (juce::uint8 (0x29))), 1))
        << "top grid line";

    // Underline under the chosen tab only.
    const int tabCentre = displayWidth / 6;
    const auto underline = palette.background.overlaidWith (palette.accent.withAlpha (palette.tabAlpha));
    for (int tab = 0; tab < 3; ++tab)
    {
        // Samples the last header row at x = 50, 150 and 250, the middle of each tab.
        const auto pixel = image.getPixelAt (tab * displayWidth / 3 + tabCentre, headerHeight - 1);
        EXPECT_TRUE (
            tharn::test::coloursClose (pixel, tab == display.mode ? underline : palette.background, 1))
            << "tab " << tab;
    }
    // Leaves out the last two header rows, so the underline can't stand in for missing labels.
    EXPECT_GT (countPixelsUnlike (image, {0, 0, displayWidth, headerHeight - 2}, palette.background), 50)
        << "tab labels";
}

TEST_P (WaveDisplayPicture, KeepsTheTraceInsideThePlot)
{
    const auto palette = paletteFor (std::get<0> (GetParam()));
    const auto image = paint();

    // Above and below the plot (the bottom grid line is the plot's last row), across the whole width.
    EXPECT_EQ (countPixelsUnlike (image, {0, headerHeight, displayWidth, plotTop - headerHeight},
                                  palette.background),
               0);
    EXPECT_EQ (countPixelsUnlike (image, {0, plotBottom + 1, displayWidth, displayHeight - plotBottom - 1},
                                  palette.background),
               0);
    // Beside it, allowing for the butt ends of the wide glow stroke on a sloped first or last segment.
    const int strokeOverhang = 4;
    EXPECT_EQ (
        countPixelsUnlike (image, {0, plotTop, plotLeft - strokeOverhang, plotHeight}, palette.background),
        0);
    // 14 + 272 + 4 = 290, so the last ten columns must be pure background.
    const int rightMargin = plotLeft + plotWidth + strokeOverhang;
    EXPECT_EQ (countPixelsUnlike (image, {rightMargin, plotTop, displayWidth - rightMargin, plotHeight},
                                  palette.background),
               0);

    // Something is drawn in the plot besides its grid.
    int traceColumns = 0;
    for (int x = plotLeft + 1; x < plotLeft + plotWidth - 1; ++x)
        if (colourDistance (image.getPixelAt (x, strongestRow (image, x, palette.plot)), palette.plot) > 60)
            ++traceColumns;
    EXPECT_GT (traceColumns, display.mode == 1 ? 20 : plotWidth - 10);
}

TEST_P (WaveDisplayPicture, PutsTheTraceWhereTheViewSaysItBelongs)
{
    const auto palette = paletteFor (std::get<0> (GetParam()));
    const auto image = paint();
    // Spreads 512 points over the plot's width: j = 128 gives 14 + 128 * 272 / 511 = 82.1, so
    // column 82.
    const auto columnOfPoint = [] (int j) { return juce::roundToInt (plotLeft + j * plotWidth / 511.0f); };

    if (display.mode == 0)
    {
        // Every second sample over the width: crests (0.8) at j = 0, 128, ..., troughs at j = 64, 192, ...
        const float crestY = midLine - 0.45f * plotHeight * 0.8f;
        // Full amplitude reaches 45 % of the plot's height from the mid line. At 0.8 that is 38.9
        // pixels, which puts crests at about 55.1 and troughs at about 132.9.
        const float troughY = midLine + 0.45f * plotHeight * 0.8f;
        for (const int j : {128, 256, 384})
            EXPECT_NEAR (strongestRow (image, columnOfPoint (j), palette.plot), crestY, 1.0f)
                << "crest j = " << j;
        for (const int j : {64, 192, 320, 448})
            EXPECT_NEAR (strongestRow (image, columnOfPoint (j), palette.plot), troughY, 1.0f)
                << "trough j = " << j;
    }
    else if (display.mode == 1)
    {
        // Four cycles per 1024 samples: bin 4, drawn where t^2 * 511 reaches 4, near 0.8 (-1.9 dB) after 8
        // ticks. Points i = 46 ... 50 (i^2 / 511 in [4, 5)) show bin 4, from x = 38.5 to 40.6.
        const int binFourColumn = 39;
        // (-1.94 + 80) * 0.0125 is about 0.976, and after eight ticks about 0.974 is shown. The
        // curve rises to 92 % of the plot's height, so its top is expected near 148 - 96.8 = 51.2.
        const float shown = (20.0f * std::log10 (0.8f) + 80.0f) * 0.0125f * (1.0f - std::pow (0.45f, 8.0f));
        EXPECT_NEAR (strongestRow (image, binFourColumn, palette.plot),
                     plotBottom - 0.92f * plotHeight * shown, 2.0f);
        // Filled under the curve there; nothing above the baseline where the bins are empty.
        EXPECT_TRUE (tharn::test::coloursClose (
            image.getPixelAt (binFourColumn, plotBottom - 20),
            palette.plot.overlaidWith (palette.accent.withAlpha (palette.tabAlpha)), 1));
        // Column 200 is 186 / 272 of the way across, and that squared times 511 is about bin 239,
        // far from the only signal at bin 4.
        EXPECT_TRUE (tharn::test::coloursClose (image.getPixelAt (200, plotBottom - 3), palette.plot, 0));
    }
    else
    {
        // level 0.5, tharn 0.6, collapse 0.3, erase 0.5: the trace never leaves the amplitude it was given.
        const float amplitude = 0.5f * 1.15f + 0.35f + 0.6f * 0.25f;
        const float noiseWeight = 0.3f * 0.18f + 0.08f + 0.5f * 0.08f;
        // With these amounts the amplitude is 1.075 and the noise weight 0.174, so the reach is
        // 48.6 * 1.075 * (0.35 + 0.1044), about 23.7 pixels. The miter allowance adds about 5.
        const float reach = 0.45f * plotHeight * amplitude * ((0.25f * 0.6f + 0.2f) + 0.6f * noiseWeight);
        // Mitered joints may overshoot a sharp corner by up to three stroke widths.
        const float miterOvershoot = 3.0f * (1.2f * 0.3f + 1.3f);
        // Adding 0.5 turns a row number into the row's centre, the same coordinates as midLine. A
        // column without any trace fails too: strongestRow() returns row 40 there, 53.5 pixels
        // from the mid line.
        for (int x = plotLeft + 2; x < plotLeft + plotWidth - 2; ++x)
            EXPECT_LE (std::abs (strongestRow (image, x, palette.plot) + 0.5f - midLine),
                       reach + miterOvershoot)
                << "x " << x;
    }
}

INSTANTIATE_TEST_SUITE_P (LooksAndViews, WaveDisplayPicture,
                          ::testing::Combine (::testing::Values (Look::noTheme, Look::dark, Look::light),
                                              ::testing::Values (0, 1, 2)),
                          [] (const ::testing::TestParamInfo<std::tuple<Look, int>>& picture) {
                              return std::string (lookName (std::get<0> (picture.param))) +
                                     modeName (std::get<1> (picture.param));
                          });

TEST_F (WaveDisplayFixture, SilenceDrawsAFlatLineOnTheMidLine)
{
    feedTicks (display, ring, 1);
    const auto image = paint();
    // The fixture sets a theme only through useLook(), which isn't called here, so the palette
    // without a theme applies.
    const auto plot = paletteFor (Look::noTheme).plot;
    // The line lies on y = 94.0, between rows 93 and 94.
    for (int x = plotLeft + 1; x < plotLeft + plotWidth - 1; ++x)
        EXPECT_NEAR (strongestRow (image, x, plot), midLine - 0.5f, 0.5f) << "x " << x;
}

TEST_F (WaveDisplayFixture, TheMemoryTraceMovesOnEveryTickAndDependsOnlyOnTheTick)
{
    display.mode = 2;
    // Erase at 0.1 stays under the dust threshold, so any difference between the two pictures
    // comes from the trace itself.
    display.feed (ring.samples, 0u, 0.4f, 0.5f, 0.5f, 0.1f);
    const auto first = paint();
    const int firstFrame = display.frameCounter;
    display.feed (ring.samples, 0u, 0.4f, 0.5f, 0.5f, 0.1f);
    const auto second = paint();

    const auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < displayHeight; ++y)
            for (int x = 0; x < displayWidth; ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return count;
    };
    EXPECT_GT (differingPixels (first, second), 100) << "a new tick draws a new trace from the same amounts";

    // Only the counter goes back; the amounts and the silent history are the same as for the first
    // picture, so it alone must bring the first trace back.
    display.frameCounter = firstFrame;
    EXPECT_EQ (differingPixels (first, paint()), 0) << "the same tick draws the same trace";
}

// The picture under the dust is kept between paints; whatever it is drawn from may change, also without a
// feed, and each change shows at once, as on a display that never kept a picture.
TEST_F (WaveDisplayFixture, AKeptPictureNeverShowsWhatChanged)
{
    // Copies every field the changes below touch into a display that has never painted. A new
    // field that affects the picture has to be copied here as well. The spectrum isn't, because
    // neither display is fed and both keep it at zero.
    const auto paintFresh = [this]
    {
        tharn::WaveDisplay fresh;
        fresh.setBounds (display.getLocalBounds());
        fresh.themeManager = display.themeManager;
        fresh.mode = display.mode;
        fresh.uiScale = display.uiScale;
        fresh.level = display.level;
        fresh.tharnAmount = display.tharnAmount;
        fresh.collapseAmount = display.collapseAmount;
        fresh.eraseAmount = display.eraseAmount;
        fresh.frameCounter = display.frameCounter;
        fresh.history = display.history;
        fresh.historyWriteIndex = display.historyWriteIndex;
        return tharn::test::paintToImage (fresh);
    };

    useLook (Look::dark);
    for (size_t k = 0; k < display.history.size(); ++k)
        display.history[k] = 0.5f * std::sin (0.05f * static_cast<float> (k));
    display.eraseAmount = 0.6f; // dust on top, moving with the frame counter

    // The changes build on one another and are never undone, so their order matters: the second
    // new frame, the level and the erase amount are tried while the memory view is on.
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"nothing", [] {}},
        {"a new frame: only the dust moves", [this] { ++display.frameCounter; }},
        {"one sample", [this] { display.history[300] = -0.9f; }},
        {"where the history starts", [this] { display.historyWriteIndex = 17; }},
        {"the stroke widths", [this] { display.tharnAmount = 0.9f; }},
        {"the trace width", [this] { display.collapseAmount = 0.8f; }},
        {"the spectrum view", [this] { display.mode = 1; }},
        {"the memory view", [this] { display.mode = 2; }},
        {"a new frame of the memory trace", [this] { ++display.frameCounter; }},
        {"the level", [this] { display.level = 0.7f; }},
        {"the erase amount", [this] { display.eraseAmount = 0.3f; }},
        {"the light theme", [this] { useLook (Look::light); }},
        {"no theme", [this] { useLook (Look::noTheme); }},
        {"the window's scale", [this] { display.uiScale = 1.5f; }},
        {"the size", [this] { display.setSize (displayWidth - 40, displayHeight + 10); }},
    };
    for (const auto& [change, apply] : changes)
    {
        // Paints first, so that a kept picture of the old state exists when the change comes;
        // without this a stale picture could go unnoticed.
        paint();
        apply();
        EXPECT_EQ (tharn::test::largestDifference (paint(), paintFresh()), 0) << change;
    }
}

struct DustCase
{
    const char* name;
    float erase;
    bool dusty;
};

class WaveDisplayDust : public WaveDisplayFixture, public ::testing::WithParamInterface<DustCase>
{
};

// Looks for dust only between the top grid line and the mid line, where a silent wave view leaves
// plain plot colour, and sorts every other pixel into expected dust or something unexpected.
TEST_P (WaveDisplayDust, AppearsOnlyAboveTwentyPercentErase)
{
    // A silent wave view: a flat line on the mid line, so the plot above it holds only grid and dust.
    display.feed (ring.samples, 0u, 0.0f, 0.0f, 0.0f, GetParam().erase);
    const auto image = paint();
    const auto palette = paletteFor (Look::noTheme);

    // Dust is the text colour at a tenth of the erase amount: a whole grain, two grains sharing a column, or
    // less where a grain's end covers part of a pixel.
    const auto grain = palette.text.withAlpha (0.1f * GetParam().erase);
    // The strongest colour dust may reach. At full erase the plot's red of 5 becomes about 30
    // under one grain and about 52 under two.
    const auto twoGrains = palette.plot.overlaidWith (grain).overlaidWith (grain);
    // Accepts a pixel whose channels all lie between the bare plot and two grains, with 1 to spare
    // for rounding. Taking the smaller and larger end of each channel keeps the check independent
    // of whether text is lighter or darker than the plot.
    const auto isDust = [&] (juce::Colour pixel)
    {
        const auto within = [] (int value, int from, int to)
        { return value >= std::min (from, to) - 1 && value <= std::max (from, to) + 1; };
        return within (pixel.getRed(), palette.plot.getRed(), twoGrains.getRed()) &&
               within (pixel.getGreen(), palette.plot.getGreen(), twoGrains.getGreen()) &&
               within (pixel.getBlue(), palette.plot.getBlue(), twoGrains.getBlue());
    };

    std::set<int> dustColumns;
    int wholeGrainPixels = 0;
    int unexpected = 0;
    // Covers rows 41 to 89: below the top grid line and far enough above 94 to miss the stroke of
    // the flat trace.
    for (int y = plotTop + 1; y < juce::roundToInt (midLine) - 4; ++y)
    {
        if (y == 62 || y == 83)
            continue; // grid rows, round (40 + i * 108 / 5)
        for (int x = plotLeft; x < plotLeft + plotWidth; ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            // Must match exactly: at erase 0.21 a whole grain raises red by only about 5, so a
            // loose tolerance could hide faint dust.
            if (tharn::test::coloursClose (pixel, palette.plot, 0))
                continue;
            dustColumns.insert (x);
            wholeGrainPixels +=
                tharn::test::coloursClose (pixel, palette.plot.overlaidWith (grain), 1) ? 1 : 0;
            unexpected += isDust (pixel) ? 0 : 1;
        }
    }

    if (GetParam().dusty)
    {
        // Columns are counted once however many grains they hold, so two grains sharing a column
        // lower the count and 42 remains an upper limit.
        EXPECT_GT (dustColumns.size(), 10u);
        EXPECT_LE (dustColumns.size(), 42u) << "42 grains at most";
        EXPECT_GT (wholeGrainPixels, 100);
    }
    else
    {
        EXPECT_TRUE (dustColumns.empty());
    }
    // Applies with and without dust: nothing but plot, grid and grains may appear in the rows
    // scanned.
    EXPECT_EQ (unexpected, 0);
}

// The pair 0.2 and 0.21 pins the threshold as strictly above a fifth, the same limit the repaint
// cases use.
INSTANTIATE_TEST_SUITE_P (
    EraseAmounts, WaveDisplayDust,
    ::testing::Values (DustCase{"None", 0.0f, false}, DustCase{"ExactlyTwentyPercent", 0.2f, false},
                       DustCase{"JustAboveTwentyPercent", 0.21f, true}, DustCase{"Full", 1.0f, true}),
    [] (const ::testing::TestParamInfo<DustCase>& dustCase) { return std::string (dustCase.param.name); });
