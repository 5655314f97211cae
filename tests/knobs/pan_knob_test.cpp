/*
 * Checks PanKnob against what its owner relies on: drag reports, the context menu's positions and
 * automation items, the centre dot's colour, the oscillator started through its dialog, the
 * pan-ramp dialog and the XY pad windows it opens. Oscillator tests stop the knob's timer and call
 * timerCallback by hand, so every tick is counted; at 1 Hz each tick adds 1/60 to the phase. The
 * ramp lives in the shared panRamp, which the automation dialog writes and panRampStepAt reads, so
 * tests that touch it use the PanRampReset fixture. Result codes are used as 1 Start or OK, 0
 * Cancel and 2 Stop.
 */
#include <gtest/gtest.h>

#include "controls/RampPlayback.h"
#include "knobs/PanKnob.h"
#include "knobs/PanXYPadPopup.h"
#include "main/audio/AudioEngine.h"
#include "support/MessagePump.h"
#include "support/MouseAt.h"
#include "support/PixelProbe.h"

#include <cmath>
#include <type_traits>
#include <vector>

namespace pan_knob_test
{

// The output gains and the width are written here on the message thread and read by the audio
// thread, so they must stay atomics.
static_assert (std::is_same_v<decltype (AudioEngine::outputGainLeft), std::atomic<float>>);
static_assert (std::is_same_v<decltype (AudioEngine::outputGainRight), std::atomic<float>>);
static_assert (std::is_same_v<decltype (AudioEngine::stereoWidth), std::atomic<float>>);

namespace
{
    // Fixes x at 10 so a drag changes only y.
    juce::MouseEvent mouseAt (juce::Component& c, float y) { return test_mouse::mouseAt (c, 10.0f, y); }

    // An ASSERT failure here returns from setField only, so the calling test records it but
    // carries on with the field untouched.
    void setField (juce::AlertWindow& window, const char* name, const juce::String& text)
    {
        auto* editor = window.getTextEditor (name);
        ASSERT_NE (editor, nullptr) << name;
        editor->setText (text, false);
    }

    /** Starts the knob's oscillator through its dialog, as a user pressing Start would. */
    void startLfo (PanKnob& knob, const juce::String& rate, const juce::String& depth, int shapeIndex)
    {
        auto dialog = knob.createAutoPanDialog();
        setField (*dialog, "rate", rate);
        setField (*dialog, "depth", depth);
        dialog->getComboBoxComponent ("shape")->setSelectedItemIndex (shapeIndex, juce::dontSendNotification);
        // Result 1 stands for Start and takes rate, depth and shape from the dialog just filled
        // in.
        knob.onAutoPanDialogResult (1, *dialog);
        knob.stopTimer();   // the test drives the ticks
    }

