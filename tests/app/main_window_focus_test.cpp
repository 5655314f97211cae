#include <gtest/gtest.h>

#include "app/PallentApplication.h"
#include "main/MainComponentTestAccess.h"
#include "support/MessagePump.h"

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

TEST (MainWindowFocus, AKeyRightAfterTheWindowIsShownReachesTheMainComponent)
{
    PallentApplication::MainWindow window ("TavroFx");
    auto* content = dynamic_cast<MainComponent*> (window.getContentComponent());
    ASSERT_NE (content, nullptr);
    MainComponentTestAccess access (*content);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // What a window manager does once the window is mapped: the window system's focus goes to it.
    ASSERT_TRUE (test_support::pumpUntil ([&] { peer->grabFocus(); return peer->isFocused(); }));
    ASSERT_TRUE (test_support::pumpUntil ([&] { return content->hasKeyboardFocus (false); }, 2000));
    EXPECT_TRUE (lTogglesTheLoop (*peer, access));
    ASSERT_TRUE (test_support::pumpUntil ([&] { return window.isActiveWindow(); }, 2000));

    struct Case
    {
        const char* name;
        std::function<void()> focusMoves;
    };

    auto& editor = access.bpmEditor();
    const Case cases[] = {
        { "focus dropped, then the window activated again",
          [&] { juce::Component::unfocusAllComponents(); window.activeWindowStatusChanged(); } },
        { "focus handed back to the top level (the tempo field's return)",
          [&] { editor.grabKeyboardFocus(); window.grabKeyboardFocus(); } },
        { "the window system's focus leaves and comes back",
          [&] { juce::Component::unfocusAllComponents(); peer->handleFocusLoss(); peer->handleFocusGain(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.focusMoves();
        EXPECT_TRUE (content->hasKeyboardFocus (false));
        EXPECT_TRUE (lTogglesTheLoop (*peer, access));
    }

    // A field the user is typing in keeps the keyboard when the window is activated.
    editor.grabKeyboardFocus();
    ASSERT_TRUE (editor.hasKeyboardFocus (false));
    window.activeWindowStatusChanged();
    EXPECT_TRUE (editor.hasKeyboardFocus (false));
}
}
}  // namespace main_window_focus_test
