// The host side of a plug-in window: JUCE's embedding of a foreign X window, as its VST3 and LV2 hosts
// use it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// JUCE with its X headers and its X connection, for a window of the test's own; after the test framework,
// whose names the X headers' macros would break.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HostedPlugin.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace juce
{
// JUCE's X event loop hands every event for a window that is not its own to the embeddings through this.
bool juce_handleXEmbedEvent (ComponentPeer*, void*);
} // namespace juce

using namespace tharn::hosttest;

namespace
{
/** A plain X window inside the given one, as a plug-in creates in the window its host gives it. */
class ForeignWindow
{
public:
    explicit ForeignWindow (::Window parent)
        : window (XCreateSimpleWindow (display, parent, 0, 0, 200, 100, 0, 0, 0))
    {
        XSync (display, False);
    }

    ~ForeignWindow() { XDestroyWindow (display, window); }

    ::Window id() const { return window; }

private:
    Display* const display = juce::XWindowSystem::getInstance()->getDisplay();
    const ::Window window;
};

/** Hands an X event to the embeddings, as JUCE's event loop does when it reads one. */
void deliverToEmbeddings (XEvent event)
{
    juce::juce_handleXEmbedEvent (nullptr, &event);
}

/** Fills freed heap blocks of every small size with set bits, so that a later use of one of them no longer
    finds the zeros its destructor left there. */
std::vector<std::string> overwriteFreedBlocks()
{
    std::vector<std::string> blocks;
    for (std::size_t size = 16; size <= 1024; size += 8)
        for (int copy = 0; copy < 16; ++copy)
            blocks.emplace_back (size, '\xff');
    return blocks;
}

/** Embeds a foreign window as JUCE's VST3 host embeds a plug-in view (keeping the embedding's own size),
    lets the window change size, deletes the embedding before the message loop runs, then runs the loop.
    Ends the process: with status 0 when all of it went through. */
[[noreturn]] void closeTheEmbeddingWhileItsResizeIsQueued()
{
    auto embedding = std::make_unique<juce::XEmbedComponent> (true, false);
    embedding->setSize (300, 200);
    ForeignWindow plugInWindow (embedding->getHostWindowID());

    XEvent created{};
    created.xcreatewindow.type = CreateNotify;
    created.xcreatewindow.window = plugInWindow.id();
    created.xcreatewindow.parent = embedding->getHostWindowID();
    deliverToEmbeddings (created);

    XEvent resized{};
    resized.xconfigure.type = ConfigureNotify;
    resized.xconfigure.event = plugInWindow.id();
    resized.xconfigure.window = plugInWindow.id();
    resized.xconfigure.width = 320;
    resized.xconfigure.height = 240;
    deliverToEmbeddings (resized);

    embedding.reset();
    [[maybe_unused]] const auto reusedMemory = overwriteFreedBlocks();
    dispatchMessagesFor (100);
    std::_Exit (0);
}
} // namespace

// A plug-in's window changes size just before its host closes it: the host's embedding queued a call to
// follow the change, and that call must find the embedding gone instead of running on its freed memory.
TEST (XEmbedHost, DropsTheResizeItQueuedWhenClosedBeforeTheResizeRuns)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the embedding needs an X display; .ci/run starts one with Xvfb";

    // The scenario runs in a fresh process, so that a crash is this test's failure, not the program's end.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (closeTheEmbeddingWhileItsResizeIsQueued(), ::testing::ExitedWithCode (0), "");
}
