#include <gtest/gtest.h>

#include "platform/QueuedWindowEvents.h"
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
}
