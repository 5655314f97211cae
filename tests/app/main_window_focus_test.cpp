#include <gtest/gtest.h>

#include "app/PallentApplication.h"
#include "effects/smarteq/SmartEQWindows.h"
#include "knobs/PanXYPadPopup.h"
#include "main/MainComponentTestAccess.h"
#include "platform/SaveQuestions.h"
#include "recording/RecordingWindow.h"
#include "support/MessagePump.h"

#include <string>
#include <vector>

namespace main_window_focus_test
{

// The shortcuts answer from the first key: the main component holds the keyboard as soon as the
// window has the window system's focus, and gets it back whenever the window is activated with
// nothing inside it focused. Keys reach only the focused component and its parents, so a key
// that lands on the window itself never reaches the main component's shortcuts.

namespace main_window_focus
{
    /** Presses L on the window as the window system delivers it; true when the loop toggled. */
    bool lTogglesTheLoop (juce::ComponentPeer& peer, MainComponentTestAccess& access)
    {
        const bool before = access.loopButton().getToggleState();
        peer.handleKeyPress (juce::KeyPress ('l', juce::ModifierKeys(), 'l'));
        return access.loopButton().getToggleState() != before;
    }

    /** Asks for the display's focus as a window manager gives it, until the window has it; false
        when another window kept it. */
    bool grabsTheFocus (juce::ComponentPeer& peer)
    {
        return test_support::pumpUntil ([&] { peer.grabFocus(); return peer.isFocused(); }, 2000);
    }

    /** Gives a window of ours the display's focus; one that does not get it is deleted. */
    bool takesTheFocusElseGoes (juce::Component::SafePointer<juce::Component>& other, juce::ComponentPeer& otherPeer)
    {
        if (grabsTheFocus (otherPeer))
            return true;

        delete other.getComponent();
        return false;
    }

    /** A fresh main window; the tests check that both parts are there. */
    struct FreshWindow
    {
        PallentApplication::MainWindow window { "TavroFx" };
        MainComponent* const content = dynamic_cast<MainComponent*> (window.getMainContent());
        juce::ComponentPeer* const peer = window.getPeer();
    };

    struct Seen
    {
        std::string step;
        bool contentHasTheKeys = false;
        bool lToggledTheLoop = false;
    };

    struct Attempt
    {
        /** False when another window took the display's focus during the attempt: the test
            processes run side by side on one display, and the window system gives its focus to
            whichever window asked last. What such an attempt saw says nothing of this window. */
        bool focusHeld = true;
        std::vector<Seen> seen;
        bool editorKeptTheKeys = false;
    };

