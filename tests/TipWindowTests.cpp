// The controls' tips: when they appear and go for a user, as with JUCE's own tooltip window, and that a mouse
// at rest leaves the window with no timer running.
#include "UiTestHelpers.h"

#include "ui/TipWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
using tharn::test::runMessageLoopFor;

constexpr int look = tharn::TipWindow::lookIntervalMs;

struct TipArea : public juce::Component, public juce::SettableTooltipClient
{
};

/** A window with two controls that have tips, one without, and empty ground; the tips sit in a window of
    their own kind, JUCE's or ours. */
class TipTestWindow : public juce::Component
{
public:
    explicit TipTestWindow (
        const std::function<std::unique_ptr<juce::Component> (juce::Component&)>& makeTips)
    {
        first.setTooltip ("First tip");
        second.setTooltip ("Second tip");
        for (auto* control : std::initializer_list<juce::Component*>{&first, &second, &plain})
            addAndMakeVisible (control);
        first.setBounds (20, 20, 100, 60);
        second.setBounds (140, 20, 100, 60);
        plain.setBounds (20, 200, 100, 60);
        tips = makeTips (*this);
        setBounds (0, 0, 400, 300);
        addToDesktop (0);
        setVisible (true);
        // A press away from the controls, so that no earlier press lies where the mouse comes to rest here.
        mouseTo ({390, 290}, juce::ModifierKeys::leftButtonModifier);
        mouseTo ({390, 290});
    }

    ~TipTestWindow() override
    {
        tips.reset();
        juce::ModifierKeys::currentModifiers = {};
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }

    /** The mouse at a point of the window, as the window's X events deliver it. The pointer itself stays
        where it is: test programs running side by side share it. */
    void mouseTo (juce::Point<int> position, juce::ModifierKeys buttons = {})
    {
        mouseAt = position;
        juce::ModifierKeys::currentModifiers = buttons;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(),
                                     buttons, juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }

    void press() { mouseTo (mouseAt, juce::ModifierKeys::leftButtonModifier); }
    void release() { mouseTo (mouseAt); }

    void turnWheel()
    {
        juce::MouseWheelDetails wheel{0.0f, 0.5f, false, false, false};
        getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, mouseAt.toFloat(),
                                     juce::Time::currentTimeMillis(), wheel);
    }

    /** Takes the focus, which puts the program in front, as JUCE's tip window requires. */
    void bringToFront()
    {
        toFront (true);
        for (int attempt = 0; attempt < 40 && !juce::Process::isForegroundProcess(); ++attempt)
            runMessageLoopFor (25.0);
    }

    TipArea first, second;
    juce::Component plain;
    juce::Point<int> mouseAt;
    std::unique_ptr<juce::Component> tips;
};

/** Our tip window with the program taken to be in front, as it is for a user looking at it. Test programs
    running side by side on one display take the focus from each other. */
struct TipWindowInFront : public tharn::TipWindow
{
    using tharn::TipWindow::TipWindow;
    bool programIsInFront() const override { return true; }
};

std::unique_ptr<juce::Component> makeOurTips (juce::Component& owner)
{
    return std::make_unique<TipWindowInFront> (owner);
}

std::unique_ptr<juce::Component> makeJuceTips (juce::Component& owner)
{
    return std::make_unique<juce::TooltipWindow> (&owner);
}

class TipWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tharn::test::tolerateXErrors();
        window = std::make_unique<TipTestWindow> (makeOurTips);
        tips = dynamic_cast<tharn::TipWindow*> (window->tips.get());
    }

    void TearDown() override { window.reset(); }

    std::unique_ptr<TipTestWindow> window;
    tharn::TipWindow* tips = nullptr;
};

// A user's actions and the looks of the window at times on its millisecond counter, each look with the tip
// expected on show after it and whether the window must go on looking with the mouse left as it is.
enum class Act
{
    moveTo,
    moveOntoTip,
    press,
    release,
    turnWheel,
    lookAt
};

struct Step
{
    Act act;
    juce::Point<int> where{};
    juce::uint32 at = 0;
    const char* shown = "";
    bool looksOn = false;
};

Step moveTo (int x, int y)
{
    return {Act::moveTo, {x, y}};
}

Step lookAt (juce::uint32 ms, const char* shown, bool looksOn)
{
    return {Act::lookAt, {}, ms, shown, looksOn};
}

/** The mouse comes to rest on the first control at 0. The first look after it (at one interval) sees the
    change; the tip appears at the first look more than 700 ms after that one: the 7th, at 861 ms. */
