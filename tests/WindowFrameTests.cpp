// The frames of the windows the editor lives in, which it ticks on: one clock per window, served by the
// message loop at the display's rate, gone with the window.
#include "UiTestHelpers.h"
#include "WindowFrameHelpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <functional>
#include <memory>

namespace
{
using tharn::test::clocksAddedSince;
using tharn::test::FrameClock;
using tharn::test::runMessageLoopFor;
using tharn::test::timerDescriptors;

/** A window on the desktop that counts the frames its peer gives it. */
class FrameWindow : public juce::Component, private juce::ComponentPeer::VBlankListener
{
public:
    FrameWindow()
    {
        setSize (240, 160);
        addToDesktop (0);
        setVisible (true);
        getPeer()->addVBlankListener (this);
    }

    ~FrameWindow() override { getPeer()->removeVBlankListener (this); }

    int frames = 0;
    bool everyFrameOnTheMessageThread = true;
    std::function<void()> onFrame;

private:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    void onVBlank() override
    {
        ++frames;
        everyFrameOnTheMessageThread =
            everyFrameOnTheMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        if (onFrame)
            onFrame();
    }
};

/** A connection of its own to the X server, through which the test resizes windows as a window manager or a
    host does: the window learns of it only from the events the server sends it. */
class OutsideXConnection
{
public:
    OutsideXConnection()
    {
        if (auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        {
            openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));
            resizeWindow = reinterpret_cast<ResizeWindow> (dlsym (xlib, "XResizeWindow"));
            flush = reinterpret_cast<Flush> (dlsym (xlib, "XFlush"));
        }
        if (openDisplay != nullptr && closeDisplay != nullptr && resizeWindow != nullptr && flush != nullptr)
            display = openDisplay (nullptr);
    }

    ~OutsideXConnection()
    {
        if (display != nullptr)
            closeDisplay (display);
    }

    bool isOpen() const { return display != nullptr; }

    void resize (juce::ComponentPeer& peer, int width, int height)
    {
        resizeWindow (display, (unsigned long)peer.getNativeHandle(), (unsigned)width, (unsigned)height);
        flush (display);
    }

private:
    using OpenDisplay = void* (*)(const char*);
    using CloseDisplay = int (*) (void*);
    using ResizeWindow = int (*) (void*, unsigned long, unsigned, unsigned);
    using Flush = int (*) (void*);

    OpenDisplay openDisplay = nullptr;
    CloseDisplay closeDisplay = nullptr;
    ResizeWindow resizeWindow = nullptr;
    Flush flush = nullptr;
    void* display = nullptr;
};

/** A timer that does nothing when it fires. */
struct IdleTimer : public juce::Timer
{
    void timerCallback() override {}
};

/** While it lives, the process can open no new file descriptor, as when it has used up its limit. */
class NoDescriptorsLeft
{
public:
    NoDescriptorsLeft()
    {
        getrlimit (RLIMIT_NOFILE, &saved);
        // The lowest free number: every number below it is taken.
        const auto lowestFree = ::open ("/dev/null", O_RDONLY);
        ::close (lowestFree);
        auto lowered = saved;
        lowered.rlim_cur = (rlim_t)lowestFree;
        setrlimit (RLIMIT_NOFILE, &lowered);
    }

    ~NoDescriptorsLeft() { setrlimit (RLIMIT_NOFILE, &saved); }

    bool holds() const
    {
        const auto probe = ::open ("/dev/null", O_RDONLY);
        if (probe < 0)
            return true;
        ::close (probe);
        return false;
    }

private:
    rlimit saved{};
};

struct FrameRateCase
{
    const char* name;
    int resizeEveryMs; // 0: the window keeps its size
    bool withoutDescriptors;
};

void PrintTo (const FrameRateCase& scenario, std::ostream* stream)
{
    *stream << scenario.name;
}

class WindowFrameRate : public ::testing::TestWithParam<FrameRateCase>
{
};

std::string frameRateCaseName (const ::testing::TestParamInfo<FrameRateCase>& info)
{
    return info.param.name;
}
} // namespace

