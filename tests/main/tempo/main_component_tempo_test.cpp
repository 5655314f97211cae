/*
 * Tests for the main window's tempo and loop-portion handling, driven through
 * MainComponentTempoAccess on a fresh MainComponent per Window. Each test writes generated WAV
 * files to a scratch folder and loads them, then chooses detection, portion or sequence menu
 * items, types into the tempo box, or steps the portion timer by hand. A detection run reports
 * back only through the message loop, so the tests pump messages until the worker's
 * delivered-result count rises. Checks then compare the box text with the stored tempo, the beat
 * clock, every effect's tempo and the waveform view's grid and label.
 */
#include <gtest/gtest.h>

#include "MainComponentTempoAccess.h"
#include "TempoFixtures.h"
#include "support/AudioFixtures.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <functional>
#include <memory>

namespace main_component_tempo_test
{

// The BPM Detection menu and the loop-portion handlers of the main window, with generated
// files: the run happens on the window's worker and its result comes back as a message.

namespace
{
    // Member order matters: access holds a reference to *mc, so it is declared after mc and
    // destroyed before it, and the scratch folder outlives both.
    struct Window
    {
        // Stopping the audio device and preparing by hand at a chosen rate lets a test run the
        // device at one rate and the file at another.
        explicit Window (double deviceRate = 44100.0)
        {
            mc->shutdownAudio();
            mc->prepareToPlay (512, deviceRate);
        }

        // Writes a stereo swell of seconds * rate frames, e.g. 12 s at 44100 is 529200 frames;
        // EXPECT rather than ASSERT so the file is still returned for the caller's own checks.
        juce::File writeSwell (const juce::String& name, double bpm, double rate, double seconds)
        {
            const auto file = scratch.file (name);
            EXPECT_TRUE (audiofixtures::writeWav (file, rate, 2, (int) (seconds * rate),
                                                  [=] (int, int frame) { return tempofixtures::swellSample (frame, rate, bpm); }));
            return file;
        }

        /** Chooses a menu item and waits for its result; false if none arrived. */
        bool detect (int method)
        {
            // Comparing against the count taken before, rather than against zero, lets one Window
            // run several detections in turn.
            const int before = access.worker().resultsDelivered();
            access.detectionMenu (method);
            // Returns false when no new result arrives within the 60000 limit, so the caller's
            // ASSERT fails instead of the test hanging.
            return test_support::pumpUntil ([&] { return access.worker().resultsDelivered() > before; }, 60000);
        }

        audiofixtures::ScratchFolder scratch;
        std::unique_ptr<MainComponent> mc = std::make_unique<MainComponent>();
        MainComponentTempoAccess access { *mc };
    };

    void typeIntoTheBox (Window& w, const char* typed)
    {
        // A click lands in the middle of the box's text; then the keys, then return.
        auto& box = w.access.bpmEditor();
        // Gives the box a size so the click at (40, 12) falls in the middle of its 80 x 24 area.
        box.setBounds (0, 0, 80, 24);
        const juce::Point<float> at (40.0f, 12.0f);
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &box, &box, now, at, now, 1, false);
        // Focus comes first, as it would from a real click, before the press and release reach the
        // box.
        box.focusGained (juce::Component::focusChangedByMouseClick);
        box.mouseDown (click.withNewPosition (at));
        box.mouseUp (click);

        // Each character goes in as its own key press, with the character as both key code and
        // text.
        for (const char* c = typed; *c != 0; ++c)
            box.keyPressed (juce::KeyPress (*c, juce::ModifierKeys(), (juce::juce_wchar) *c));

        // The box hands the return key over as a message.
        box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // Delivers the posted return so the typed tempo is taken before the caller checks it.
        test_support::runPendingMessages();
    }
}

