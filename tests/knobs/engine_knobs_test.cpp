#include <gtest/gtest.h>

#include "knobs/KorruptKnob.h"
#include "knobs/KorruptXYGrid.h"
#include "knobs/MashKnob.h"
#include "knobs/PandoraKnob.h"
#include "knobs/StutterKnob.h"
#include "support/MouseAt.h"
#include "support/PixelProbe.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace engine_knobs_test
{

namespace
{
    using test_mouse::mouseAt;

    int countOpaque (const juce::Image& image)
    {
        return pixel_probe::count (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; });
    }
}

//==============================================================================
TEST (StutterKnob, LabelShowsAmountAndNoteLengthOfTheDivision)
{
    struct Case { double value; const char* label; const char* division; int segments, lit; };
    const Case cases[] = {
        { 0.0,   "0% 500ms",   "1/4",   8,  0 },
        { 9.9,   "9% 500ms",   "1/4",   10, 1 },
        { 10.0,  "10% 250ms",  "1/8",   10, 1 },
        { 25.0,  "25% 125ms",  "1/16",  14, 4 },
        { 35.0,  "35% 62.5ms", "1/32",  16, 6 },
        { 60.0,  "60% 166ms",  "1/8T",  22, 14 },
        { 70.0,  "70% 83.3ms", "1/16T", 24, 17 },
        { 80.0,  "80% 62.5ms", "1/32",  27, 22 },
        { 100.0, "100% 31.2ms", "MICRO", 32, 32 },
    };

    StutterKnob knob;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        knob.slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (knob.valueLabel.getText(), c.label);
        EXPECT_EQ (knob.getDivisionName(), c.division);
        EXPECT_EQ (knob.getSegmentCount(), c.segments);
        EXPECT_EQ (knob.getLitSegmentCount(), c.lit);
        EXPECT_EQ (knob.titleLabel.getText(), "STUTTER");
    }

    // The MICRO length is 31.25 ms, shown with one decimal place.
    EXPECT_DOUBLE_EQ (knob.getNoteTimeMs(), 31.25);

    // Rows 3 and 6 are the same division.
    EXPECT_EQ (StutterKnob::divisionName (35.0f), StutterKnob::divisionName (80.0f));
    EXPECT_EQ (StutterKnob::divisionBeats (35.0f), StutterKnob::divisionBeats (80.0f));
}

TEST (StutterKnob, TempoChangeShowsOnlyAtTheNextValueChangeAndTimerTurnsThePhase)
{
    StutterKnob knob;
    std::vector<float> reported;
    knob.onValueChange = [&] (float v) { reported.push_back (v); };
    knob.slider.setValue (25.0, juce::sendNotificationSync);

    knob.tempoBpm = 60.0f;
    EXPECT_EQ (knob.valueLabel.getText(), "25% 125ms");
    knob.slider.setValue (26.0, juce::sendNotificationSync);
    EXPECT_EQ (knob.valueLabel.getText(), "26% 250ms");
    EXPECT_EQ (reported, (std::vector<float> { 25.0f, 26.0f }));

    // A right press without a callback does nothing; with one it asks for the menu.
    int menus = 0;
    knob.mouseDown (mouseAt (knob, 5, 5, juce::ModifierKeys::rightButtonModifier));
    knob.onRightClick = [&] { ++menus; };
    knob.mouseDown (mouseAt (knob, 5, 5, juce::ModifierKeys::rightButtonModifier));
    knob.mouseDown (mouseAt (knob, 5, 5));
    EXPECT_EQ (menus, 1);

    // At 100 the phase grows 0.06 a tick and wraps once past 2 pi.
    knob.slider.setValue (100.0, juce::sendNotificationSync);
    knob.timerCallback();
    EXPECT_NEAR (knob.getPhase(), 0.06f, 1e-6f);
    for (int i = 0; i < 105; ++i)
        knob.timerCallback();
    EXPECT_GE (knob.getPhase(), 0.0f);
    EXPECT_LE (knob.getPhase(), juce::MathConstants<float>::twoPi);
    EXPECT_EQ (knob.stutterMode, 0);
}

