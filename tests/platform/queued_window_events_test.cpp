#include <gtest/gtest.h>

#include "platform/KeyState.h"
#include "platform/QueuedWindowEvents.h"
#include "platform/WindowManager.h"
#include "support/MessagePump.h"
#include "support/XEventQueue.h"

#include <memory>

namespace queued_window_events_test
{

// An event the X library took from the socket while the framework was not looking (its own
// checks at every frame read the socket) used to wait until some other event arrived, which in a
// still window may be never: a click, a key or a window manager's ping left unanswered.
namespace queued_window_events
{
    struct Window : juce::Component
    {
        int presses = 0, releases = 0;
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        void mouseUp (const juce::MouseEvent&) override { ++releases; }
    };

    /** Nothing on it moves or repaints: only its frames' timer and what reaches it wake it. */
    struct StillWindow : juce::Component
    {
        int closes = 0;
        void userTriedToCloseWindow() override { ++closes; }
    };

    void show (juce::Component& window)
    {
        window.setBounds (120, 120, 240, 160);
        window.addToDesktop (juce::ComponentPeer::windowHasCloseButton | juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
    }
}

TEST (QueuedWindowEvents, AClickLeftInTheXLibrarysQueueIsHandledWithNothingElseArriving)
{
    queued_window_events::Window window;
    window.setBounds (100, 100, 200, 120);
    window.addToDesktop (juce::ComponentPeer::windowHasCloseButton);
    window.setVisible (true);
    const platform::QueuedWindowEvents watch (window);

    // The window's own first events (its showing, its first frame) are handled before the
    // click is left waiting, so that none of them comes after it.
    test_support::pumpFor (300);

    ASSERT_TRUE (test_support::leaveClickInTheXQueue (window, { 50, 40 }))
        << "the click did not stay in the library's queue, so this shows nothing";
    EXPECT_TRUE (test_support::pumpUntil ([&] { return window.releases > 0; }));
    EXPECT_EQ (1, window.presses);
    EXPECT_EQ (1, window.releases);
}

// A call of the program's own that waits for the server's answer reads the socket to that answer,
// and a close that came in before it stays behind in the X library, with the socket quiet. Here no
// frame looks at the library (no QueuedWindowEvents): what the call leaves must be read as it ends.
TEST (QueuedWindowEvents, ACloseTakenInByAQueryOfTheProgramsOwnIsObeyedInAStillWindow)
{
    // As the app does before its window, so that the window takes the close on any server.
    ASSERT_TRUE (platform::completeWindowManagerAtoms());
    queued_window_events::StillWindow window;
    queued_window_events::show (window);
    test_support::pumpFor (300);

    ASSERT_TRUE (test_support::sendCloseStraight (window));
    // The server answers the query after it has passed the close on: the read that takes the
    // answer takes the close.
    ASSERT_TRUE (platform::heldModifierKeys().has_value());
    EXPECT_EQ (0, window.closes) << "read inside the query, where it could close the window under its caller";

    EXPECT_TRUE (test_support::pumpUntil ([&] { return window.closes > 0; }));
    EXPECT_EQ (1, window.closes);
}

// The framework's own queries read the socket to their answers in the same way, and nothing of the
// program's looks as they end: the window's frames find what they left, however still it is.
TEST (QueuedWindowEvents, ACloseTakenInByTheFrameworksOwnQueryIsFoundByTheWindowsFrames)
{
    ASSERT_TRUE (platform::completeWindowManagerAtoms());
    queued_window_events::StillWindow window;
    queued_window_events::show (window);
    const platform::QueuedWindowEvents watch (window);
    test_support::pumpFor (300);

    ASSERT_TRUE (test_support::sendCloseStraight (window));
    ASSERT_TRUE (test_support::queryThePointerUnwatched());

    EXPECT_TRUE (test_support::pumpUntil ([&] { return window.closes > 0; }));
    EXPECT_EQ (1, window.closes);
}

// The framework only looks up the window manager's atoms when it opens its display; on a server
// where no client has made them yet (a window manager that starts after the program) it finds none,
// and its windows then never say they take the close: a close sent straight to them is dropped,
// and a window manager closes them by cutting the connection.
TEST (QueuedWindowEvents, AWindowMadeWhereTheServerHadNoWindowManagerAtomsTakesTheClose)
{
    test_support::forgetWindowManagerAtoms();
    ASSERT_TRUE (platform::completeWindowManagerAtoms());

    queued_window_events::StillWindow window;
    queued_window_events::show (window);

    const auto protocols = test_support::windowProtocols (window);
    EXPECT_TRUE (protocols.contains ("WM_DELETE_WINDOW")) << protocols.joinIntoString (", ");
    EXPECT_FALSE (protocols.contains ("None")) << protocols.joinIntoString (", ");

    ASSERT_TRUE (test_support::sendCloseStraight (window));
    EXPECT_TRUE (test_support::pumpUntil ([&] { return window.closes > 0; }));
}
}