    /** Shows a fresh window, gives it the window system's focus as a window manager would once
        it is mapped, and moves the keyboard focus about inside it. The moves after the first
        run without the message loop, so no window system event can come between a move and
        what it is checked against. */
    Attempt showAndMoveTheFocus()
    {
        Attempt attempt;
        FreshWindow fresh;
        auto& window = fresh.window;
        auto* content = fresh.content;
        auto* peer = fresh.peer;

        if (content == nullptr || peer == nullptr)
        {
            ADD_FAILURE() << "the window has no main component or no native window";
            return attempt;
        }

        MainComponentTestAccess access (*content);
        const auto stillFocused = [&] { return attempt.focusHeld = attempt.focusHeld && peer->isFocused(); };

        if (! grabsTheFocus (*peer))
        {
            attempt.focusHeld = false;
            return attempt;
        }

        test_support::pumpUntil ([&] { return content->hasKeyboardFocus (false) || ! peer->isFocused(); }, 2000);
        attempt.seen.push_back ({ "the window system's focus arrives", content->hasKeyboardFocus (false),
                                  lTogglesTheLoop (*peer, access) });
        test_support::pumpUntil ([&] { return window.isActiveWindow() || ! peer->isFocused(); }, 2000);

        if (! stillFocused())
            return attempt;

        auto& editor = access.bpmEditor();
        const std::pair<const char*, std::function<void()>> moves[] = {
            { "focus dropped, then the window activated again",
              [&] { juce::Component::unfocusAllComponents(); window.activeWindowStatusChanged(); } },
            { "focus handed back to the top level (the tempo field's return)",
              [&] { editor.grabKeyboardFocus(); window.grabKeyboardFocus(); } },
            { "the window system's focus leaves and comes back",
              [&] { juce::Component::unfocusAllComponents(); peer->handleFocusLoss(); peer->handleFocusGain(); } },
        };

        for (const auto& [step, move] : moves)
        {
            move();
            attempt.seen.push_back ({ step, content->hasKeyboardFocus (false), lTogglesTheLoop (*peer, access) });

            if (! stillFocused())
                return attempt;
        }

        // A field the user is typing in keeps the keyboard when the window is activated.
        editor.grabKeyboardFocus();
        window.activeWindowStatusChanged();
        attempt.editorKeptTheKeys = editor.hasKeyboardFocus (false);
        stillFocused();
        return attempt;
    }

TEST (MainWindowFocus, AKeyRightAfterTheWindowIsShownReachesTheMainComponent)
{
    for (int tries = 0; tries < 10; ++tries)
    {
        const auto attempt = showAndMoveTheFocus();

        if (! attempt.focusHeld)
            continue;

        ASSERT_EQ (attempt.seen.size(), 4u);

        for (const auto& seen : attempt.seen)
        {
            SCOPED_TRACE (seen.step);
            EXPECT_TRUE (seen.contentHasTheKeys);
            EXPECT_TRUE (seen.lToggledTheLoop);
        }

        EXPECT_TRUE (attempt.editorKeptTheKeys);
        return;
    }

    FAIL() << "other windows took the display's focus during every attempt";
}

// Closing another window of ours, with the focus in it, gives the focus to no window at all: X
// hands it to the screen, and some window managers (openbox) leave it there. The main window,
// in front again, must still take the keys without a click.
TEST (MainWindowFocus, AfterAWindowOfOursClosesTheKeysReachTheMainWindow)
{
    struct Case
    {
        const char* window;
        std::function<juce::Component* (MainComponentTestAccess&)> open;
    };

    SmartEQ smartEq;   // its windows are its own; it outlives them

    const Case cases[] = {
        { "the audio settings", [] (MainComponentTestAccess& access) -> juce::Component*
          {
              auto& capture = dynamic_cast<RecordingWindow&> (access.child ("recordingWindow"));
              capture.showAudioSettings (RecordingWindow::SettingsPurpose::output);
              for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                  if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                      return dialog;
              return nullptr;
          } },
        { "the pan pad", [] (MainComponentTestAccess&) -> juce::Component* { return new PanXYPadPopup (0.0f, 1.0f, {}); } },
        // A window that holds the program's other windows until it closes.
        { "SmartEQ's parametric view", [&smartEq] (MainComponentTestAccess&) -> juce::Component* { return smartEq.openGraphWindow(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.window);
        bool tried = false;

        for (int tries = 0; tries < 10 && ! tried; ++tries)
        {
            FreshWindow fresh;
            auto* content = fresh.content;
            auto* peer = fresh.peer;
            ASSERT_NE (content, nullptr);
            ASSERT_NE (peer, nullptr);
            MainComponentTestAccess access (*content);

            if (! grabsTheFocus (*peer))
                continue;

            juce::Component::SafePointer<juce::Component> other (c.open (access));
            ASSERT_NE (other, nullptr);
            auto* otherPeer = other->getPeer();
            ASSERT_NE (otherPeer, nullptr);

            if (! takesTheFocusElseGoes (other, *otherPeer))
                continue;

            // As the window manager's close button reaches it.
            otherPeer->handleUserClosingWindow();
            test_support::pumpUntil ([&] { return other == nullptr; }, 10000);
            EXPECT_EQ (other, nullptr) << "the window went";

            const bool keysBack = test_support::pumpUntil ([&] { return peer->isFocused() && content->hasKeyboardFocus (false); }, 10000);
            EXPECT_TRUE (keysBack) << "the main window has the display's focus and the main component the keys";
            EXPECT_TRUE (lTogglesTheLoop (*peer, access));
            tried = true;
        }

        EXPECT_TRUE (tried) << "other windows took the display's focus during every attempt";
    }
}

// A modifier pressed in the closing window and let go after it went is not read into the main
// window's keys. A window manager's Alt+F4 closes on the press and takes the release itself: the
// framework saw Alt go down (in the window, or on the pointer's crossing into the main window
// while it was held) and never up, and would send every later key with Alt.
TEST (MainWindowFocus, AModifierLetGoAfterAWindowOfOursClosedIsNotAddedToTheMainWindowsKeys)
{
    for (int tries = 0; tries < 10; ++tries)
    {
        FreshWindow fresh;
        auto* content = fresh.content;
        auto* peer = fresh.peer;
        ASSERT_NE (content, nullptr);
        ASSERT_NE (peer, nullptr);
        MainComponentTestAccess access (*content);

        if (! grabsTheFocus (*peer))
            continue;

        juce::Component::SafePointer<juce::Component> pad (new PanXYPadPopup (0.0f, 1.0f, {}));
        auto* padPeer = pad->getPeer();
        ASSERT_NE (padPeer, nullptr);

        if (! takesTheFocusElseGoes (pad, *padPeer))
            continue;

        padPeer->handleUserClosingWindow();
        ASSERT_TRUE (test_support::pumpUntil ([&] { return pad == nullptr; }, 10000));
        const bool keysBack = test_support::pumpUntil ([&] { return peer->isFocused() && content->hasKeyboardFocus (false); }, 10000);
        EXPECT_TRUE (keysBack);

        // Once the crossings of the close have come in (each tells the framework the modifiers'
        // state), what it last heard of Alt: held. No key of this display is.
        test_support::pumpFor (500);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (juce::ModifierKeys::altModifier);
        EXPECT_TRUE (test_support::pumpUntil ([] { return ! juce::ModifierKeys::currentModifiers.isAltDown(); }, 10000));

        // L as the window system hands it on, with the modifiers the framework counts.
        const bool before = access.loopButton().getToggleState();
        peer->handleKeyPress ('l', 'l');
        EXPECT_NE (access.loopButton().getToggleState(), before) << "L toggles the loop, not Alt+L";

        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (juce::ModifierKeys::altModifier);
        return;
    }

    FAIL() << "other windows took the display's focus during every attempt";
}

// A box opens inside the window and takes the keys; as it goes, the framework's box gives them to
// nothing. The window keeps the window system's focus all along, so no focus event follows: the
// keys must go back where they were before the box (the capture panel, over which the box about
// its export opened, keeps its own keys), not wait for a click.
TEST (MainWindowFocus, AfterABoxInTheWindowIsAnsweredTheKeysGoBackWhereTheyWere)
{
    struct Case
    {
        const char* box;
        bool overTheCapturePanel;
        std::function<void (RecordingWindow&)> open;
        int answerKey;
    };

    const Case cases[] = {
        { "a message over the capture panel (Export Complete), answered with Return", true,
          [] (RecordingWindow& capture)
          { capture.showAlert (juce::MessageBoxIconType::InfoIcon, "Export Complete", "Recording saved to:\n/tmp/take.wav"); },
          juce::KeyPress::returnKey },
        { "a question (Replace File?), answered with Escape", false,
          [] (RecordingWindow&) { platform::askAsync (platform::replaceQuestion (juce::File ("/tmp/take.wav")), [] (int) {}); },
          juce::KeyPress::escapeKey },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.box);
        bool tried = false;

        for (int tries = 0; tries < 10 && ! tried; ++tries)
        {
            FreshWindow fresh;
            auto* content = fresh.content;
            auto* peer = fresh.peer;
            ASSERT_NE (content, nullptr);
            ASSERT_NE (peer, nullptr);
            MainComponentTestAccess access (*content);
            auto& capture = dynamic_cast<RecordingWindow&> (access.child ("recordingWindow"));

            // The window system's focus settled first: its late arrival would move the keys.
            if (! grabsTheFocus (*peer)
                || ! test_support::pumpUntil ([&] { return content->hasKeyboardFocus (false) && fresh.window.isActiveWindow(); }, 2000))
                continue;

            if (c.overTheCapturePanel)
                dynamic_cast<juce::Button&> (access.child ("captureButton")).triggerClick();

            // A focus event of the window system still on its way when the panel took the keys
            // gives them back to what held them before: the panel takes them again.
            juce::Component& holder = c.overTheCapturePanel ? static_cast<juce::Component&> (capture) : *content;
            ASSERT_TRUE (test_support::pumpUntil ([&]
            {
                if (! holder.hasKeyboardFocus (false))
                    holder.grabKeyboardFocus();
                return holder.hasKeyboardFocus (false) && capture.isVisible() == c.overTheCapturePanel;
            }, 10000)) << "the keys are where the box will have to give them back";

            c.open (capture);
            juce::Component::SafePointer<juce::Component> box;
            ASSERT_TRUE (test_support::pumpUntil ([&]
            {
                box = juce::Component::getCurrentlyModalComponent();
                return box != nullptr && box->hasKeyboardFocus (true);
            }, 10000)) << "the box opened with the keys";

            peer->handleKeyPress (juce::KeyPress (c.answerKey));
            ASSERT_TRUE (test_support::pumpUntil ([&] { return box == nullptr; }, 10000)) << "the box went";

            const bool keysBack = test_support::pumpUntil ([&] { return holder.hasKeyboardFocus (false); }, 10000);

            // A window of another test process took the display's focus meanwhile: nothing said.
            if (! peer->isFocused())
                continue;

            EXPECT_TRUE (keysBack) << "the keys went back where they were";
            EXPECT_TRUE (lTogglesTheLoop (*peer, access));
            tried = true;
        }

        EXPECT_TRUE (tried) << "other windows took the display's focus during every attempt";
    }
}
}
}  // namespace main_window_focus_test
