#include "RecordingWindowRig.h"

#include "support/AudioFixtures.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace recording_unsaved_take_test
{

// A take never saved to a file is emptied only when the user says so: space, r and
// the record button ask first, and the answer decides.

namespace
{
    /** Records a take of `frames` frames through the panel's own states. */
    void recordTake (RecordingWindowRig& rig, size_t frames, float value = 0.25f)
    {
        auto& w = *rig.window;
        w.toggleRecording();
        rig.ticks (150);
        ASSERT_TRUE (w.isRecording.load());
        rig.pushFrames (frames, value);
        w.toggleRecording();
        rig.ticks (150);
        ASSERT_FALSE (w.isRecording.load());
        ASSERT_TRUE (w.hasTake);
    }

    /** Space, r, or a click on START RECORDING (which arrives as a posted message). */
    void press (RecordingWindow& w, const juce::String& way)
    {
        if (way == "button")
        {
            w.recordButton.triggerClick();
            test_support::runPendingMessages();
        }
        else
        {
            EXPECT_TRUE (w.keyPressed (way == "space" ? juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ')
                                                      : juce::KeyPress ('r', {}, 'r')));
        }
    }
}

TEST (RecordingUnsavedTake, SpaceRAndTheButtonAskAndOnlyDiscardEmptiesTheTake)
{
    for (const auto* way : { "space", "r", "button" })
    {
        SCOPED_TRACE (way);
        RecordingWindowRig rig;
        auto& w = *rig.window;
        recordTake (rig, 4410);
        const auto frames = w.capture.takeLength();
        ASSERT_EQ (frames, 4410u);

        // Asked, and nothing moves while the question is open, however often the key comes.
        press (w, way);
        ASSERT_EQ (rig.questions.size(), 1u);
        EXPECT_EQ (rig.questions[0].question.buttons, juce::StringArray ({ "Save Take...", "Discard and Record", "Cancel" }));
        EXPECT_FALSE (w.countdownActive.load());
        press (w, way);
        EXPECT_EQ (rig.questions.size(), 1u);
        rig.ticks (200);
        EXPECT_FALSE (w.isRecording.load());
        EXPECT_EQ (w.capture.takeLength(), frames);
        EXPECT_TRUE (w.takeIsUnsaved());

        // Cancel keeps the take; the next press asks again.
        rig.answer ("Cancel");
        rig.ticks (200);
        EXPECT_FALSE (w.countdownActive.load());
        EXPECT_EQ (w.capture.takeLength(), frames);
        EXPECT_EQ (w.takeFrames, frames);
        press (w, way);
        ASSERT_EQ (rig.questions.size(), 1u);

        // Discard: the count-in starts and the new take begins empty.
        rig.answer ("Discard and Record");
        EXPECT_TRUE (w.countdownActive.load());
        rig.ticks (150);
        EXPECT_TRUE (w.isRecording.load());
        EXPECT_EQ (w.capture.takeLength(), 0u);
    }
}

TEST (RecordingUnsavedTake, SaveTakeOpensTheSaveChooserAndKeepsTheTake)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;
    int launched = 0;
    w.launchSaveChooser = [&] (platform::FileDialog&, std::function<void (const juce::File&, bool)>) { ++launched; };

    recordTake (rig, 2000);
    w.toggleRecording();
    rig.answer ("Save Take...");
    EXPECT_EQ (launched, 1);
    EXPECT_FALSE (w.countdownActive.load());
    EXPECT_EQ (w.capture.takeLength(), 2000u);
}

TEST (RecordingUnsavedTake, OnlyASaveToAFileLetsANewTakeStartWithoutAQuestion)
{
    // A bounce's file lives in the program's scratch folder and goes at quit: no save.
    using Load = RecordingWindow::BounceLoad;
    struct Case { const char* what; bool bounce; Load end; bool asks; };
    const Case cases[] = {
        { "saved to a file", false, Load::loaded, false },
        { "bounced and loaded", true, Load::loaded, true },
        { "bounce refused by the main window", true, Load::refused, true },
        { "bounce overtaken by another file", true, Load::overtaken, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RecordingWindowRig rig;
        audiofixtures::ScratchFolder scratch;
        auto& w = *rig.window;
        w.onFileBounced = [end = c.end] (const juce::File&, RecordingWindow::BounceDone done) { done (end); };
        recordTake (rig, 3000);
        const auto before = rig.alerts.size();

        if (c.bounce)
            w.bounceToWaveDisplay();
        else
            w.saveChosenFile (scratch.file ("take.wav"));

        ASSERT_TRUE (test_support::pumpUntil ([&] { return ! w.isExporting() && rig.alerts.size() > before; }));
        EXPECT_EQ (w.takeIsUnsaved(), c.asks);
        EXPECT_EQ (w.hasUnsavedRecording(), c.asks);

        w.toggleRecording();
        EXPECT_EQ (rig.questions.size(), c.asks ? 1u : 0u);
        EXPECT_EQ (w.countdownActive.load(), ! c.asks);
    }

    // The take recorded after a save is a new one, unsaved again.
    RecordingWindowRig rig;
    audiofixtures::ScratchFolder scratch;
    auto& w = *rig.window;
    recordTake (rig, 3000);
    w.saveChosenFile (scratch.file ("first.wav"));
    ASSERT_TRUE (test_support::pumpUntil ([&] { return ! w.isExporting() && ! rig.alerts.empty() && rig.alerts.back().title == "Export Complete"; }));
    recordTake (rig, 3000);
    EXPECT_TRUE (w.takeIsUnsaved());
    w.toggleRecording();
    EXPECT_EQ (rig.questions.size(), 1u);
}

}  // namespace recording_unsaved_take_test