TEST (MainComponentTempo, ChosenItemShowsDotsThenTheResultAndADismissedMenuChangesNothing)
{
    Window w;
    w.access.load (w.writeSwell ("swell.wav", 120.0, 44100.0, 12.0));
    w.access.bpmEditor().setText ("97", juce::dontSendNotification);

    // Item 0 stands for a dismissed menu: no run starts, no step is done and the box keeps "97".
    w.access.detectionMenu (0);
    EXPECT_EQ (w.access.bpmEditor().getText(), "97");
    EXPECT_FALSE (w.access.worker().isRunning());
    EXPECT_EQ (w.access.worker().stepsDone(), 0);

    // The dots appear at once, before the worker has delivered anything.
    w.access.detectionMenu (1);
    EXPECT_EQ (w.access.bpmEditor().getText(), "...");
    ASSERT_TRUE (test_support::pumpUntil ([&] { return w.access.worker().resultsDelivered() == 1; }, 60000));
    EXPECT_NEAR (w.access.bpm(), 120.0f, 1.0f);
    // The box shows the detected tempo rounded half away from zero, as a whole number.
    EXPECT_EQ (w.access.bpmEditor().getText(), juce::String (tempo::roundHalfAway (w.access.bpm())));
}

// If the device's 44100 were used for a 48000 file, 120 BPM would read about 120 x 48000 / 44100 =
// 130.6, far outside the 1 BPM margin.
TEST (MainComponentTempo, FileRateDecidesTheTempoWhenTheDeviceRunsAtAnother)
{
    Window w (44100.0);
    w.access.load (w.writeSwell ("swell48.wav", 120.0, 48000.0, 16.0));

    for (const int method : { tempo::energyDifference, tempo::autocorrelation, tempo::consensus })
    {
        ASSERT_TRUE (w.detect (method)) << method;
        EXPECT_NEAR (w.access.bpm(), 120.0f, 1.0f) << method;
    }
}

TEST (MainComponentTempo, AppliedTempoReachesEveryHolderAndTheEditorRounds)
{
    Window w;
    // 127.5 rounds half away to 128 in the box, while every holder keeps the exact 127.5.
    w.access.applyDetectedBpm (127.5f);

    EXPECT_EQ (w.access.bpmEditor().getText(), "128");
    EXPECT_FLOAT_EQ (w.access.bpm(), 127.5f);
    EXPECT_FLOAT_EQ (w.access.chainTempo(), 127.5f);
    EXPECT_FLOAT_EQ (w.access.beatClock().getTargetTempo(), 127.5f);
    EXPECT_TRUE (w.access.waveformView().showBeatGrid);
    EXPECT_FLOAT_EQ (w.access.waveformView().bpm, 127.5f);
    EXPECT_EQ (w.access.waveformView().beatGridSampleRate, 44100.0);

    // No tempo found: only the editor says so.
    w.access.applyDetectedBpm (0.0f);
    // Zero shows "---" in the box, but the stored tempo stays at 127.5.
    EXPECT_EQ (w.access.bpmEditor().getText(), "---");
    EXPECT_FLOAT_EQ (w.access.bpm(), 127.5f);
}

TEST (MainComponentTempo, ALoadOrABouncesLoadDropsTheOldFilesBeatGridAndItsLabel)
{
    Window w;
    auto& view = w.access.waveformView();
    view.setSize (800, 150);

    // The tempo label stands at the top right of the view; a quiet file keeps the wave away.
    const auto quiet = [&] (const juce::String& name)
    {
        const auto file = w.scratch.file (name);
        // A ramp of (frame % 50) x 0.001 peaks below 0.05, so the wave stays out of the label's
        // corner.
        EXPECT_TRUE (audiofixtures::writeWav (file, 44100.0, 2, 44100 * 4, [] (int, int frame) { return (frame % 50) * 0.001f; }));
        return file;
    };
    const auto labelInk = [&]
    {
        // Counts dark pixels (brightness under 0.4) in the 70 x 20 corner where the tempo label is
        // drawn.
        const auto image = pixel_probe::render (view);
        const juce::Rectangle<int> label (view.getWidth() - 70, 0, 70, 20);
        return pixel_probe::count (image, label, [] (juce::Colour c) { return c.getBrightness() < 0.4f; });
    };

    using Step = void (MainComponentTempoAccess::*) (const juce::File&);
    // The same Window runs both paths through a member pointer, so each pass starts by loading
    // first.wav to get back to a state with no grid.
    for (const auto& [name, step] : { std::pair<const char*, Step> { "a load", &MainComponentTempoAccess::load },
                                      std::pair<const char*, Step> { "a bounce's load", &MainComponentTempoAccess::bounce } })
    {
        SCOPED_TRACE (name);
        w.access.load (quiet ("first.wav"));
        // Ink with no label drawn; after a tempo the count must rise, and after the next load it
        // must fall back to exactly this.
        const int bare = labelInk();
        w.access.applyDetectedBpm (174.0f);
        ASSERT_TRUE (view.showBeatGrid);
        ASSERT_GT (labelInk(), bare);

        (w.access.*step) (quiet (juce::String (name).removeCharacters (" '") + ".wav"));
        EXPECT_EQ (w.access.bpmEditor().getText(), "---");
        EXPECT_FALSE (view.showBeatGrid);
        EXPECT_EQ (view.bpm, 0.0f);
        EXPECT_EQ (labelInk(), bare);
    }
}

