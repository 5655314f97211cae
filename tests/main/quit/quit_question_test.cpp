#include <gtest/gtest.h>

#include "main/automation/AutomationFile.h"
#include "main/automation/MainComponentAutomationAccess.h"
#include "main/presets/MainComponentPresetAccess.h"
#include "support/MessagePump.h"
#include "support/ScopedHome.h"

namespace quit_question_test
{

// A quit never throws away a take or knob automation that was recorded and never saved to a
// file the user chose: it asks, Cancel keeps the app running with both, and only "Discard and
// Quit" quits.

namespace
{
    struct Asked
    {
        platform::Question question;
        platform::Answer answer;
    };

    /** A window in a home of its own whose questions, alerts and save dialog wait for the test. */
    struct Window
    {
        test_support::ScopedHome home;
        MainComponent mc;
        MainComponentAutomationAccess a { mc };
        MainComponentPresetAccess presets { mc };   // catches the warnings
        RecordingWindow& recording = dynamic_cast<RecordingWindow&> (a.child ("recordingWindow"));
        std::vector<Asked> questions;
        int quits = 0, saveDialogs = 0;

        Window()
        {
            a.askQuestion() = [this] (const platform::Question& q, platform::Answer answer)
            {
                questions.push_back ({ q, std::move (answer) });
            };
            recording.askQuestion = a.askQuestion();
            recording.showAlert = [] (juce::MessageBoxIconType, const juce::String&, const juce::String&) {};
            recording.inputDeviceProbe = [] { return RecordingWindow::InputDeviceReport { true, true, "In", 2, 44100.0 }; };
            recording.launchSaveChooser = [this] (platform::FileDialog&, std::function<void (const juce::File&, bool)>)
            {
                ++saveDialogs;
            };
        }

        void quit() { mc.askBeforeQuit ([this] { ++quits; }); }

        void answer (const juce::String& button)
        {
            ASSERT_EQ (questions.size(), 1u);
            auto asked = std::move (questions.front());
            questions.clear();
            const int index = asked.question.buttons.indexOf (button);
            ASSERT_GE (index, 0) << button;
            asked.answer (index);
        }

        void beginTake (std::size_t frames)
        {
            recording.beginRecording();
            const std::vector<float> block (frames, 0.25f);
            recording.pushSamples (block.data(), block.data(), (int) frames);
        }

        void recordTake (std::size_t frames)
        {
            beginTake (frames);
            recording.finishRecording();
            ASSERT_TRUE (recording.hasTake);
        }

        void recordAutomation()
        {
            a.automation().replaceEvents ({ { 256, SpatialMax, 44.0f }, { 512, ToneMax, 10.0f } });
        }
    };
}

TEST (QuitQuestion, NothingUnsavedQuitsAtOnce)
{
    Window w;
    w.quit();
    EXPECT_EQ (w.quits, 1);
    EXPECT_TRUE (w.questions.empty());
}

TEST (QuitQuestion, AnUnsavedTakeOrAutomationAsksAndCancelKeepsThem)
{
    struct Case { const char* what; bool take, knobs; const char* title; const char* save; };
    const Case cases[] = {
        { "a take", true, false, "Keep This Recording?", "Save Take..." },
        { "automation", false, true, "Keep This Automation?", "Save Automation..." },
        { "both", true, true, "Keep This Recording?", "Save Take..." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        if (c.take)
            w.recordTake (4410);
        if (c.knobs)
            w.recordAutomation();

        w.quit();
        ASSERT_EQ (w.questions.size(), 1u);
        EXPECT_EQ (w.questions[0].question.title, c.title);
        EXPECT_EQ (w.questions[0].question.buttons, juce::StringArray ({ c.save, "Discard and Quit", "Cancel" }));
        EXPECT_EQ (w.questions[0].question.message.contains ("recording"), c.take);
        EXPECT_EQ (w.questions[0].question.message.contains ("automation"), c.knobs);

        // A second close while it is open asks nothing more.
        w.quit();
        EXPECT_EQ (w.questions.size(), 1u);

        w.answer ("Cancel");
        EXPECT_EQ (w.quits, 0);
        EXPECT_EQ (w.recording.capture.takeLength(), c.take ? 4410u : 0u);
        EXPECT_EQ (w.a.events().size(), c.knobs ? 2u : 0u);

        // Asked again at the next quit; discarding quits.
        w.quit();
        w.answer ("Discard and Quit");
        EXPECT_EQ (w.quits, 1);
    }
}

TEST (QuitQuestion, SaveTakeEndsARunningRecordingAndOpensTheSaveDialogWithoutQuitting)
{
    Window w;
    w.beginTake (2000);
    ASSERT_TRUE (w.recording.isRecording.load());
    ASSERT_FALSE (w.recording.isVisible());

    w.quit();
    w.answer ("Save Take...");

    EXPECT_EQ (w.quits, 0);
    EXPECT_FALSE (w.recording.isRecording.load());
    EXPECT_EQ (w.recording.capture.takeLength(), 2000u);
    EXPECT_TRUE (w.recording.isVisible()) << "the panel shows what is being saved";
    EXPECT_EQ (w.saveDialogs, 1);
}

TEST (QuitQuestion, SavedOrLoadedAutomationNoLongerAsksUntilItChanges)
{
    Window w;
    const auto file = w.home.home.getChildFile ("moves.json");

    w.recordAutomation();
    w.a.save (file);
    ASSERT_TRUE (w.a.waitForSaves());
    ASSERT_TRUE (file.existsAsFile());
    w.quit();
    EXPECT_EQ (w.quits, 1);
    EXPECT_TRUE (w.questions.empty());

    // A change after the save is unsaved again.
    w.a.automation().replaceEvents ({ { 9, TexturePro, 1.0f } });
    w.quit();
    EXPECT_EQ (w.questions.size(), 1u);
    w.answer ("Cancel");

    // What a file holds is saved already.
    w.a.load (file);
    w.quit();
    EXPECT_EQ (w.quits, 2);
    EXPECT_TRUE (w.questions.empty());

    // A save that failed leaves it unsaved.
    w.a.automation().replaceEvents ({ { 9, TexturePro, 1.0f } });
    w.a.fileSaves().setWriter ([] (const juce::File&, const juce::MemoryBlock&) { return false; });
    w.a.save (file, true);
    ASSERT_TRUE (w.a.waitForSaves());
    ASSERT_EQ (w.presets.warnings.size(), 1u);
    w.quit();
    EXPECT_EQ (w.questions.size(), 1u);
}
}  // namespace quit_question_test
