#include <gtest/gtest.h>

#include "platform/SaveQuestions.h"
#include "support/MessagePump.h"

#include <optional>

namespace save_questions_test
{

// A question that can lose a file or a take answers a Return with the safe way out: a Return
// still meant for the file dialog, or pressed without reading, keeps the file.

TEST (SaveQuestions, ReturnAndEscapeBothTakeTheWayOut)
{
    struct Case { const char* what; platform::Question question; };
    const Case cases[] = {
        { "replace", platform::replaceQuestion (juce::File ("/tmp/song.wav")) },
        { "new take", { "Keep This Recording?", "The last recording has not been saved.",
                        { "Save Take...", "Discard and Record", "Cancel" } } },
        { "quit", { "Keep This Recording?", "Quitting now loses it.", { "Save Take...", "Discard and Quit", "Cancel" } } },
    };

    for (const auto& c : cases)
    {
        for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
        {
            SCOPED_TRACE (juce::String (c.what) + (key == juce::KeyPress::returnKey ? " / Return" : " / Escape"));
            std::optional<int> answered;
            platform::askAsync (c.question, [&] (int button) { answered = button; });

            auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            ASSERT_NE (box, nullptr);

            // The key goes where the box puts the keyboard when it takes it: the component its
            // focus order names first (a window without a window manager may never be focused).
            auto traverser = box->createKeyboardFocusTraverser();
            auto* first = traverser != nullptr ? traverser->getDefaultComponent (box) : nullptr;
            ASSERT_NE (first, nullptr);
            const juce::KeyPress press (key);

            if (! first->keyPressed (press))
                static_cast<juce::Component*> (box)->keyPressed (press);

            ASSERT_TRUE (test_support::pumpUntil ([&] { return answered.has_value(); }));
            EXPECT_EQ (*answered, c.question.buttons.size() - 1);
            EXPECT_TRUE (test_support::runPendingMessages());
        }
    }
}
}  // namespace save_questions_test
