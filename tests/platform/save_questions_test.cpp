#include <gtest/gtest.h>

#include "platform/SaveQuestions.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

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

// A box's icon stands whole inside the box, in the column left of its words: the framework's own
// drawing put it partly outside the box's top-left corner, cut off under the title.

namespace
{
    juce::AlertWindow* openBox (const juce::String& title)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* box = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (box->getName() == title)
                    return box;
        return nullptr;
    }

    /** The smallest rectangle holding every pixel that matches. */
    juce::Rectangle<int> extentOf (const juce::Image& image, const std::function<bool (juce::Colour)>& matches)
    {
        juce::Rectangle<int> extent;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (matches (image.getPixelAt (x, y)))
                    extent = extent.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : extent.getUnion ({ x, y, 1, 1 });
        return extent;
    }
}

TEST (AlertBoxLook, TheIconStandsWholeInsideTheBoxLeftOfItsWords)
{
    const auto question = [] (juce::String title, juce::String message, juce::StringArray buttons)
    {
        return [=] { platform::askAsync ({ title, message, buttons }, [] (int) {}); };
    };

    struct Case
    {
        const char* title;
        std::function<void()> open;
        juce::Colour icon;
    };

    const auto round = juce::Colour (0xff00b0b9).withAlpha (0.4f);
    const Case cases[] = {
        { "Keep This Recording?",
          question ("Keep This Recording?", "The last recording has not been saved to a file yet. A new recording replaces it.\n\n"
                                            "Save it first, discard it and record, or cancel.",
                    { "Save Take...", "Discard and Record", "Cancel" }),
          round },
        { "Keep This Automation?",
          question ("Keep This Automation?", "The recorded knob automation has not been saved to a file yet.\n"
                                             "Clearing loses it.\n\nSave it first, discard it, or cancel.",
                    { "Save Automation...", "Discard", "Cancel" }),
          round },
        { "Recording Complete",
          [] { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "Recording Complete",
                                                       "Recording complete!\n\nDuration: 2.00 seconds\nSample Rate: 44100 Hz\n"
                                                       "Channels: Stereo\n\nClick 'PLAY' to preview or 'EXPORT WAV' to save."); },
          round },
        { "Save Failed",
          [] { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Failed",
                                                       "Could not save preset to:\n/x/y.tavro"); },
          juce::Colour (0x66ff2a00) },
        { "Short",
          question ("Short", "One line.", { "OK" }),
          round },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        c.open();
        juce::AlertWindow* box = nullptr;
        ASSERT_TRUE (test_support::pumpUntil ([&] { return (box = openBox (c.title)) != nullptr; }));

        const auto background = box->findColour (juce::AlertWindow::backgroundColourId);
        const auto words = box->findColour (juce::AlertWindow::textColourId);
        const auto image = pixel_probe::render (*box);

        // The shape's own pixels, where the character cut out of it leaves them.
        const auto icon = extentOf (image, [&] (juce::Colour p) { return pixel_probe::nearRgb (p, background.overlaidWith (c.icon), 3); });
        ASSERT_FALSE (icon.isEmpty());
        EXPECT_TRUE (box->getLocalBounds().reduced (4).contains (icon)) << icon.toString() << " in " << box->getLocalBounds().toString();
        EXPECT_NEAR (icon.getWidth(), icon.getHeight(), 2) << "whole, not cut at an edge: " << icon.toString();
        EXPECT_GE (icon.getWidth(), 20);
        EXPECT_LE (icon.getRight(), 80) << "left of the words";
        EXPECT_EQ (pixel_probe::count (image, icon, [&] (juce::Colour p) { return pixel_probe::nearRgb (p, words, 40); }), 0)
            << "no word drawn over the icon";

        box->exitModalState (0);
        EXPECT_TRUE (test_support::runPendingMessages());
    }
}
}  // namespace save_questions_test