//==============================================================================
template <typename Knob>
static void checkEngineAmountKnob (const char* name)
{
    SCOPED_TRACE (name);
    Knob knob;
    knob.setSize (120, 120);

    struct Case { float in, raw, stepped; int level; };
    const Case cases[] = {
        { 45.0f, 45.0f, 50.0f, 5 }, { 44.9f, 44.9f, 40.0f, 4 }, { 100.5f, 100.0f, 100.0f, 10 },
        { -3.0f, 0.0f, 0.0f, 0 },   { 95.0f, 95.0f, 100.0f, 10 }, { 5.0f, 5.0f, 10.0f, 1 },
    };
    std::vector<float> reported;
    knob.onValueChange = [&] (float v) { reported.push_back (v); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in);
        knob.setValue (c.in);
        EXPECT_FLOAT_EQ (knob.getRawValue(), c.raw);
        EXPECT_FLOAT_EQ (knob.getValue(), c.stepped);
        EXPECT_EQ (knob.getLevel(), c.level);
    }
    EXPECT_TRUE (reported.empty()) << "setValue fires nothing";

    // 9 px up from 0: raw 4.5, stepped 0, reported 0; one pixel more gives 10.
    knob.setValue (0.0f);
    knob.mouseDown (mouseAt (knob, 10, 100));
    knob.mouseDrag (mouseAt (knob, 10, 91));
    EXPECT_FLOAT_EQ (knob.getRawValue(), 4.5f);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.0f);
    knob.mouseDrag (mouseAt (knob, 10, 90));
    EXPECT_FLOAT_EQ (knob.getValue(), 10.0f);
    knob.mouseUp (mouseAt (knob, 10, 90));
    EXPECT_EQ (reported, (std::vector<float> { 0.0f, 10.0f }));

    // A right press without a callback neither asks nor starts a drag.
    knob.mouseDown (mouseAt (knob, 10, 100, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (knob.isDragging());
    knob.mouseDrag (mouseAt (knob, 10, 0));
    EXPECT_FLOAT_EQ (knob.getValue(), 10.0f);

    // The lamp stays dark at 0; at 100 it advances 0.104 a tick.
    knob.setValue (0.0f);
    knob.timerCallback();
    EXPECT_FLOAT_EQ (knob.getPulsePhase(), 0.0f);
    knob.setValue (100.0f);
    knob.timerCallback();
    if constexpr (! std::is_same_v<Knob, PandoraKnob>)   // Pandora jitters at 100
    {
        EXPECT_NEAR (knob.getPulsePhase(), 0.104f, 1e-6f);
    }
    for (int i = 0; i < 20; ++i)
        knob.timerCallback();
    EXPECT_GE (knob.getPulsePhase(), 0.0f);
    EXPECT_LE (knob.getPulsePhase(), 1.0f);
}

TEST (EngineAmountKnobs, ValuesStepByTenDragsAccumulateAndTheLampPulses)
{
    checkEngineAmountKnob<KorruptKnob> ("KORRUPT");
    checkEngineAmountKnob<MashKnob> ("MASH");
    checkEngineAmountKnob<PandoraKnob> ("PANDORA");
}

TEST (EngineAmountKnobs, FacesRenderAtEveryAmountAndTheCaptionFollowsTheEngine)
{
    auto paintAt = [] (EngineAmountKnob& knob, float value, bool on)
    {
        knob.setSize (120, 130);
        knob.isActive = [on] { return on; };
        knob.setValue (value);
        knob.timerCallback();
        return pixel_probe::render (knob);
    };

    KorruptKnob korrupt;
    MashKnob mash;
    PandoraKnob pandora;
    for (EngineAmountKnob* knob : { static_cast<EngineAmountKnob*> (&korrupt), static_cast<EngineAmountKnob*> (&mash),
                                    static_cast<EngineAmountKnob*> (&pandora) })
    {
        for (float value : { 0.0f, 50.0f, 100.0f })
        {
            const auto image = paintAt (*knob, value, true);
            EXPECT_GT (countOpaque (image), 2000) << value;
        }

        // The caption strip differs between on and off.
        const auto on = paintAt (*knob, 50.0f, true), off = paintAt (*knob, 50.0f, false);
        const juce::Rectangle<int> strip (0, 113, 120, 14);
        int differing = 0;
        for (int y = strip.getY(); y < strip.getBottom(); ++y)
            for (int x = 0; x < 120; ++x)
                differing += on.getPixelAt (x, y) != off.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (differing, 10);
    }
}

//==============================================================================
TEST (PandoraKnob, MappingSplitsBetweenTheEnginesAlongTheCurve)
{
    struct Case { float stepped, curve, mash; const char* shares; };
    const Case cases[] = {
        { 0.0f,   0.0f,  0.0f,   "K100 M0" },
        { 50.0f,  0.25f, 0.0f,   "K100 M0" },
        { 60.0f,  0.36f, 0.027f, "K97 M2" },
        { 70.0f,  0.49f, 0.143f, "K85 M14" },
        { 80.0f,  0.64f, 0.45f,  "K54 M45" },
        { 100.0f, 1.0f,  0.946f, "K5 M94" },
    };

    PandoraKnob knob;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stepped);
        knob.setValue (c.stepped);
        const auto& m = knob.getMapping();
        EXPECT_NEAR (m.curve, c.curve, 1e-5f);
        EXPECT_NEAR (m.mashShare, c.mash, 0.002f);
        EXPECT_FLOAT_EQ (m.korruptShare + m.mashShare, 1.0f);
        EXPECT_GE (m.jitter, 0.0f);
        EXPECT_LE (m.jitter, 1.0f);
        EXPECT_EQ (knob.getShareText(), c.shares);
    }

    // Style weights and boost are clamped where used.
    const auto wild = PandoraMapping::of (1.0f, 9.0f, -4.0f, 7.0f, -1.0f, 5.0f);
    const auto edge = PandoraMapping::of (1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    EXPECT_FLOAT_EQ (wild.mashShare, edge.mashShare);
    EXPECT_FLOAT_EQ (wild.jitter, edge.jitter);
    EXPECT_FLOAT_EQ (PandoraMapping::of (2.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f).curve, 1.0f);
}