TEST (MainComponentTempo, OneTempoEverywhereFromEveryWayOfSettingIt)
{
    // What the box shows and what the clock and every effect run at after each way in; "---"
    // runs everything at the clock's resting tempo, as at a start.
    struct Case
    {
        const char* name;
        std::function<void (Window&)> steps;
        const char* box;
        float tempo;
    };

    // Three taps 400 ms apart give 60000 / 400 = 150 BPM; one or two taps set nothing. In the load
    // case the tap at 1800 would make a third tap 400 ms apart, yet "---" is expected, so the load
    // must drop the earlier taps.
    const Case cases[] = {
        { "a fresh start", [] (Window&) {}, "---", BeatClock::restingTempo },
        { "one tap", [] (Window& w) { w.access.tapAt (1000.0); }, "---", BeatClock::restingTempo },
        { "two taps", [] (Window& w) { w.access.tapAt (1000.0); w.access.tapAt (1400.0); }, "---", BeatClock::restingTempo },
        { "three taps 400 ms apart",
          [] (Window& w) { for (const double ms : { 1000.0, 1400.0, 1800.0 }) w.access.tapAt (ms); }, "150", 150.0f },
        { "a load after a tempo, then one tap",
          [] (Window& w)
          {
              w.access.tapAt (1000.0);
              w.access.tapAt (1400.0);
              w.access.applyDetectedBpm (140.0f);
              w.access.load (w.writeSwell ("next.wav", 120.0, 44100.0, 2.0));
              w.access.tapAt (1800.0);
          },
          "---", BeatClock::restingTempo },
        { "a preset's tempo",
          [] (Window& w) { ASSERT_TRUE (w.access.applyPreset (juce::JSON::parse (R"({"toneMax": 10, "bpm": 140})"))); },
          "140", 140.0f },
        { "a preset with no tempo after a tempo",
          [] (Window& w)
          {
              w.access.applyDetectedBpm (97.0f);
              // A preset whose bpm is 0 clears an earlier tempo back to "---" and the resting
              // tempo.
              ASSERT_TRUE (w.access.applyPreset (juce::JSON::parse (R"({"toneMax": 10, "bpm": 0})")));
          },
          "---", BeatClock::restingTempo },
        { "128 typed into ---", [] (Window& w) { typeIntoTheBox (w, "128"); }, "128", 128.0f },
        { "128 typed over a tempo", [] (Window& w) { w.access.applyDetectedBpm (97.0f); typeIntoTheBox (w, "128"); },
          "128", 128.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Window w;
        c.steps (w);

        EXPECT_EQ (w.access.bpmEditor().getText(), c.box);
        // The stored tempo reads 0 whenever the box shows "---", while the clock holds the resting
        // tempo.
        EXPECT_FLOAT_EQ (w.access.bpm(), juce::String (c.box) == "---" ? 0.0f : c.tempo);
        EXPECT_FLOAT_EQ (w.access.beatClock().getTargetTempo(), c.tempo);

        // Every tempo holder must agree with the clock, not just the first.
        for (const auto tempo : w.access.tempiInForce())
            EXPECT_FLOAT_EQ (tempo, c.tempo);
    }
}

TEST (MainComponentTempo, TheBoxShowsEveryTakenTempoAsItRunsAndRefusesOddText)
{
    // Typed over a tempo of 97: what the box reads after return, and what runs.
    struct Case { const char* typed; const char* box; float tempo; };
    // Taken values from 0.25 to 400 keep their fractions below some size (0.3, 2.5) but round once
    // large (120.6 shows 121). Anything outside the range, or not a number, shows "0.25-400" and
    // leaves 97 running.
    const Case cases[] = {
        { "0.25", "0.25", 0.25f }, { "0.3", "0.3", 0.3f }, { "0.4", "0.4", 0.4f }, { "2.5", "2.5", 2.5f },
        { "120.6", "121", 120.6f }, { "400", "400", 400.0f },
        { "-5", "0.25-400", 97.0f }, { "1e9", "0.25-400", 97.0f }, { "0", "0.25-400", 97.0f },
        { "999", "0.25-400", 97.0f }, { "abc", "0.25-400", 97.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        Window w;
        w.access.applyDetectedBpm (97.0f);
        typeIntoTheBox (w, c.typed);

        EXPECT_EQ (w.access.bpmEditor().getText(), c.box);
        EXPECT_FLOAT_EQ (w.access.beatClock().getTargetTempo(), c.tempo);

        for (const auto tempo : w.access.tempiInForce())
            EXPECT_FLOAT_EQ (tempo, c.tempo);

        // Losing the focus afterwards changes nothing: the text shown is the tempo in force.
        w.access.tempoFocusLost();
        EXPECT_FLOAT_EQ (w.access.beatClock().getTargetTempo(), c.tempo);
    }
}

TEST (MainComponentTempo, TheGridsLabelReadsTheBoxsNumberBesideTheLoopTags)
{
    Window w;
    auto& view = w.access.waveformView();
    view.setSize (800, 150);
    w.access.load (w.writeSwell ("grid.wav", 120.0, 44100.0, 8.0));

    // Detected, tapped and typed tempi with fractions either side of a half.
    for (const float tempo : { 127.6f, 173.5f, 99.4f, 0.3f })
    {
        SCOPED_TRACE (tempo);
        w.access.applyDetectedBpm (tempo);
        // Taken from the box, 127.6, 173.5, 99.4 and 0.3 should give 128, 174, 99 and 0.3 followed
        // by " BPM".
        const auto label = view.placeBeatGridLabel();

        EXPECT_EQ (label.text, w.access.bpmEditor().getText() + " BPM");
        EXPECT_FALSE (label.bounds.isEmpty());

        // Loop Out stands on End at the view's right edge, under the label's place at first.
        for (const auto& [id, name] : view.layoutMarkerNames())
            EXPECT_FALSE (name.bounds.intersects (label.bounds)) << name.text;
    }

    // A tapped tempo moves the grid with the box.
    for (const double ms : { 1000.0, 1500.0, 2000.0 })
        w.access.tapAt (ms);

    EXPECT_EQ (w.access.bpmEditor().getText(), "120");
    EXPECT_EQ (view.placeBeatGridLabel().text, "120 BPM");
}

TEST (MainComponentTempo, MissingFileGivesDashesFromEveryItemAndTheTempoStays)
{
    Window w;
    w.access.load (w.writeSwell ("gone.wav", 120.0, 44100.0, 4.0));
    // The file is deleted after loading, so every detection item must fail on reading it.
    w.scratch.file ("gone.wav").deleteFile();
    w.access.applyDetectedBpm (97.0f);

    for (const int method : { tempo::energyDifference, tempo::consensus, tempo::drumAnalysis })
    {
        ASSERT_TRUE (w.detect (method));
        // A failed run shows dashes, yet the earlier 97 is not cleared.
        EXPECT_EQ (w.access.bpmEditor().getText(), "---") << method;
        EXPECT_FLOAT_EQ (w.access.bpm(), 97.0f) << method;
    }
}

TEST (MainComponentTempo, DrumAnalysisWritesTheStyleOnTheMessageThread)
{
    Window w;
    const auto track = tempofixtures::drumTrack (120.0, 44100.0, 8, "x...x...x...x...", "................", "..x...x...x...x.");
    const auto file = w.scratch.file ("drums.wav");
    // A mono WAV whose frames are the track's samples in order.
    ASSERT_TRUE (audiofixtures::writeWav (file, 44100.0, 1, (int) track.size(), [&] (int, int i) { return track[(size_t) i]; }));
    w.access.load (file);

    ASSERT_TRUE (w.detect (tempo::drumAnalysis));
    EXPECT_NEAR (w.access.bpm(), 120.0f, 1.0f);
    // The style name and confidence are checked on the window after the result's message was
    // handled.
    EXPECT_EQ (w.access.drumStyleName(), "4/4 House");
    EXPECT_GT (w.access.drumStyleConfidence(), 25.0f);
}

TEST (MainComponentTempo, ANewRequestReplacesTheRunningOneAndOnlyOneResultArrives)
{
    Window w;
    w.access.load (w.writeSwell ("swell.wav", 100.0, 44100.0, 12.0));

    // The second request replaces the running one, so only one result may come back, and it is the
    // 100 BPM swell's.
    w.access.detectionMenu (tempo::consensus);
    w.access.detectionMenu (tempo::energyDifference);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return w.access.worker().resultsDelivered() == 1; }, 60000));
    // Runs the remaining messages and waits 200 more so that a late second result would be
    // counted.
    ASSERT_TRUE (test_support::runPendingMessages (3));
    test_support::pumpFor (200);

    EXPECT_EQ (w.access.worker().resultsDelivered(), 1);
    EXPECT_NEAR (w.access.bpm(), 100.0f, 1.0f);
}

