#include <gtest/gtest.h>

#include "effects/smarteq/SmartEqTestUtil.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"
#include "support/RepaintRecorder.h"

#include <vector>

namespace smarteq_frames_test
{

using namespace smarteq_test;
using test_support::RepaintRecorder;

namespace
{
    struct Clock
    {
        double ms = 10000.0;
        Clock() { SmartEQ::setPaintClock ([this] { return ms; }); }
        ~Clock() { SmartEQ::setPaintClock (nullptr); }
    };

    /** The whole panel as first shown; the first frame after it learns what each light shows
        and draws nothing. */
    juce::Image firstFrame (SmartEQ& eq, RepaintRecorder& window)
    {
        auto frame = window.renderWhole();
        eq.repaintMovingLights();
        window.takeArea();
        return frame;
    }
}

// The panel's frames repaint only the lights the clock moved; painted over the frame before,
// those areas must give what the whole panel painted afresh gives, pixel for pixel.
TEST (SmartEqFrames, RepaintingOnlyTheMovingLightsDrawsTheWholeFrame)
{
    Clock clock;
    SmartEQ eq;
    eq.setBounds (0, 0, 1184, 491);

    // Faders pulsing at several rates and one at its end (steady); knobs blinking, steady lit
    // and dark.
    setKnob (eq.getGainFader (0, false), 3.0);
    setKnob (eq.getGainFader (1, true), -11.0);
    setKnob (eq.getGainFader (2, false), eq.getGainFader (2, false).getMaximum());
    setKnob (eq.getMacroKnob (0, SmartEQ::dynKnob), eq.getMacroKnob (0, SmartEQ::dynKnob).proportionOfLengthToValue (0.7));
    setKnob (eq.getMacroKnob (1, SmartEQ::satKnob), eq.getMacroKnob (1, SmartEQ::satKnob).proportionOfLengthToValue (0.9));
    setKnob (eq.getBandKnob (2, SmartEQ::mixKnob), eq.getBandKnob (2, SmartEQ::mixKnob).proportionOfLengthToValue (0.6));

    RepaintRecorder window (eq);
    auto frame = firstFrame (eq, window);

    for (int f = 1; f <= 90; ++f)
    {
        clock.ms += 1000.0 / 120.0;
        eq.repaintMovingLights();
        juce::RectangleList<int> area;
        frame = window.repaintAsked (frame, area);
        ASSERT_EQ (window.differenceFromWhole (frame), juce::Point<int> (-1, -1)) << "frame " << f;

        // A small part of the panel: a dozen faders' LED rows and a few knobs at most.
        int pixels = 0;
        for (const auto& r : area)
            pixels += r.getWidth() * r.getHeight();
        EXPECT_LT (pixels, eq.getWidth() * eq.getHeight() / 10) << "frame " << f;
    }

    // Nothing moves on a clock that stands still.
    eq.repaintMovingLights();
    EXPECT_TRUE (window.takeArea().isEmpty());

    // A hair later every pulsing LED is a hair brighter or dimmer, but drawn with the same
    // colours, which is the same pixels: nothing to draw either.
    clock.ms += 0.01;
    eq.repaintMovingLights();
    EXPECT_TRUE (window.takeArea().isEmpty());

    // Controls changed from outside repaint themselves, over kept pixels, as a whole paint draws
    // them.
    setKnob (eq.getGainFader (3, true), 9.0);
    setKnob (eq.getMacroKnob (4, SmartEQ::widKnob), eq.getMacroKnob (4, SmartEQ::widKnob).proportionOfLengthToValue (0.8));
    setToggle (eq.getBandToggle (5, SmartEQ::enableToggle), false);
    for (int f = 0; f < 6; ++f)
    {
        ASSERT_TRUE (test_support::runPendingMessages());
        clock.ms += 1000.0 / 120.0;
        eq.repaintMovingLights();
        juce::RectangleList<int> area;
        frame = window.repaintAsked (frame, area);
    }
    EXPECT_EQ (window.differenceFromWhole (frame), juce::Point<int> (-1, -1));
}

// A gain fader's LED pulses through a few hundred sets of colours; each is drawn once over the
// kept well and cap and copied in after that. Copied, it must be what drawing it gives, the
// looks kept must stop growing once the pulse comes round again, and a closed panel lets them go.
TEST (SmartEqFrames, PulsingLedsComeRoundFromKeptLooks)
{
    Clock clock;
    SmartEQ eq;
    eq.setBounds (0, 0, 1184, 491);
    setKnob (eq.getGainFader (0, false), 3.0);
    setKnob (eq.getGainFader (1, true), -11.0);
    setKnob (eq.getGainFader (4, false), 7.5);
    setKnob (eq.getGainFader (5, true), eq.getGainFader (5, true).getMinimum());   // steady

    RepaintRecorder window (eq);
    auto frame = firstFrame (eq, window);

    // Every fader's range is symmetric, so every LED pulses at half a hertz: 240 frames at
    // 120 Hz are one pulse, and the next 240 the same moments of it again.
    constexpr int pulse = 240;
    std::size_t keptAfterOnePulse = 0;
    for (int f = 1; f <= 2 * pulse; ++f)
    {
        clock.ms = 10000.0 + (f % pulse) * 1000.0 / 120.0;
        eq.repaintMovingLights();
        juce::RectangleList<int> area;
        frame = window.repaintAsked (frame, area);
        if (f % 10 == 0 || f == pulse + 1)
        {
            ASSERT_EQ (window.differenceFromWhole (frame), juce::Point<int> (-1, -1)) << "frame " << f;
        }
        if (f == pulse)
            keptAfterOnePulse = eq.keptFaderLedCount();
    }
    EXPECT_GT (keptAfterOnePulse, (std::size_t) 3);
    EXPECT_EQ (eq.keptFaderLedCount(), keptAfterOnePulse);

    // The same frames drawn with nothing kept.
    eq.setKeepingControlPixels (false);
    const auto direct = window.renderWhole();
    eq.setKeepingControlPixels (true);
    EXPECT_EQ (pixel_probe::differences (window.renderWhole(), direct, direct.getBounds()), 0);

    eq.setVisible (false);
    EXPECT_EQ (eq.keptFaderLedCount(), (std::size_t) 0);
    eq.setVisible (true);
    EXPECT_EQ (window.differenceFromWhole (window.renderWhole()), juce::Point<int> (-1, -1));
}

// A window's frames fall on other moments of every pulse (its frame clock is not the pulse's,
// and a busy machine makes them late): the looks still come round, from the first pulses on.
TEST (SmartEqFrames, FramesAtAnyMomentsComeRoundWithinAFewPulses)
{
    Clock clock;
    SmartEQ eq;
    eq.setBounds (0, 0, 1184, 491);
    setKnob (eq.getGainFader (0, false), 3.0);
    setKnob (eq.getGainFader (1, true), -11.0);

    RepaintRecorder window (eq);
    auto frame = firstFrame (eq, window);

    // Frames about 33 ms apart, give or take 10: a pulse of two seconds is 60 of them.
    juce::Random late (125);
    std::vector<std::size_t> keptAfter;
    for (int pulse = 0; pulse < 8; ++pulse)
    {
        for (int f = 0; f < 60; ++f)
        {
            clock.ms += 23.0 + 20.0 * late.nextDouble();
            eq.repaintMovingLights();
            juce::RectangleList<int> area;
            frame = window.repaintAsked (frame, area);
        }
        keptAfter.push_back (eq.keptFaderLedCount());
    }

    EXPECT_EQ (window.differenceFromWhole (frame), juce::Point<int> (-1, -1));
    // Drawn anew in the last half, after the first four pulses: (next to) nothing.
    EXPECT_LE (keptAfter.back() - keptAfter[3], keptAfter[3] / 50) << keptAfter[3] << " then " << keptAfter.back();
}

}  // namespace smarteq_frames_test