TEST (PandoraKnob, JitterFromNinetyFlickerFromEightyOnItsOwnGenerator)
{
    // The generator wraps in 32 bits.
    {
        PandoraKnob knob;
        std::uint64_t state = 12345;
        for (int i = 0; i < 50; ++i)
        {
            state = (state * 1103515245ull + 12345ull) & 0xffffffffull;
            EXPECT_EQ (knob.draw(), (int) ((state >> 16) % 100));
        }
    }

    struct Case { float stepped; bool jitters, flickers; };
    const Case cases[] = { { 70.0f, false, false }, { 80.0f, false, true }, { 90.0f, true, true }, { 100.0f, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stepped);
        PandoraKnob knob;
        knob.setSize (120, 130);
        knob.setValue (c.stepped);

        const auto seed = knob.getRandomSeed();
        knob.timerCallback();
        const auto plainStep = (c.stepped / 100.0f + 0.3f) * 0.08f;
        EXPECT_EQ (knob.getRandomSeed() != seed, c.jitters);
        if (! c.jitters)
        {
            EXPECT_FLOAT_EQ (knob.getPulsePhase(), plainStep);
        }

        const auto beforePaint = knob.getRandomSeed();
        pixel_probe::render (knob);
        EXPECT_EQ (knob.getRandomSeed() != beforePaint, c.flickers);
    }
}