    // The pan ramp is a shared global, so this fixture clears it after each test, pass or fail,
    // keeping one test's ramp out of the next.
    struct PanRampReset : public ::testing::Test
    {
        ~PanRampReset() override { panRamp = {}; }
    };
}

TEST (PanKnob, DragReachesTheEdgeAndReportsEveryStep)
{
    PanKnob knob;
    std::vector<float> reported;
    knob.onPanChange = [&] (float p) { reported.push_back (p); };

    // The press at y 200 is the reference; the loop then drags in 10 px steps to y 80, twelve
    // moves in all.
    knob.mouseDown (mouseAt (knob, 200.0f));
    for (int y = 190; y >= 80; y -= 10)
        knob.mouseDrag (mouseAt (knob, (float) y));
    knob.mouseUp (mouseAt (knob, 80.0f));

    // Twelve reports for twelve drags, so neither the press nor the release reports. Index 9 is y
    // 100; the drags to 90 and 80 go past the edge yet still report 1.0.
    ASSERT_EQ (reported.size(), 12u);
    EXPECT_NEAR (reported[9], 1.0f, 1e-5f) << "100 px up from the centre";
    EXPECT_FLOAT_EQ (reported.back(), 1.0f);
    EXPECT_FLOAT_EQ (knob.getPan(), 1.0f);
}

TEST_F (PanRampReset, MenuPositionsSwapAndMono)
{
    // Each row positions a fresh knob at start, picks menu item id and expects the resulting pan
    // and how often each callback fires. Id 0 is a dismissed menu and changes nothing.
    const struct { float start; int id; float pan; int panCalls; int widthCalls; } cases[] =
    {
        { -0.3f, PanKnob::swapId,      0.3f, 1, 0 },
        {  0.0f, PanKnob::swapId,      0.0f, 1, 0 },   // nothing moves, the owner still hears
        {  0.4f, PanKnob::hardLeftId, -1.0f, 1, 0 },
        {  0.4f, PanKnob::centreId,    0.0f, 1, 0 },
        { -0.4f, PanKnob::hardRightId, 1.0f, 1, 0 },
        {  0.4f, PanKnob::monoId,      0.4f, 0, 1 },
        {  0.4f, 0,                    0.4f, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        PanKnob knob;
        knob.width = 0.7f;
        // The callbacks are attached only after setPan, so positioning the knob can never be
        // counted as a call.
        knob.setPan (c.start);
        int panCalls = 0, widthCalls = 0;
        // -1 marks that no width was reported; it is checked only when a width call is expected.
        float lastWidth = -1.0f;
        knob.onPanChange = [&] (float) { ++panCalls; };
        knob.onWidthChange = [&] (float w) { ++widthCalls; lastWidth = w; };

        knob.handlePanMenuResult (c.id);
        EXPECT_FLOAT_EQ (knob.getPan(), c.pan);
        EXPECT_EQ (panCalls, c.panCalls);
        EXPECT_EQ (widthCalls, c.widthCalls);

        if (c.widthCalls > 0)
        {
            EXPECT_EQ (lastWidth, 0.0f);
        }

        EXPECT_FLOAT_EQ (knob.width, 0.7f) << "mono leaves the width that a new pad starts from";
    }
}

TEST_F (PanRampReset, MenuTicksCentreAndOffersClearOnlyWhileAutomated)
{
    const auto menuState = [] (const PanKnob& knob, bool& centreTicked, bool& hasClear)
    {
        // Both outputs are reset first. The caller seeds hasClear with true, so a false result
        // shows the walk found no clear item.
        centreTicked = hasClear = false;
        const auto menu = knob.createPanMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            if (it.getItem().itemID == PanKnob::centreId)
                centreTicked = it.getItem().isTicked;
            hasClear = hasClear || it.getItem().itemID == PanKnob::clearAutomationId;
        }
    };

    const auto isGreen = [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 80; };
    const auto isOrange = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 60; };
    const juce::Rectangle<int> belowCentre (25, 26, 5, 3);   // the dot's lower half in a 55 px knob

    // 0.009 still ticks Centre, while -0.015 no longer ticks it but keeps the dot green, so the
    // dot's tolerance is wider than the tick's; at 0.025 the dot turns orange.
    const struct { float pan; bool ticked; bool greenDot; } cases[] =
    {
        { 0.0f, true, true }, { 0.009f, true, true }, { -0.015f, false, true }, { 0.025f, false, false },
    };

    PanKnob knob;
    knob.setBounds (0, 0, 55, 55);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        knob.setPan (c.pan);
        bool ticked = false, hasClear = true;
        menuState (knob, ticked, hasClear);
        EXPECT_EQ (ticked, c.ticked);
        EXPECT_FALSE (hasClear);

        const auto image = pixel_probe::render (knob);
        // More than five matching pixels counts as that colour, so a few antialiased edge pixels
        // decide nothing; exactly one of green and orange must hold.
        EXPECT_EQ (pixel_probe::count (image, belowCentre, isGreen) > 5, c.greenDot);
        EXPECT_EQ (pixel_probe::count (image, belowCentre, isOrange) > 5, ! c.greenDot);
    }

    // An active ramp in the shared panRamp is what makes the menu offer Clear; every case above
    // expected none.
    panRamp = makePanRamp (0.0, 50.0, 5.0);
    bool ticked = false, hasClear = false;
    menuState (knob, ticked, hasClear);
    EXPECT_TRUE (hasClear);

    // Choosing Clear deactivates the shared ramp itself.
    knob.handlePanMenuResult (PanKnob::clearAutomationId);
    EXPECT_FALSE (panRamp.active);
}

TEST (PanKnob, OscillatorShapesFollowTheTicks)
{
    // Square, 1 Hz, full depth: the phase grows by 1/60 a tick, so the sign flips every 30.
    PanKnob square;
    startLfo (square, "1", "100", squareShape);
    std::vector<int> flips;
    // Starting at 1.0 means a first tick at -1 counts as a flip and a first tick at +1 does not.
    float last = 1.0f;

    for (int tick = 1; tick <= 150; ++tick)
    {
        square.timerCallback();
        ASSERT_EQ (std::abs (square.getPan()), 1.0f);
        if (square.getPan() != last)
            flips.push_back (tick);
        last = square.getPan();
    }

    // 150 ticks span five half-cycles of 30, so at least four flips; the ±1 tolerance allows for
    // rounding in the summed phase.
    ASSERT_GE (flips.size(), 4u);
    for (size_t i = 1; i < flips.size(); ++i)
        EXPECT_NEAR (flips[i] - flips[i - 1], 30, 1);

    // Random: 0 until the phase first wraps (the first tick's phase equals the increment).
    PanKnob random;
    startLfo (random, "1", "100", randomShape);
    int firstMove = 0;

    // Stops at the first non-zero pan or after 70 ticks. The phase reaches 1 after 60 ticks of
    // 1/60, and rounding in the sum may push the wrap one tick later, hence 60 or 61.
    for (int tick = 1; tick <= 70 && firstMove == 0; ++tick)
    {
        random.timerCallback();
        if (random.getPan() != 0.0f)
            firstMove = tick;
    }

    EXPECT_GE (firstMove, 60);
    EXPECT_LE (firstMove, 61);
}

