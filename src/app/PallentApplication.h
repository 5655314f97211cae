#pragma once

#include "app/QuitSignals.h"
#include "app/QuitWait.h"
#include "app/Recovery.h"
#include "app/WindowPlacement.h"
#include "controls/StepTimer.h"
#include "platform/JobThread.h"
#include "platform/OwnerLink.h"
#include "platform/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** The process shell: one top-level window whose content owns everything else. */
class PallentApplication : public juce::JUCEApplication
{
public:
    /** Builds the window's content; tests swap it to exercise the failure paths. */
    using ContentFactory = std::function<std::unique_ptr<juce::Component>()>;

    class MainWindow : public juce::DocumentWindow,
                       private juce::FocusChangeListener
    {
    public:
        explicit MainWindow (const juce::String& name, const ContentFactory& makeContent = {});
        ~MainWindow() override;
        void closeButtonPressed() override;
        void resized() override;
        void activeWindowStatusChanged() override;
        void focusGained (FocusChangeType cause) override;
        void moved() override;

        /** The component the content factory made (the main component), inside the viewport
            that scrolls it on a window smaller than its layout needs; null when it failed. */
        juce::Component* getMainContent() const noexcept;

        /** The size the window opens at where the screen has room for it, and the smallest it
            is ever made: below the main component's own smallest size, the content scrolls. */
        static constexpr int designWidth = 1200, designHeight = 800;
        static constexpr int smallestWidth = 800, smallestHeight = 480;
        static windowplacement::Sizes sizes() noexcept { return { { designWidth, designHeight }, { smallestWidth, smallestHeight } }; }

        /** The title bar assumed, where a window manager runs, until it tells its frame. */
        static constexpr int assumedTitleBar = 30;

        /** Where the window opens with `frame` around it, without that frame, in desktop
            coordinates: inside the work area of the main display as the window manager has it
            now, the frame included. The main display's whole area where there is none. */
        static juce::Rectangle<int> startBounds (juce::BorderSize<int> frame);

    private:
        /** Opens the window inside the work area of the main display, title bar included. */
        void placeOnScreen();

        /** Places the window again once the window manager tells its real frame, when that is
            not the one assumed. */
        void fitToKnownFrame();

        /** Hands the keyboard to the content when nothing inside the window holds it, so the
            shortcuts answer without a first click; to an open box instead, which holds it until
            it is answered, and after the boxes back to what held it before them. */
        void focusContentIfNothingHasFocus();

        /** A box or panel that goes with the keys inside it leaves them with no component at
            all (the framework's boxes give them away as they are deleted), while the window
            keeps the window system's focus: no focus event follows, and every key would land
            on the window itself until a click. */
        void globalFocusChanged (juce::Component* focused) override;

        juce::BorderSize<int> assumedFrame;
        bool awaitingFrame = false;

        std::unique_ptr<platform::QueuedWindowEvents> queuedEvents;   // needs the native window
        std::unique_ptr<controls::FrameCarrier> frameCarrier;          // likewise

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    PallentApplication() = default;
    ~PallentApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    /** The content every new main window gets; empty means MainComponent. */
    static ContentFactory& contentFactory();

    /** The texts of the two start-failure boxes: a title and a message. */
    struct AlertText { juce::String title, message; };
    static AlertText initialisationError (const std::exception* error);
    static AlertText windowCreationError (const std::exception* error);

    /** The one line printed when there is no display to open the window on. */
    static const char* noDisplayMessage();

    /** The display is gone and the process ends: what the window holds unsaved is written to the
        first recovery place that takes it, and stderr says where. */
    void rescueUnsaved();

    /** How long the end of the process waits for the rescue's files, at most. */
    static constexpr int rescueWaitMs = 5000;

private:
    /** Says once, in a box and on stderr, what an earlier run kept when it lost its display. */
    void announceRecovered();

    std::vector<recovery::Place> recoveryPlaces;   // found at the start: the rescue runs as the process ends
    std::shared_ptr<platform::OwnerLink> recoveredLink = std::make_shared<platform::OwnerLink>();
    std::unique_ptr<platform::JobThread> recoveredReader;

    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<QuitWait> quitWait;   // made at the first quit request; goes before the window
};