TEST (PandoraKnob, DoubleClickResetsValueBoostAndMappingInOneStep)
{
    PandoraKnob knob;
    std::vector<float> reported;
    knob.onValueChange = [&] (float v) { reported.push_back (v); };
    knob.boost = 1.0f;
    knob.setValue (90.0f);
    const auto boosted = knob.getMapping().jitter;

    knob.mouseDoubleClick (mouseAt (knob, 10, 10));
    EXPECT_FLOAT_EQ (knob.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (knob.boost, 0.0f);
    EXPECT_FLOAT_EQ (knob.getMapping().curve, 0.0f);
    EXPECT_FLOAT_EQ (knob.getMapping().jitter, 0.0f);
    EXPECT_EQ (reported, (std::vector<float> { 0.0f }));

    knob.setValue (90.0f);
    EXPECT_LT (knob.getMapping().jitter, boosted) << "the boost is gone from the mapping";
}

//==============================================================================
TEST (KorruptXYGrid, PressesClampToThePadAndOnlyAPressStartsADrag)
{
    KorruptXYGrid grid;
    grid.setSize (400, 400);
    std::vector<juce::Point<float>> reported;
    grid.onPositionChange = [&] (float x, float y) { reported.push_back ({ x, y }); };

    struct Case { float mx, my, x, y; };
    const Case cases[] = {
        { 10.0f, 10.0f, 0.0f, 0.0f },   { 390.0f, 390.0f, 1.0f, 1.0f }, { 200.0f, 105.0f, 0.5f, 0.25f },
        { -50.0f, 200.0f, 0.0f, 0.5f }, { 500.0f, -9.0f, 1.0f, 0.0f },  { 200.0f, 999.0f, 0.5f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mx) + ", " + juce::String (c.my));
        grid.mouseDown (mouseAt (grid, c.mx, c.my));
        EXPECT_TRUE (grid.dragging);
        EXPECT_FLOAT_EQ (grid.xPos, c.x);
        EXPECT_FLOAT_EQ (grid.yPos, c.y);
        EXPECT_EQ (reported.back(), juce::Point<float> (c.x, c.y));
        grid.mouseUp (mouseAt (grid, c.mx, c.my));
        EXPECT_FALSE (grid.dragging);
    }

    // Released: a drag moves nothing and reports nothing.
    const auto count = reported.size();
    grid.mouseDrag (mouseAt (grid, 100.0f, 100.0f));
    EXPECT_FLOAT_EQ (grid.xPos, 0.5f);
    EXPECT_FLOAT_EQ (grid.yPos, 1.0f);
    EXPECT_EQ (reported.size(), count);

    // Pressed: a drag follows.
    grid.mouseDown (mouseAt (grid, 10.0f, 10.0f));
    grid.mouseDrag (mouseAt (grid, 390.0f, 200.0f));
    EXPECT_FLOAT_EQ (grid.xPos, 1.0f);
    EXPECT_FLOAT_EQ (grid.yPos, 0.5f);
}

TEST (KorruptXYGrid, PadsWithNoRoomKeepThePointFiniteAndStillPaint)
{
    struct Case { int w, h; };
    for (const auto& c : { Case { 20, 400 }, Case { 400, 20 }, Case { 0, 0 }, Case { 5, 7 }, Case { 400, 400 } })
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        KorruptXYGrid grid;
        grid.setSize (c.w, c.h);
        grid.mouseDown (mouseAt (grid, 300.0f, 300.0f));
        EXPECT_TRUE (std::isfinite (grid.xPos));
        EXPECT_TRUE (std::isfinite (grid.yPos));
        EXPECT_GE (grid.xPos, 0.0f);
        EXPECT_LE (grid.xPos, 1.0f);
        EXPECT_GE (grid.yPos, 0.0f);
        EXPECT_LE (grid.yPos, 1.0f);
        EXPECT_GE (grid.padArea().getWidth(), 0.0f);
        pixel_probe::render (grid);
    }

    KorruptXYGrid grid;
    grid.setSize (400, 400);
    EXPECT_GT (countOpaque (pixel_probe::render (grid)), 100000);
}

TEST (KorruptXYGrid, WindowIsMadeOnceAndKeepsItsPoint)
{
    std::unique_ptr<KorruptXYGrid> grid;
    std::unique_ptr<juce::DocumentWindow> window;
    int calls = 0;
    showKorruptXYWindow (grid, window, [&] (float, float) { ++calls; });
    ASSERT_NE (grid, nullptr);
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "KORRUPT XY Matrix");
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->isResizable());

    grid->mouseDown (mouseAt (*grid, 10.0f, 10.0f));
    const auto* first = grid.get();
    const auto* firstWindow = window.get();
    window->setVisible (false);
    showKorruptXYWindow (grid, window, [&] (float, float) { calls += 100; });
    EXPECT_EQ (grid.get(), first);
    EXPECT_EQ (window.get(), firstWindow);
    EXPECT_TRUE (window->isVisible());
    EXPECT_FLOAT_EQ (grid->xPos, 0.0f);
    grid->mouseDrag (mouseAt (*grid, 20.0f, 20.0f));
    EXPECT_EQ (calls, 2) << "the first callback stays";

    window->clearContentComponent();
    window.reset();
}
}  // namespace engine_knobs_test