TEST (MainComponentTempo, ClosingTheWindowDuringARunStopsItAndDropsItsResult)
{
    Window w;
    // A 60-second file keeps the consensus run going long enough to close the window partway
    // through.
    w.access.load (w.writeSwell ("long.wav", 120.0, 44100.0, 60.0));

    w.access.detectionMenu (tempo::consensus);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return w.access.worker().stepsDone() >= 1; }, 60000));

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Destroying the component must stop the worker within 5000 ms rather than wait for the run to
    // finish.
    w.mc.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 5000.0);

    // Whatever was posted before the stop finds no window and does nothing.
    EXPECT_TRUE (test_support::runPendingMessages (3));
}

//==============================================================================
TEST (MainComponentPortions, MenusEditThePortionListAndTheSequence)
{
    Window w;
    auto& view = w.access.waveformView();

    view.selectionActive = true;
    view.selectionStart = 1.0;
    view.selectionEnd = 1.005;
    // Item 1 turns the selection into a portion; a 5 ms selection is too short, so nothing is
    // added and the selection stays.
    w.access.portionMenu (1);
    EXPECT_TRUE (view.portions.empty());
    EXPECT_TRUE (view.selectionActive);

    for (double start : { 1.0, 3.0, 5.0 })
    {
        view.selectionActive = true;
        view.selectionStart = start;
        view.selectionEnd = start + 1.0;
        w.access.portionMenu (1);
    }

    ASSERT_EQ (view.portions.size(), 3u);
    // Item 102 removes portion 2, as the check below shows: the one that started at 5.0 becomes
    // number 2 with the second palette colour.
    w.access.portionMenu (102);
    ASSERT_EQ (view.portions.size(), 2u);
    EXPECT_EQ (view.portions[1].number, 2);
    EXPECT_EQ (view.portions[1].colour, portions::portionPalette[1]);
    EXPECT_EQ (view.portions[1].startSeconds, 5.0);

    view.selectionActive = true;
    // Item 2 clears the selection and item 3 clears every portion.
    w.access.portionMenu (2);
    EXPECT_FALSE (view.selectionActive);
    w.access.portionMenu (3);
    EXPECT_TRUE (view.portions.empty());

    // Bias ids 1..8 only.
    w.access.setPortionBias (3);
    // The bias is stored as the id minus one, so id 3 gives 2; ids 9 and 0 are ignored.
    EXPECT_EQ (w.access.portionBias(), 2);
    w.access.setPortionBias (9);
    w.access.setPortionBias (0);
    EXPECT_EQ (w.access.portionBias(), 2);
    // With no portions left there is nothing to pick, which gives 0.
    EXPECT_EQ (w.access.pickNextPortion(), 0);

    // Clearing the sequence stops it.
    w.access.loopSequence() = { { 1, 2 } };
    // Sequence item 1 turns on random order and item 3 clears the sequence and stops it.
    w.access.sequenceMenu (1);
    EXPECT_TRUE (w.access.portionsRandomOrder());
    w.access.sequenceMenu (3);
    EXPECT_TRUE (w.access.loopSequence().empty());
    EXPECT_FALSE (w.access.portionsActive());
}

