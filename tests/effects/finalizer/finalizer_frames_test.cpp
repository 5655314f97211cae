#include <gtest/gtest.h>

#include "controls/WaveformTestFiles.h"
#include "effects/finalizer/FinalizerPanel.h"
#include "effects/finalizer/TavroFinalizerHUD.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"
#include "support/RepaintRecorder.h"

#include <functional>

namespace finalizer_frames_test
{

using test_support::RepaintRecorder;

namespace
{
    int pixelsIn (const juce::RectangleList<int>& area)
    {
        int pixels = 0;
        for (const auto& r : area)
            pixels += r.getWidth() * r.getHeight();
        return pixels;
    }
}

// The compact panel's frames repaint the play head, the analysis marks as they fade and the
// scope as it eases; painted over the frame before, those areas must give what the whole panel
// painted afresh gives, pixel for pixel, and once nothing moves a frame asks for nothing.
TEST (FinalizerFrames, MarksScopeAndPlayHeadDrawWhatAWholePaintDraws)
{
    const auto file = waveformtest::sineWav ("finalizer-frames.wav", 20.0, 8000.0, 2);
    ASSERT_TRUE (file.existsAsFile());

    FinalizerPanel panel (nullptr);
    panel.setSize (1184, 491);
    auto& view = panel.waveformView;
    view.loadFile (file);
    ASSERT_TRUE (test_support::pumpUntil ([&view] { return view.isOverviewComplete(); }));
    view.setPlayPosition (1.0, 20.0);
    view.setMarkerTime (WaveformView::loopInMarker, 1.3);
    view.setMarkerTime (WaveformView::loopOutMarker, 3.05);

    RepaintRecorder window (panel);
    const auto frame = [&] { panel.timerCallback(); view.timerCallback(); };
    frame();
    ASSERT_TRUE (test_support::runPendingMessages());
    auto shown = window.renderWhole();
    window.takeArea();

    const auto viewArea = view.getBounds();
    const auto rulerArea = view.getRulerArea() + view.getPosition();
    const auto next = [&] (const char* what, int f)
    {
        frame();
        juce::RectangleList<int> area;
        shown = window.repaintAsked (shown, area);
        EXPECT_EQ (window.differenceFromWhole (shown), juce::Point<int> (-1, -1)) << what << ", frame " << f;
        return area;
    };

    // Playing across the loop markers, marks of every kind dropped at the head (some strong
    // enough to glow, one far off the wave), and the scope's image moved twice.
    double position = 1.0;
    for (int f = 0; f < 60; ++f)
    {
        position += 0.033;
        view.setPlayPosition (position, 20.0);
        if (f % 3 == 0)
            view.addAnalysisTick (position, 0.0f, 3, 0.9f);
        if (f % 7 == 0)
            view.addAnalysisDot (position, 0.95f, 2, 1.0f);
        if (f % 11 == 0)
            view.addAnalysisTick (position, 0.1f, 5, 3.0f);
        if (f % 5 == 0)
            view.addAnalysisDot (position, 0.93f, 0, 0.3f);
        if (f == 10)
            panel.widthScope.targetValues = { 0.8f, 0.9f, 2.1f, 40.0f, -20.0f };
        if (f == 40)
            panel.widthScope.targetValues[FinalizerPanel::StereoWidthScope::width] = 0.4f;
        if (f % 4 == 0)
            panel.messagePanel.setText ("Avg RMS: " + juce::String (-20.0 + f * 0.1, 1) + " dB\nMONO UNSAFE (r=-0.5" + juce::String (f % 10) + ")\n");
        next ("playing", f);
    }

    // Stopped, the marks fade where they lie: that takes columns of the wave, not the view.
    int frames = 0;
    for (; frames < 400; ++frames)
    {
        const auto area = next ("stopped", frames);
        if (area.isEmpty())
            break;
        if (! view.getAnalysisMarks().empty())
        {
            EXPECT_FALSE (area.intersects (rulerArea)) << "frame " << frames;
            EXPECT_LT (pixelsIn (area), viewArea.getWidth() * viewArea.getHeight() / 2) << "frame " << frames;
        }
    }
    EXPECT_LT (frames, 400) << "the frames never came to rest";
    EXPECT_TRUE (view.getAnalysisMarks().empty());

    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE (next ("at rest", f).isEmpty());

    file.deleteFile();
}

// The floating display is fed every millisecond; it asks for a paint only when what it shows
// changed, and then draws what a whole paint draws.
TEST (FinalizerFrames, TheLoudnessDisplayRepaintsWhenAShownFigureChanges)
{
    TavroFinalizerHUD hud;
    hud.setSize (260, 280);
    RepaintRecorder window (hud);
    hud.repaintIfChanged();
    auto shown = window.renderWhole();
    window.takeArea();

    struct Step { const char* what; std::function<void()> make; bool shows; };
    const Step steps[] = {
        { "the same feed", [] {}, false },
        { "momentary moved within its tenth", [&] { hud.momentaryLufs = -100.0f + 0.02f; }, false },
        { "momentary moved a tenth", [&] { hud.momentaryLufs = -23.4f; }, true },
        { "the true peak crossed -1 dB", [&] { hud.truePeakDb = -0.95f; }, true },
        { "held by a bypass", [&] { hud.readingsHeld = true; }, true },
        { "a hover text", [&] { hud.setHoverText ("CEILING", "-6..0", "Hard clip level"); }, true },
        { "the same hover text", [&] { hud.setHoverText ("CEILING", "-6..0", "Hard clip level"); }, false },
        { "the pointer left", [&] { hud.hoverActive = false; }, true },
        { "released", [&] { hud.readingsHeld = false; hud.integratedLufs = -14.04f; }, true },
    };
    for (const auto& step : steps)
    {
        step.make();
        hud.repaintIfChanged();
        juce::RectangleList<int> area;
        shown = window.repaintAsked (shown, area);
        EXPECT_EQ (! area.isEmpty(), step.shows) << step.what;
        EXPECT_EQ (window.differenceFromWhole (shown), juce::Point<int> (-1, -1)) << step.what;
    }
}

// The width scope copies its badges and side letters in from kept pixels while the image stays
// clear of them, and a move of the image asks for its old and new places, not the whole scope.
TEST (FinalizerFrames, TheScopeKeepsItsReadoutsAndRepaintsWhereTheImageMoved)
{
    using Scope = FinalizerPanel::StereoWidthScope;
    FinalizerPanel panel (nullptr);
    panel.setSize (1184, 491);
    RepaintRecorder window (panel);
    auto& scope = panel.widthScope;

    // Readouts lit and dark, the image small, wide over the letters, turned and skewed into the
    // corners' badges.
    const std::array<std::array<float, 5>, 6> states { {
        { 0.5f, 0.5f, 1.0f, 0.0f, 0.0f }, { 0.9f, 0.2f, 2.6f, 60.0f, -40.0f }, { 0.1f, 1.4f, 0.3f, -80.0f, 45.0f },
        { 0.0f, 0.0f, 1.0f, 3.0f, 2.5f }, { 1.0f, 1.5f, 3.0f, 90.0f, 180.0f }, { 0.7f, 0.6f, 1.2f, -10.0f, -179.0f } } };
    for (size_t i = 0; i < states.size(); ++i)
    {
        scope.displayValues = scope.targetValues = states[i];
        scope.setKeepingPixels (true);
        const auto first = window.renderWhole();
        const auto again = window.renderWhole();
        scope.setKeepingPixels (false);
        const auto direct = window.renderWhole();
        scope.setKeepingPixels (true);
        EXPECT_EQ (pixel_probe::differences (first, direct, direct.getBounds()), 0) << "state " << i;
        EXPECT_EQ (pixel_probe::differences (again, direct, direct.getBounds()), 0) << "state " << i;
    }

    // The levels move a little and every readout stays as it was: the frame takes the image's
    // places, clear of the upper badges, and draws what a whole paint draws.
    scope.displayValues = scope.targetValues = { 0.3f, 0.25f, 1.0f, 0.0f, 0.0f };
    auto shown = window.renderWhole();
    window.takeArea();
    scope.targetValues[Scope::midLevel] = 0.2f;
    scope.targetValues[Scope::sideLevel] = 0.2f;
    panel.timerCallback();
    juce::RectangleList<int> area;
    shown = window.repaintAsked (shown, area);
    EXPECT_EQ (window.differenceFromWhole (shown), juce::Point<int> (-1, -1));
    EXPECT_FALSE (area.isEmpty());
    const auto bounds = scope.getBounds();
    EXPECT_LT (pixelsIn (area), bounds.getWidth() * bounds.getHeight() / 2);
    EXPECT_FALSE (area.intersects (juce::Rectangle<int> (4, 4, 44, 16) + bounds.getPosition()));
    EXPECT_FALSE (area.intersects (juce::Rectangle<int> (bounds.getWidth() - 48, 4, 44, 16) + bounds.getPosition()));
}
}  // namespace finalizer_frames_test