TEST (PanKnob, OscillatorDialogKeepsBadNumbersOutOfTheGains)
{
    PanKnob fresh;
    auto shown = fresh.createAutoPanDialog();
    // Depth is shown as a percentage, so 50 here is the 0.5 that later rows keep when the typed
    // text is not finite.
    EXPECT_EQ (shown->getTextEditorContents ("rate"), "0.50");
    EXPECT_EQ (shown->getTextEditorContents ("depth"), "50");
    EXPECT_EQ (shown->getComboBoxComponent ("shape")->getNumItems(), 4);
    EXPECT_EQ (shown->getComboBoxComponent ("shape")->getSelectedItemIndex(), 0);

    // The same text goes into rate and depth. Rate is stored as typed and depth divided by 100, so
    // 75 gives 0.75 and 3e38 gives 3e36.
    const struct { const char* typed; float rate; float depth; } cases[] =
    {
        { "1e40", 0.5f,  0.5f },    // does not fit a float: the old value stays
        { "nan",  0.5f,  0.5f },
        { "inf",  0.5f,  0.5f },
        { "-inf", 0.5f,  0.5f },
        { "-3",   -3.0f, -0.03f },  // finite numbers are taken as typed
        { "75",   75.0f, 0.75f },
        { "3e38", 3.0e38f, 3.0e36f },
        { "-150", -150.0f, -1.5f },
        { "abc",  0.0f,  0.0f },    // not a number reads as 0
        { "2.5",  2.5f,  0.025f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        PanKnob knob;
        startLfo (knob, c.typed, c.typed, sineShape);
        EXPECT_FLOAT_EQ (knob.getLfo().rateHz, c.rate);
        EXPECT_FLOAT_EQ (knob.getLfo().depth, c.depth);
        EXPECT_TRUE (knob.isLfoRunning());

        // Ten seconds of ticks at every shape keep the pan and the gains finite.
        for (int shape : { sineShape, triangleShape, squareShape, randomShape })
        {
            startLfo (knob, c.typed, c.typed, shape);
            for (int tick = 0; tick < 625; ++tick)
            {
                knob.timerCallback();
                // The gains are checked as well as the pan, since a finite pan alone would not
                // prove that panGainsFor stays finite.
                const auto gains = panGainsFor (knob.getPan());
                ASSERT_TRUE (std::isfinite (knob.getPan()) && std::isfinite (gains.gainLeft)
                             && std::isfinite (gains.gainRight));
            }
        }
    }

    // A negative depth inverts the sweep: the same sine, mirrored about the centre.
    PanKnob up, down;
    startLfo (up, "1", "80", sineShape);
    startLfo (down, "1", "-80", sineShape);
    // 75 ticks are a cycle and a quarter at 1 Hz. The first tick already has phase 1/60, so tick
    // 14, the fifteenth call, reaches 15/60 = 0.25, where the sine peaks at depth 0.8.
    for (int tick = 0; tick < 75; ++tick)
    {
        up.timerCallback();
        down.timerCallback();
        ASSERT_FLOAT_EQ (down.getPan(), -up.getPan()) << tick;
        if (tick == 14)   // a quarter cycle: the sine's peak
        {
            EXPECT_NEAR (up.getPan(), 0.8f, 1.0e-5f);
            EXPECT_NEAR (down.getPan(), -0.8f, 1.0e-5f);
        }
    }

    // Stop ends it, Cancel leaves it as it was.
    PanKnob knob;
    startLfo (knob, "1", "50", sineShape);
    auto dialog = knob.createAutoPanDialog();
    knob.onAutoPanDialogResult (0, *dialog);
    EXPECT_TRUE (knob.isLfoRunning());
    knob.onAutoPanDialogResult (2, *dialog);
    EXPECT_FALSE (knob.isLfoRunning());

    // setPan must turn a NaN away, leaving a finite pan for the gains.
    knob.setPan (std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isfinite (knob.getPan()));
}

TEST_F (PanRampReset, AutomationDialogStoresTheRampThatTheOwnerPlays)
{
    PanKnob knob;
    knob.setPan (-0.5f);

    // 12.5 is the longest end time the dialog offers, shown with two decimals. The target is the
    // current pan as a signed percentage, and the start is read-only text.
    auto dialog = knob.createPanAutomationDialog (12.5);
    EXPECT_EQ (PanKnob::endTimeLabel (12.5), "Until (seconds, max 12.50s):");
    EXPECT_EQ (dialog->getTextEditorContents ("endTime"), "12.50");
    EXPECT_EQ (dialog->getTextEditorContents ("targetVal"), "-50");
    EXPECT_EQ (dialog->getTextEditorContents ("startVal"), "50% L");
    EXPECT_TRUE (dialog->getTextEditor ("startVal")->isReadOnly());

    // End 0 and target 150 % are brought into range.
    setField (*dialog, "targetVal", "150");
    setField (*dialog, "endTime", "0");
    // The last argument is the pan the ramp starts from. Target 150 is capped and stored as 1.0,
    // and end 0 is raised to 0.1 s.
    knob.onPanAutomationDialogResult (1, *dialog, -0.5f);
    EXPECT_TRUE (panRamp.active);
    EXPECT_DOUBLE_EQ (panRamp.targetValue, 1.0);
    EXPECT_DOUBLE_EQ (panRamp.endTime, 0.1);

    // -0.5 to +0.5 over 10 s: a quarter of the way at 2.5 s, then the target holds.
    setField (*dialog, "targetVal", "50");
    setField (*dialog, "endTime", "10");
    knob.onPanAutomationDialogResult (1, *dialog, -0.5f);

    // Linear from -0.5 to +0.5 across 10 s: at 2.5 s, -0.5 + 1.0 × 0.25 = -0.25; at 5 s, 0; from
    // 10 s on the target holds, even at 60 s.
    const struct { double seconds; double pan; } cases[] = { { 2.5, -0.25 }, { 5.0, 0.0 }, { 10.0, 0.5 }, { 60.0, 0.5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        // The knob's current pan is passed in, and a step is expected at every time, including
        // past the end.
        const auto step = panRampStepAt (panRamp, c.seconds, knob.getPan());
        ASSERT_TRUE (step.has_value());
        EXPECT_NEAR (step->pan, c.pan, 1e-9);
    }

    // Cancel keeps the ramp in place.
    setField (*dialog, "targetVal", "-100");
    // Cancel ignores the edited target, so the stored target stays at the 0.5 from the last OK.
    knob.onPanAutomationDialogResult (0, *dialog, 0.0f);
    EXPECT_DOUBLE_EQ (panRamp.targetValue, 0.5);

    EXPECT_EQ (PanKnob::endTimeLabel (3.0), "Until (seconds, max 3.00s):");
}

TEST (PanKnob, OpenPadsReportBackAndGoWithTheKnob)
{
    auto knob = std::make_unique<PanKnob>();
    knob->setPan (0.2f);
    knob->width = 0.6f;
    std::vector<float> pans, widths;
    knob->onPanChange = [&] (float p) { pans.push_back (p); };
    knob->onWidthChange = [&] (float w) { widths.push_back (w); };

    // Each xyPadId choice opens a new pad, so two choices give two pads and no pad is reused.
    knob->handlePanMenuResult (PanKnob::xyPadId);
    knob->handlePanMenuResult (PanKnob::xyPadId);
    ASSERT_EQ (knob->getNumOpenPads(), 2);

    juce::Component::SafePointer<PanXYPadPopup> first, second;

    // A third pad opened directly, to hold on to it, starts from the knob's pan and width.
    auto* pad = knob->openXYPad();
    second = pad;
    EXPECT_FLOAT_EQ (pad->getPad().getPan(), 0.2f);
    EXPECT_FLOAT_EQ (pad->getPad().getWidth(), 0.6f);

    // A pad change writes both the knob's pan and width and fires each callback once. Opening the
    // pads added no reports, as the single-entry vectors show.
    pad->getPad().setPanAndWidth (-0.4f, 0.9f);
    EXPECT_FLOAT_EQ (knob->getPan(), -0.4f);
    EXPECT_FLOAT_EQ (knob->width, 0.9f);
    EXPECT_EQ (pans, (std::vector<float> { -0.4f }));
    EXPECT_EQ (widths, (std::vector<float> { 0.9f }));

    // Closing one leaves the others; destroying the knob takes the rest.
    pad->closeButtonPressed();
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (knob->getNumOpenPads(), 2);

    first = knob->openXYPad();
    EXPECT_EQ (knob->getNumOpenPads(), 3);
    // Destroying the knob deletes its remaining pads, as the null first shows. Pending messages
    // must still run without error afterwards.
    knob.reset();
    EXPECT_EQ (first, nullptr);
    EXPECT_TRUE (test_support::runPendingMessages());
}
}  // namespace pan_knob_test