TEST (MainComponentPortions, StartingTheSequenceJumpsAndTheTimerStepCountsRepeats)
{
    Window w;
    w.access.load (w.writeSwell ("ten.wav", 120.0, 44100.0, 10.0));
    auto& view = w.access.waveformView();
    view.portions = { { 2.0, 3.0, 1, portions::portionPalette[0] }, { 6.0, 7.0, 2, portions::portionPalette[1] } };
    w.access.loopSequence() = { { 2, 2 }, { 1, 1 } };

    // The first entry names portion 2, so starting jumps to its start at 6.0 and plays.
    w.access.sequenceMenu (2);
    EXPECT_TRUE (w.access.portionsActive());
    EXPECT_TRUE (w.access.transport().isPlaying());
    EXPECT_NEAR (w.access.transport().getCurrentPosition(), 6.0, 1e-6);

    // A position well before the entry's portion counts one repeat and jumps back to its start.
    w.access.transport().setPosition (1.0);
    // 1.0 is more than 0.1 s before portion 2's start, so it counts as a pass: repeat 1 and a jump
    // back to 6.0.
    w.access.stepLoopPortions (1.0);
    EXPECT_EQ (w.access.loopSequenceRepeat(), 1);
    EXPECT_NEAR (w.access.transport().getCurrentPosition(), 6.0, 1e-6);

    // The second pass ends the entry and moves on to portion 1.
    w.access.stepLoopPortions (7.0);
    EXPECT_EQ (w.access.loopSequenceIndex(), 1);
    EXPECT_NEAR (w.access.transport().getCurrentPosition(), 2.0, 1e-6);

    // Toggling again stops it; random order jumps out of the gaps between portions.
    w.access.sequenceMenu (2);
    EXPECT_FALSE (w.access.portionsActive());
    w.access.sequenceMenu (1);
    w.access.transport().setPosition (4.5);
    // 4.5 lies between the portions, so random order must jump to one of the two starts.
    w.access.stepLoopPortions (4.5);
    const double at = w.access.transport().getCurrentPosition();
    EXPECT_TRUE (std::abs (at - 2.0) < 1e-6 || std::abs (at - 6.0) < 1e-6) << at;
}

