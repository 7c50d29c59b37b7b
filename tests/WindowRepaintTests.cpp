// What a Linux window shows after a repaint: an area is cleared before its paint only when the window's
// content is see-through; an opaque component is trusted to paint every pixel it is asked to.
#include "UiTestHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

// After JUCE and GoogleTest: Xlib's macros must not reach their headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using tharn::test::runMessageLoopFor;

/** A connection of its own to the X server, through which the test reads what a window shows. */
class ScreenReader
{
public:
    ScreenReader()
    {
        if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (xlib, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<decltype (&XCloseDisplay)> (dlsym (xlib, "XCloseDisplay"));
            getImage = reinterpret_cast<decltype (&XGetImage)> (dlsym (xlib, "XGetImage"));
        }
        if (openDisplay != nullptr && closeDisplay != nullptr && getImage != nullptr)
            display = openDisplay (nullptr);
    }

    ~ScreenReader()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    /** The colour the window shows at a point of its own. */
    juce::Colour pixelAt (juce::ComponentPeer& peer, int x, int y) const
    {
        auto* image = getImage (display, (Window)peer.getNativeHandle(), x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return juce::Colours::transparentBlack;
        const auto pixel = XGetPixel (image, 0, 0);
        XDestroyImage (image);
        return juce::Colour ((juce::uint8) ((pixel >> 16) & 0xff), (juce::uint8) ((pixel >> 8) & 0xff),
                             (juce::uint8) (pixel & 0xff));
    }

private:
    decltype (&XOpenDisplay) openDisplay = nullptr;
    decltype (&XCloseDisplay) closeDisplay = nullptr;
    decltype (&XGetImage) getImage = nullptr;
    Display* display = nullptr;
};

/** A window whose content fills it with red, later all but a hole: a repaint the system asks for at any time
    keeps everything outside the hole red. */
class PaintOnceWindow : public juce::Component
{
public:
    explicit PaintOnceWindow (bool opaque)
    {
        setOpaque (opaque);
        setSize (120, 80);
        addToDesktop (0);
        setVisible (true);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.excludeClipRegion (hole);
        g.fillAll (juce::Colours::red);
    }

    juce::Rectangle<int> hole;
    int paints = 0;
};

struct RepaintCase
{
    const char* name;
    bool opaque;
    juce::Colour shownAfterAnEmptyPaint;
};

class WindowRepaint : public ::testing::TestWithParam<RepaintCase>
{
};

TEST_P (WindowRepaint, AnAreaIsClearedBeforeItsPaintOnlyWhenTheContentIsSeeThrough)
{
    const ScreenReader screen;
    if (!screen.isOpen())
        GTEST_SKIP() << "no X display";
    tharn::test::tolerateXErrors();

    PaintOnceWindow window (GetParam().opaque);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Runs the loop until the window has painted at least once since `paints` and then nothing for a few
    // frames: it sends what it painted with the next frame's requests, and a new window is exposed more than
    // once.
    const auto settleAfter = [&window] (int paints)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 3000.0;
        auto lastPaintSeen = window.paints;
        auto quietSince = juce::Time::getMillisecondCounterHiRes();
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            runMessageLoopFor (10.0);
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (window.paints != lastPaintSeen)
            {
                lastPaintSeen = window.paints;
                quietSince = now;
            }
            else if (lastPaintSeen > paints && now - quietSince >= 300.0)
            {
                return;
            }
        }
    };

    settleAfter (0);
    ASSERT_GE (window.paints, 1);
    EXPECT_EQ (screen.pixelAt (*peer, 30, 30), juce::Colours::red);

    window.hole = {20, 20, 40, 30};
    const auto paintsBefore = window.paints;
    window.repaint (window.hole);
    settleAfter (paintsBefore);
    ASSERT_GT (window.paints, paintsBefore);
    EXPECT_EQ (screen.pixelAt (*peer, 30, 30), GetParam().shownAfterAnEmptyPaint);
    EXPECT_EQ (screen.pixelAt (*peer, 100, 70), juce::Colours::red) << "outside the repainted area";
}

INSTANTIATE_TEST_SUITE_P (
    Windows, WindowRepaint,
    ::testing::Values (RepaintCase{"SeeThroughContent", false, juce::Colours::black},
                       // An opaque component promises to paint all it is asked to: nothing clears first.
                       RepaintCase{"OpaqueContent", true, juce::Colours::red}),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
} // namespace