std::vector<Step> restOnFirst()
{
    std::vector<Step> steps{moveTo (50, 50)};
    for (int k = 1; k <= 6; ++k)
        steps.push_back (lookAt ((juce::uint32) (k * look), "", true));
    steps.push_back (lookAt (7 * look, "First tip", false));
    return steps;
}

std::vector<Step> then (std::vector<Step> steps, std::initializer_list<Step> more)
{
    steps.insert (steps.end(), more);
    return steps;
}

struct TipScript
{
    const char* name;
    std::vector<Step> steps;
};

void PrintTo (const TipScript& script, std::ostream* os)
{
    *os << script.name;
}

class TipScripts : public TipWindowFixture, public ::testing::WithParamInterface<TipScript>
{
};

TEST_P (TipScripts, ShowTheTipsAsJucesWindowDoesAndLookOnlyWhileOneIsDue)
{
    constexpr juce::uint32 start = 1000000;
    int stepIndex = 0;
    for (const auto& step : GetParam().steps)
    {
        SCOPED_TRACE ("step " + std::to_string (stepIndex++));
        switch (step.act)
        {
            case Act::moveTo:
                window->mouseTo (step.where);
                break;
            case Act::moveOntoTip:
                ASSERT_TRUE (tips->isVisible());
                window->mouseTo (tips->getBounds().getCentre());
                EXPECT_TRUE (tips->shownTip().isEmpty()) << "the tip goes as soon as the mouse is on it";
                break;
            case Act::press:
                window->press();
                break;
            case Act::release:
                window->release();
                break;
            case Act::turnWheel:
                window->turnWheel();
                break;
            case Act::lookAt:
                EXPECT_EQ (tips->lookAtMouse (start + step.at), step.looksOn) << "at " << step.at << " ms";
                EXPECT_EQ (tips->shownTip(), juce::String (step.shown)) << "at " << step.at << " ms";
                EXPECT_EQ (tips->isVisible(), tips->shownTip().isNotEmpty());
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Tips, TipScripts,
    ::testing::Values (
        TipScript{"AppearsAfterTheDelay", restOnFirst()},
        // Moves of at most 12 px between looks do not restart the count; a quicker one does.
        TipScript{"SlowMovesKeepTheCount",
                  {moveTo (30, 40), lookAt (look, "", true), moveTo (35, 40), lookAt (2 * look, "", true),
                   moveTo (44, 44), lookAt (3 * look, "", true), lookAt (6 * look, "", true),
                   lookAt (7 * look, "First tip", false)}},
        TipScript{"AQuickMoveStartsTheCountAgain",
                  {moveTo (30, 40), lookAt (look, "", true), moveTo (60, 40), lookAt (2 * look, "", true),
                   lookAt (7 * look, "", true), lookAt (8 * look, "First tip", false)}},
        TipScript{"TheNextControlsTipFollowsAtOnce",
                  then (restOnFirst(), {moveTo (180, 50), lookAt (8 * look, "Second tip", false)})},
        TipScript{"GoesAwayFromTheControls",
                  then (restOnFirst(), {moveTo (60, 230), lookAt (8 * look, "", false), moveTo (300, 150),
                                        lookAt (20 * look, "", false)})},
        TipScript{"GoesWhenTheMouseLeavesTheWindow",
                  then (restOnFirst(), {moveTo (600, 400), lookAt (8 * look, "", false)})},
        TipScript{"GoesWhenTheMouseIsOnIt", then (restOnFirst(), {{Act::moveOntoTip}})},
        // A click takes the tip away, and it stays away while the mouse stays where it was pressed.
        TipScript{"AClickTakesItAway", then (restOnFirst(), {{Act::press},
                                                             lookAt (8 * look, "", false),
                                                             {Act::release},
                                                             lookAt (9 * look, "", false),
                                                             lookAt (40 * look, "", false)})},
        // A wheel turn takes it away too, but it comes back after the delay when the mouse rests.
        TipScript{"ComesBackAfterAWheelTurn",
                  then (restOnFirst(), {{Act::turnWheel},
                                        lookAt (8 * look, "", true),
                                        lookAt (13 * look, "", true),
                                        lookAt (14 * look, "First tip", false)})}),
    [] (const auto& script) { return std::string (script.param.name); });

/** When the first tip appears after the mouse came to the first control, through the message loop and the
    window's own timer; negative when none appears within 3 s. */
double millisecondsUntilTheTipShows (TipTestWindow& window)
{
    window.mouseTo ({50, 50});
    const auto start = juce::Time::getMillisecondCounterHiRes();
    auto shownAt = -1.0;
    runMessageLoopFor (3000.0,
                       [&]
                       {
                           if (shownAt < 0.0 && window.tips->isVisible())
                               shownAt = juce::Time::getMillisecondCounterHiRes() - start;
                       });
    return shownAt;
}

class TipDelays
    : public ::testing::TestWithParam<std::function<std::unique_ptr<juce::Component> (juce::Component&)>>
{
};

// The same delay with JUCE's window and ours: never before 700 ms, and by the 8th look at the latest (the
// first look sees the mouse arrive, the 7th after it is the first more than 700 ms later), with room for a
// busy machine. JUCE's window shows tips only while the program is in front; a run in which another test
// program took the focus does not count.
TEST_P (TipDelays, ATipAppearsAfterTheSameDelayAsWithJucesWindow)
{
    tharn::test::tolerateXErrors();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        TipTestWindow window (GetParam());
        window.bringToFront();
        window.mouseTo ({300, 150});
        runMessageLoopFor (2.0 * look);

        const auto delay = millisecondsUntilTheTipShows (window);
        if (!juce::Process::isForegroundProcess() &&
            dynamic_cast<tharn::TipWindow*> (window.tips.get()) == nullptr)
            continue;
        EXPECT_GE (delay, 700.0);
        EXPECT_LT (delay, 8.0 * look + 250.0);
        return;
    }
    FAIL() << "the program never kept the focus for a whole run";
}

INSTANTIATE_TEST_SUITE_P (Windows, TipDelays, ::testing::Values (makeJuceTips, makeOurTips),
                          [] (const auto& window) { return window.index == 0 ? "Juce" : "Ours"; });

/** A look that counts the tips it draws. */
struct CountingLook : public juce::LookAndFeel_V4
{
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override
    {
        ++tipsDrawn;
        juce::LookAndFeel_V4::drawTooltip (g, text, width, height);
    }

    int tipsDrawn = 0;
};

// Whatever animates beneath a tip at rest repaints it with every frame: the window draws it once and copies
// it, with the very pixels the look draws on black, and draws it again when its text or its colours change.
// An opaque tip fills the corners outside its rounded outline itself, as nothing beneath it is painted.
TEST_F (TipWindowFixture, DrawsATipOnceAndCopiesItPixelForPixel)
{
    CountingLook countingLook;
    juce::LookAndFeel_V4 reference;
    tips->setLookAndFeel (&countingLook);
    const auto expectTheLooksPicture = [&] (int tipsDrawn, const char* when)
    {
        juce::Image drawn (juce::Image::ARGB, tips->getWidth(), tips->getHeight(), true);
        {
            juce::Graphics g (drawn);
            g.fillAll (juce::Colours::black);
            reference.drawTooltip (g, tips->shownTip(), tips->getWidth(), tips->getHeight());
        }
        EXPECT_EQ (tharn::test::largestDifference (tharn::test::paintToImage (*tips), drawn), 0) << when;
        EXPECT_EQ (countingLook.tipsDrawn, tipsDrawn) << when;
    };

    ASSERT_GT (millisecondsUntilTheTipShows (*window), 0.0);
    ASSERT_EQ (tips->shownTip(), "First tip");
    tharn::test::paintToImage (*tips); // as the screen would have by now
    countingLook.tipsDrawn = 0;
    for (int repaint = 0; repaint < 3; ++repaint)
        expectTheLooksPicture (0, "the same tip, repainted");

    for (auto* colours : std::initializer_list<juce::LookAndFeel*>{&countingLook, &reference})
        colours->setColour (juce::TooltipWindow::backgroundColourId, juce::Colours::darkred);
    expectTheLooksPicture (1, "new colours");

    window->mouseTo ({180, 50});
    runMessageLoopFor (3.0 * look);
    ASSERT_EQ (tips->shownTip(), "Second tip");
    expectTheLooksPicture (2, "the next control's tip");

    tips->setLookAndFeel (nullptr);
}

// What the window is for: once the tip shows and the mouse rests, no timer runs; the next move starts the
// looks again, and they stop again while the tip stays.
TEST_F (TipWindowFixture, LooksOnlyWhileATipIsDue)
{
    window->mouseTo ({300, 150});
    runMessageLoopFor (2.0 * look);
    EXPECT_FALSE (tips->isLooking()) << "no tip is due over empty ground";

    ASSERT_GT (millisecondsUntilTheTipShows (*window), 0.0);
    EXPECT_EQ (tips->shownTip(), "First tip");
    EXPECT_FALSE (tips->isLooking());

    window->mouseTo ({52, 51});
    EXPECT_TRUE (tips->isLooking());
    runMessageLoopFor (3.0 * look);
    EXPECT_FALSE (tips->isLooking());
    EXPECT_EQ (tips->shownTip(), "First tip") << "a small move leaves the tip on show";
}
} // namespace