TEST (MainComponentPortions, LoopSequenceEraseAndAppendWorkWhenCalledDirectly)
{
    Window w;
    auto& a = w.access;

    // Appending stores both numbers as given, unclamped, and touches neither count nor flag.
    a.sequenceMenu (2);   // the playing flag on (an empty sequence starts nothing)
    ASSERT_TRUE (a.portionsActive());
    // Entries with negative or oversized numbers are stored exactly as given, with no clamping.
    const std::pair<int, int> entries[] = { { 3, 2 }, { 1, 0 }, { -4, 99 }, { 12, -1 } };
    for (const auto& [portion, repeats] : entries)
        a.appendLoopSequenceEntry (portion, repeats);

    ASSERT_EQ (a.loopSequence().size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (a.loopSequence()[i].portion, entries[i].first) << i;
        EXPECT_EQ (a.loopSequence()[i].repeats, entries[i].second) << i;
    }
    EXPECT_TRUE (a.portionsActive());
    EXPECT_EQ (a.loopSequenceIndex(), 0);

    // Erasing empties the list but keeps its storage, and stops the sequence.
    const auto capacity = a.loopSequence().capacity();
    // Erasing clears the entries but keeps the capacity, resets the index and repeat count, and
    // stops the sequence.
    a.eraseLoopSequence();
    EXPECT_TRUE (a.loopSequence().empty());
    EXPECT_EQ (a.loopSequence().capacity(), capacity);
    EXPECT_EQ (a.loopSequenceIndex(), 0);
    EXPECT_EQ (a.loopSequenceRepeat(), 0);
    EXPECT_FALSE (a.portionsActive());
}
}  // namespace main_component_tempo_test
