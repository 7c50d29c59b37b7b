// The standalone application: the effect between an audio input and output, in a window that says plainly
// when no audio device is open and whose settings offer no MIDI, which the effect does not take. Built into
// the standalone program only; audio, devices and the kept state are JUCE's standalone plug-in holder's.
#include "standalone/StandaloneParts.h"

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace tharn::standalone
{
namespace
{
// The ids start at 1 because a popup menu reports 0 when it is dismissed without a choice;
// handleOptionsResult leaves that to its default case.
enum OptionsMenuId
{
    audioSettingsId = 1,
    saveStateId,
    loadStateId,
    resetStateId
};

/** The editor with the notice bar above it; the window around it follows its size. */
class MainContent : public juce::Component, private juce::ComponentListener
{
public:
    MainContent (juce::StandalonePluginHolder& pluginHolder, std::function<void()> openSettings)
        : holder (pluginHolder)
        , notices (pluginHolder.deviceManager, pluginHolder.getMuteInputValue())
    {
        editor.reset (holder.processor->createEditorIfNeeded());
        editor->addComponentListener (this);
        addAndMakeVisible (editor.get());

        // The bar has already run its first update in its constructor, before these callbacks were
        // set, so nothing was resized then; the last call here does it.
        notices.onSettings = std::move (openSettings);
        notices.onVisibilityChange = [this] { fitToEditor(); };
        addChildComponent (notices);
        notices.setVisible (notices.getText().isNotEmpty());
        fitToEditor();
    }

    // The processor remembers its active editor and must be told before the unique_ptr frees it,
    // so the processor has to outlive this content.
    ~MainContent() override
    {
        editor->removeComponentListener (this);
        holder.processor->editorBeingDeleted (editor.get());
    }

    void resized() override
    {
        auto area = getLocalBounds();
        if (notices.isVisible())
            notices.setBounds (area.removeFromTop (NoticeBar::barHeight));
        editor->setTopLeftPosition (area.getTopLeft());
    }

private:
    void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
    {
        // Only a size change counts: resized() moves the editor itself, and reacting to that move
        // would send the layout round again.
        if (wasResized)
            fitToEditor();
    }

    void fitToEditor()
    {
        // An 800 by 600 editor gives 800 by 630 while the bar shows. setSize calls resized() only
        // when the size really changes, so the call after it places the children in the other case
        // too.
        setSize (editor->getWidth(), editor->getHeight() + (notices.isVisible() ? NoticeBar::barHeight : 0));
        resized();
    }

    juce::StandalonePluginHolder& holder;
    NoticeBar notices;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow (const juce::String& title, juce::PropertySet* settings)
        : juce::DocumentWindow (title, juce::Colours::black,
                                juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton)
    {
        // The settings stay owned by the application's properties, hence false. The holder must
        // exist before showContent, which passes it on to the content.
        holder = std::make_unique<juce::StandalonePluginHolder> (settings, false);

        setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                                    false);
        optionsButton.setTriggeredOnMouseDown (true);
        optionsButton.onClick = [this] { showOptionsMenu(); };
        juce::Component::addAndMakeVisible (optionsButton);

        showContent();
        // This follows showContent because the window takes its size from the content, and
        // startPosition centres or constrains that size.
        setTopLeftPosition (startPosition());
    }

    // The position is written while the holder still gives access to the settings. The content
    // then goes before the holder, because its destructor uses the processor; left to the default
    // order, the holder member would be destroyed before the base class deleted the content.
    ~MainWindow() override
    {
        if (auto* settings = holder->settings.get())
        {
            settings->setValue ("windowX", getX());
            settings->setValue ("windowY", getY());
        }
        holder->stopPlaying();
        clearContentComponent();
        holder = nullptr;
    }

    void closeButtonPressed() override
    {
        // Closing the window does not pass through systemRequestedQuit, so the state is saved
        // here. quit only asks the message loop to end; the window itself is destroyed later, in
        // shutdown.
        holder->savePluginState();
        juce::JUCEApplicationBase::quit();
    }

    void resized() override
    {
        juce::DocumentWindow::resized();
        optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
    }

    juce::StandalonePluginHolder& pluginHolder() { return *holder; }

private:
    void showContent()
    {
        setContentOwned (new MainContent (*holder, [this] { showAudioSettings(); }), true);
    }

    /** Where the window was last, kept on the display it was on; centred on the main display at first. */
    juce::Point<int> startPosition() const
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        // Zero and negative coordinates can be real positions, for instance on a display left of
        // the main one, so a missing value needs a number far outside them.
        constexpr int unset = -100000;
        if (auto* settings = holder->settings.get())
        {
            const juce::Point<int> saved (settings->getIntValue ("windowX", unset),
                                          settings->getIntValue ("windowY", unset));
            // A point on no display yields the nearest one, so a window from a disconnected
            // monitor comes back into view. In a user area from 0 to 1920, a 600 wide window saved
            // at x 1800 moves to 1320.
            if (saved.x != unset && saved.y != unset)
                if (const auto* display = displays.getDisplayForPoint (saved))
                    return getBounds()
                        .withPosition (saved)
                        .constrainedWithin (display->userArea)
                        .getPosition();
        }
        if (const auto* display = displays.getPrimaryDisplay())
            return getBounds().withCentre (display->userArea.getCentre()).getPosition();
        return {};
    }

    void showOptionsMenu()
    {
        juce::PopupMenu menu;
        menu.addItem (audioSettingsId, "Audio Settings...");
        menu.addSeparator();
        menu.addItem (saveStateId, "Save current state...");
        menu.addItem (loadStateId, "Load a saved state...");
        menu.addSeparator();
        menu.addItem (resetStateId, "Reset to default state");
        // The menu call returns at once and the window may be gone when the choice arrives; the
        // safe pointer is null then.
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                            [safeThis = juce::Component::SafePointer<MainWindow> (this)] (int result)
                            {
                                if (safeThis != nullptr)
                                    safeThis->handleOptionsResult (result);
                            });
    }

    void handleOptionsResult (int result)
    {
        switch (result)
        {
            case audioSettingsId:
                showAudioSettings();
                break;
            case saveStateId:
                holder->askUserToSaveState();
                break;
            case loadStateId:
                holder->askUserToLoadState();
                break;
            case resetStateId:
                resetToDefaultState();
                break;
            default:
                break;
        }
    }

    // Audio stops first, and the content goes before the plug-in because its editor belongs to
    // that processor. The holder keeps the plug-in state under "filterState", so removing it stops
    // the next start from restoring the old one. Only then can new content be built on the new
    // processor.
    void resetToDefaultState()
    {
        holder->stopPlaying();
        clearContentComponent();
        holder->deletePlugin();
        if (auto* settings = holder->settings.get())
            settings->removeValue ("filterState");
        holder->createPlugin();
        showContent();
        holder->startPlaying();
    }

    void showAudioSettings()
    {
        // The most channels the panel offers for one direction, from the first bus's default
        // layout: 2 for stereo, 0 when there is no such bus.
        const auto channelsOf = [this] (bool input)
        {
            if (auto* bus = holder->processor->getBus (input, 0))
                return bus->getDefaultLayout().size();
            return 0;
        };

        juce::DialogWindow::LaunchOptions options;
        options.content.setOwned (new AudioSettingsPanel (holder->deviceManager, channelsOf (true),
                                                          channelsOf (false), holder->getMuteInputValue()));
        options.dialogTitle = "Audio Settings";
        options.dialogBackgroundColour =
            options.content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;
        options.launchAsync();
    }

    std::unique_ptr<juce::StandalonePluginHolder> holder;
    juce::TextButton optionsButton{"Options"};
};

class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        properties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return juce::CharPointer_UTF8 (JucePlugin_Name);
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<MainWindow> (getApplicationName(), properties.getUserSettings());
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window's destructor still writes its position into the settings, so it has to run
        // before they are saved.
        window = nullptr;
        properties.saveIfNeeded();
    }

    // Each pass saves the state, then cancels the open modal components. If there were any, it
    // tries again 100 ms later, until none is left and quit is reached. The timer callback looks
    // the application up afresh because it may be gone by then.
    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder().savePluginState();

        // An open dialog gets the chance to close first.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        else
            quit();
    }

private:
    // Declared before the window so that it is destroyed after it: the holder uses these settings
    // without owning them.
    juce::ApplicationProperties properties;
    std::unique_ptr<MainWindow> window;
};
} // namespace
} // namespace tharn::standalone

// JUCE's start-up code obtains the application through this global function and deletes the
// returned object itself.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new tharn::standalone::StandaloneApp();
}