// Frames come on the message thread at the display's rate, also while the window is resized from outside
// faster than its frame period (each resize once restarted the clock, so that no frame came at all), and from
// a JUCE timer when the process has no descriptor left for a clock of its own.
TEST_P (WindowFrameRate, FramesComeAtTheDisplayRateOnTheMessageThread)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the window needs an X display";
    tharn::test::tolerateXErrors();
    const auto& scenario = GetParam();
    // The displays are opened, and the rate read, before the limit. So is a first window, and JUCE's timer
    // thread started: the undefined-behaviour sanitizer checks an object's type through a pipe the first time
    // it meets the type, which it cannot open at the limit.
    const auto frameRate = tharn::test::mainDisplayFrameRate();
    OutsideXConnection outside;
    ASSERT_TRUE (outside.isOpen());
    if (scenario.withoutDescriptors)
    {
        const FrameWindow firstWindow;
        IdleTimer().startTimer (1000);
    }
    const auto clocksBefore = timerDescriptors();

    std::unique_ptr<NoDescriptorsLeft> limit;
    if (scenario.withoutDescriptors)
    {
        limit = std::make_unique<NoDescriptorsLeft>();
        ASSERT_TRUE (limit->holds());
    }
    FrameWindow window;
    const auto clocks = clocksAddedSince (clocksBefore, timerDescriptors());
    limit.reset();
    if (scenario.withoutDescriptors)
    {
        EXPECT_TRUE (clocks.empty());
    }
    else
    {
        ASSERT_EQ (clocks.size(), 1u);
        EXPECT_EQ (clocks.front().periodNs, 1000000000LL / frameRate);
    }

    runMessageLoopFor (200.0); // the window settles
    window.frames = 0;
    int resizes = 0;
    auto lastResize = juce::Time::getMillisecondCounterHiRes();
    constexpr double measuredMs = 1000.0;
    runMessageLoopFor (measuredMs,
                       [&]
                       {
                           const auto now = juce::Time::getMillisecondCounterHiRes();
                           if (scenario.resizeEveryMs == 0 || now - lastResize < scenario.resizeEveryMs)
                               return;
                           lastResize = now;
                           outside.resize (*window.getPeer(), 240 + (++resizes % 2) * 16, 160);
                       });

    // A JUCE timer runs at a whole number of milliseconds, a little faster than the display; a busy machine
    // may let the loop miss frames.
    const auto expected = frameRate * measuredMs / 1000.0;
    EXPECT_GE (window.frames, (int)(0.75 * expected)) << "resizes: " << resizes;
    EXPECT_LE (window.frames, (int)(1.1 * expected) + 2);
    EXPECT_TRUE (window.everyFrameOnTheMessageThread);
    if (scenario.resizeEveryMs > 0)
    {
        EXPECT_GE (resizes, 100);
        runMessageLoopFor (100.0);
        EXPECT_EQ (window.getWidth(), 240 + (resizes % 2) * 16) << "the window follows the outside resizes";
    }
}

INSTANTIATE_TEST_SUITE_P (Windows, WindowFrameRate,
                          ::testing::Values (FrameRateCase{"KeepingItsSize", 0, false},
                                             FrameRateCase{"ResizedEvery4ms", 4, false},
                                             FrameRateCase{"WithoutDescriptors", 0, true},
                                             FrameRateCase{"WithoutDescriptorsResizedEvery4ms", 4, true}),
                          frameRateCaseName);

// Each window has a clock of its own for exactly as long as it exists, and the frames of the others go on
// when one closes.
TEST (WindowFrames, EachWindowHasOneClockThatGoesWithIt)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the window needs an X display";
    tharn::test::tolerateXErrors();
    const auto clocksBefore = timerDescriptors();

    auto first = std::make_unique<FrameWindow>();
    auto second = std::make_unique<FrameWindow>();
    EXPECT_EQ (clocksAddedSince (clocksBefore, timerDescriptors()).size(), 2u);
    runMessageLoopFor (100.0);
    EXPECT_GT (first->frames, 0);
    EXPECT_GT (second->frames, 0);

    first.reset();
    EXPECT_EQ (clocksAddedSince (clocksBefore, timerDescriptors()).size(), 1u);
    second->frames = 0;
    runMessageLoopFor (100.0);
    EXPECT_GT (second->frames, 0);

    second.reset();
    EXPECT_TRUE (clocksAddedSince (clocksBefore, timerDescriptors()).empty());
    EXPECT_EQ (timerDescriptors().size(), clocksBefore.size());
}

// The loop gathers every ready descriptor before it serves any. When serving one closes another window whose
// clock was ready too, the closed window is not served, and neither is the file that took its descriptor's
// number: a frame must never read another file's data.
TEST (WindowFrames, AWindowClosedByAnotherWindowsFrameIsNotServedAfterwards)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the window needs an X display";
    tharn::test::tolerateXErrors();

    std::unique_ptr<FrameWindow> windows[2];
    const auto clocksBefore = timerDescriptors();
    windows[0] = std::make_unique<FrameWindow>();
    const auto firstClocks = clocksAddedSince (clocksBefore, timerDescriptors());
    windows[1] = std::make_unique<FrameWindow>();
    const auto bothClocks = clocksAddedSince (clocksBefore, timerDescriptors());
    ASSERT_EQ (firstClocks.size(), 1u);
    ASSERT_EQ (bothClocks.size(), 2u);
    const auto clockOf = [&] (int window)
    {
        const auto& first = firstClocks.front();
        const auto& other = bothClocks[0].descriptor == first.descriptor ? bothClocks[1] : bothClocks[0];
        return window == 0 ? first.descriptor : other.descriptor;
    };
    runMessageLoopFor (100.0);

    // Whichever window is served first closes the other and puts a pipe holding eight bytes in place of the
    // closed window's clock.
    int pipeEnds[2] = {-1, -1};
    int takenNumber = -1;
    for (int window = 0; window < 2; ++window)
        windows[window]->onFrame = [&, window]
        {
            const auto other = 1 - window;
            if (windows[other] == nullptr)
                return;
            takenNumber = clockOf (other);
            windows[other].reset();
            ASSERT_EQ (::pipe (pipeEnds), 0);
            ASSERT_EQ (::dup2 (pipeEnds[0], takenNumber), takenNumber);
            const char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
            ASSERT_EQ (::write (pipeEnds[1], bytes, sizeof (bytes)), (ssize_t)sizeof (bytes));
        };

    // Both clocks run out while the loop waits, so its next turn finds both ready.
    juce::Thread::sleep (100);
    ASSERT_TRUE (juce::dispatchNextMessageOnSystemQueue (true));
    ASSERT_NE (takenNumber, -1) << "no window was served";

    int unread = 0;
    ASSERT_EQ (::ioctl (takenNumber, FIONREAD, &unread), 0);
    EXPECT_EQ (unread, 8);

    ::close (takenNumber);
    ::close (pipeEnds[0]);
    ::close (pipeEnds[1]);
}
