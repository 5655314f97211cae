#include <gtest/gtest.h>

#include "knobs/MasterControlKnob.h"
#include "knobs/MathControlKnob.h"
#include "knobs/MetaControlKnob.h"
#include "knobs/SpatialMaxKnob.h"
#include "knobs/TextureProKnob.h"

#include "support/RepaintRecorder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace macro_face_frames_test
{

// The TexturePro, MathControl and SpatialMax faces advance their animation at every tick but ask
// for a frame only when what they draw has visibly changed since the last frame they asked for.
// Driven tick by tick in a window that records what it is asked to draw: the face on screen
// (the last frame drawn) against the face painted afresh at the same tick.

namespace
{
    int channelDifference (juce::Colour p, juce::Colour q)
    {
        return std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                           std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
    }

    /** The largest difference of one colour channel between two images of one size. */
    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                largest = std::max (largest, channelDifference (da.getPixelColour (x, y), db.getPixelColour (x, y)));
        return largest;
    }

    /** Pixels of `fresh` that differ by more than `levels` from the same pixel of `shown` or,
        with `within` 1, from every pixel next to it too. */
    int pixelsBeyond (const juce::Image& shown, const juce::Image& fresh, int levels, int within)
    {
        const juce::Image::BitmapData ds (shown, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData df (fresh, juce::Image::BitmapData::readOnly);
        int n = 0;
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
            {
                int nearest = 255;
                for (int dy = -within; dy <= within; ++dy)
                    for (int dx = -within; dx <= within; ++dx)
                        if (juce::isPositiveAndBelow (x + dx, fresh.getWidth()) && juce::isPositiveAndBelow (y + dy, fresh.getHeight()))
                            nearest = std::min (nearest, channelDifference (ds.getPixelColour (x + dx, y + dy), df.getPixelColour (x, y)));
                n += nearest > levels ? 1 : 0;
            }
        return n;
    }

    struct Face
    {
        const char* name;
        std::function<std::unique_ptr<MacroSliderKnob>()> make;
        /** Frames at most, per tick, at value 0. */
        float framesPerTick;
        /** Compare each pixel with its neighbours too: the MathControl letters stand on whole
            pixels, so a letter may sit one pixel aside of a fresh paint's between frames. */
        int within;
        /** Pixels allowed beyond the bound at any tick (overlapping antialiased strokes; for
            MathControl, a letter's rounding a pixel diagonally on top of its quarter pixel). */
        int strays;
    };

    const Face faces[] = {
        { "TexturePro", [] { return std::make_unique<TextureProKnob>(); }, 0.75f, 0, 3 },
        { "MathControl", [] { return std::make_unique<MathControlKnob>(); }, 0.3f, 1, 6 },
        { "SpatialMax", [] { return std::make_unique<SpatialMaxKnob>(); }, 0.3f, 0, 3 },
        // At rest only its readout changes, twice a second.
        { "MetaControl", [] { return std::make_unique<MetaControlKnob>(); }, 0.1f, 0, 0 },
    };

    /** A knob in its window, ticked by hand: the frame on screen is the one drawn at the last
        tick that asked for one. */
    struct Ticked
    {
        Ticked (MacroSliderKnob& k, double value, int size = 90) : knob (k)
        {
            knob.stopTimer();
            knob.setSize (size, size);
            knob.slider.setValue (value, juce::dontSendNotification);
            window = std::make_unique<test_support::RepaintRecorder> (knob);
            shown = window->renderWhole();
            window->takeArea();
        }

        /** One tick; whether it asked for a frame (and if so, the frame is drawn). */
        bool tick()
        {
            knob.timerCallback();
            const auto asked = ! window->takeArea().isEmpty();
            if (asked)
                shown = window->renderWhole();
            return asked;
        }

        MacroSliderKnob& knob;
        std::unique_ptr<test_support::RepaintRecorder> window;
        juce::Image shown;
    };
}

TEST (MacroFaceFrames, AtRestFewFramesAndTheScreenNeverFallsVisiblyBehind)
{
    constexpr int ticks = 300;

    for (const auto& face : faces)
    {
        for (const int size : { 65, 90 })
        {
            auto knob = face.make();
            Ticked t (*knob, 0.0, size);
            const auto first = t.shown;

            // First the contrast of what moves: how far the face drifts from its first frame.
            std::vector<juce::Image> fresh;
            std::vector<bool> asked;
            int frames = 0, contrast = 0;
            for (int i = 0; i < ticks; ++i)
            {
                asked.push_back (t.tick());
                frames += asked.back() ? 1 : 0;
                fresh.push_back (t.window->renderWhole());
                contrast = std::max (contrast, largestDifference (first, fresh.back()));
            }

            EXPECT_LE (frames, (int) (face.framesPerTick * ticks)) << face.name << " " << size;
            EXPECT_GT (frames, 0) << face.name << " " << size;
            ASSERT_GT (contrast, 16) << face.name << " " << size << ": the face should move at rest";

            // An edge that moves a quarter of a pixel changes the pixels it crosses by a quarter
            // of its contrast; two levels more for a colour's rounding.
            const int bound = contrast / 4 + 2;
            auto screen = first;
            int worst = 0, worstTick = -1;
            for (int i = 0; i < ticks; ++i)
            {
                if (asked[(size_t) i])
                    screen = fresh[(size_t) i];
                const auto beyond = pixelsBeyond (screen, fresh[(size_t) i], bound, face.within);
                if (beyond > worst)
                    worst = beyond, worstTick = i;
            }
            EXPECT_LE (worst, face.strays) << face.name << " " << size << " at tick " << worstTick << ", bound " << bound;

            // The same check fails on a face that skipped its moves: never drawing again, or
            // drawing only every fifth tick (the MathControl rotors turn no more than a quarter
            // pixel in five ticks: the next test follows them).
            for (const int every : { ticks + 1, 5 })
            {
                screen = first;
                int skipped = 0;
                for (int i = 0; i < ticks; ++i)
                {
                    if ((i + 1) % every == 0)
                        screen = fresh[(size_t) i];
                    skipped = std::max (skipped, pixelsBeyond (screen, fresh[(size_t) i], bound, face.within));
                }
                if (every > ticks || face.within == 0)
                {
                    EXPECT_GT (skipped, face.strays) << face.name << " " << size << " drawn every " << every;
                }
            }
        }
    }
}

TEST (MacroFaceFrames, TheRotorsNeverTurnAQuarterPixelUnseen)
{
    // The MathControl letters stand on whole pixels, so the check above allows them a pixel:
    // here the rotors themselves, measured at the outer rim, against the frame on screen.
    MathControlKnob knob;
    Ticked t (knob, 0.0);
    const float radius = 0.42f * (90.0f - 26.0f - 4.0f);
    float outerShown = knob.outerPhase, innerShown = knob.innerPhase;
    float worstOuter = 0.0f, worstInner = 0.0f;

    for (int i = 0; i < 600; ++i)
    {
        if (t.tick())
            outerShown = knob.outerPhase, innerShown = knob.innerPhase;

        auto apart = [] (float a, float b) { return 2.0f * std::abs (std::sin (0.5f * (a - b))); };
        worstOuter = std::max (worstOuter, radius * apart (knob.outerPhase, outerShown));
        worstInner = std::max (worstInner, 0.72f * radius * apart (knob.innerPhase, innerShown));
    }

    EXPECT_LT (worstOuter, 0.25f);
    EXPECT_LT (worstInner, 0.25f);
    EXPECT_GT (worstOuter, 0.15f);   // it does wait: a frame every tick would leave 0.05
}

TEST (MacroFaceFrames, AtTheTopEveryTickDraws)
{
    for (const auto& face : faces)
    {
        auto knob = face.make();
        Ticked t (*knob, 100.0);
        int frames = 0;
        for (int i = 0; i < 100; ++i)
            frames += t.tick() ? 1 : 0;
        EXPECT_EQ (frames, 100) << face.name;
    }
}

TEST (MacroFaceFrames, MasterProDrawsNothingNewAtLevelZero)
{
    // At level 0 the sky is empty: no tick asks for a frame, and none was needed.
    MasterControlKnob knob;
    knob.stopTimer();
    knob.setSize (90, 90);
    test_support::RepaintRecorder window (knob);
    const auto shown = window.renderWhole();
    window.takeArea();

    int frames = 0;
    for (int i = 0; i < 300; ++i)
    {
        knob.timerCallback();
        frames += window.takeArea().isEmpty() ? 0 : 1;
        if (i % 50 == 49)
        {
            EXPECT_EQ (largestDifference (shown, window.renderWhole()), 0) << i;
        }
    }
    EXPECT_LE (frames, 1);

    // A level draws at once, and from level 1 on every tick draws its twinkling stars.
    knob.setLevel (1);
    EXPECT_FALSE (window.takeArea().isEmpty());
    frames = 0;
    for (int i = 0; i < 100; ++i)
    {
        knob.timerCallback();
        frames += window.takeArea().isEmpty() ? 0 : 1;
    }
    EXPECT_EQ (frames, 100);

    knob.setLevel (0);
    knob.timerCallback();
    window.takeArea();
    knob.setSize (70, 70);
    window.takeArea();
    knob.timerCallback();
    EXPECT_FALSE (window.takeArea().isEmpty());
}

TEST (MacroFaceFrames, AValueOrSizeChangeDrawsAtTheNextTick)
{
    for (const auto& face : faces)
    {
        auto knob = face.make();
        Ticked t (*knob, 0.0);

        auto quietTick = [&t]
        {
            for (int i = 0; i < 50; ++i)
                if (! t.tick())
                    return true;
            return false;
        };

        // A value written without notification, as the owner writes presets and automation,
        // and back.
        ASSERT_TRUE (quietTick()) << face.name;
        knob->slider.setValue (1.0, juce::dontSendNotification);
        EXPECT_TRUE (t.tick()) << face.name;
        knob->slider.setValue (0.0, juce::dontSendNotification);
        EXPECT_TRUE (t.tick()) << face.name;

        ASSERT_TRUE (quietTick()) << face.name;
        knob->setSize (80, 80);
        t.window->takeArea();
        EXPECT_TRUE (t.tick()) << face.name;
    }
}
}
