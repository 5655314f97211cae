// Message-thread cost of a panel's frame while it is open and the file plays: the panel's tick
// (what asks for repaints) and the paint of the areas asked for, over the frame before, as the
// window draws them. The whole-panel paint rows measure a paint the open panel rarely needs;
// these measure what it does frame after frame.
//
// - SmartEQ_LightsFrame: the twelve gain faders' LEDs pulsing at several rates and the LED
//   knobs blinking, the clock moving a 120 Hz period a frame;
// - Finalizer_MetersFrame: the compact finalizer panel's width scope following moving
//   levels (the meters' mid and side levels a playing file gives, new each 33 ms tick), the
//   image knobs over it drawn with it;
// - StereoUtility_LampsFrame: the Stereo Utility Max with every silver knob three quarters up,
//   so that every lamp blinks (about six times a second), the panel's 33 ms frames.

#include "PaintTiming.h"

#include "../tests/support/RepaintRecorder.h"

#include "controls/BlinkingLamp.h"
#include "effects/finalizer/FinalizerPanel.h"
#include "effects/smarteq/SmartEQ.h"
#include "effects/stereoutility/StereoUtilityMax.h"

#include <cmath>
#include <vector>

namespace
{
    /** One frame per iteration: `prepare` (untimed), then, timed, `tick` and the paint of the
        areas it asked for over the frame before. Reports as bench::paintFrames does, plus the
        mean share of the component's area painted. */
    void askedFrames (benchmark::State& state, test_support::RepaintRecorder& window, double periodMicros,
                      const std::function<void (int)>& prepare, const std::function<void()>& tick)
    {
        auto image = window.renderWhole();
        window.takeArea();
        double paintedShare = 0.0;
        int frames = 0;
        std::vector<double> times;
        times.reserve ((size_t) state.max_iterations);
        const double wholeArea = (double) window.getWidth() * (double) window.getHeight();

        for (auto _ : state)
        {
            prepare (frames);
            const auto start = bench::threadCpuMicros();
            tick();
            const auto area = window.takeArea();
            {
                juce::Graphics g (image);
                if (g.reduceClipRegion (area))
                    window.paintEntireComponent (g, true);
            }
            const auto elapsed = bench::threadCpuMicros() - start;
            state.SetIterationTime (elapsed * 1.0e-6);
            times.push_back (elapsed);
            ++frames;

            double pixels = 0.0;
            for (const auto& r : area)
                pixels += (double) r.getWidth() * (double) r.getHeight();
            paintedShare += pixels / wholeArea;
        }

        state.counters["painted_share"] = frames > 0 ? paintedShare / frames : 0.0;
        bench::reportFrameTimes (state, times, periodMicros, "period_share");
    }

    void BM_SmartEQ_LightsFrame (benchmark::State& state)
    {
        double clockMs = 10000.0;
        SmartEQ::setPaintClock ([&clockMs] { return clockMs; });
        {
            SmartEQ eq;
            eq.setBounds (0, 0, 1184, 491);
            for (int b = 0; b < SmartEQ::numBands; ++b)
            {
                for (int k = 0; k < SmartEQ::numBandKnobs; ++k)
                {
                    auto& knob = eq.getBandKnob (b, (SmartEQ::BandKnob) k);
                    knob.setValue (knob.proportionOfLengthToValue (0.75), juce::dontSendNotification);
                }
                // Every fader pulsing, each band at its own rate and colour.
                eq.getGainFader (b, false).setValue (-12.0 + 4.0 * b, juce::dontSendNotification);
                eq.getGainFader (b, true).setValue (9.0 - 3.0 * b, juce::dontSendNotification);
            }

            test_support::RepaintRecorder window (eq);
            eq.repaintMovingLights();
            askedFrames (state, window, 1.0e6 / 120.0, [] (int) {}, [&]
            {
                clockMs += 1000.0 / 120.0;
                eq.repaintMovingLights();
            });
        }
        SmartEQ::setPaintClock (nullptr);
    }

    void BM_Finalizer_MetersFrame (benchmark::State& state)
    {
        FinalizerPanel panel (nullptr);
        panel.setSize (1184, 491);
        test_support::RepaintRecorder window (panel);
        auto& scope = panel.widthScope;

        askedFrames (state, window, 33000.0, [&scope] (int frame)
        {
            // Levels as a playing file moves them, new at every tick.
            const auto t = (float) frame * 0.033f;
            scope.targetValues[FinalizerPanel::StereoWidthScope::midLevel] = 0.45f + 0.25f * std::sin (7.1f * t) * std::sin (1.3f * t);
            scope.targetValues[FinalizerPanel::StereoWidthScope::sideLevel] = 0.3f + 0.2f * std::sin (5.3f * t + 1.0f);
        }, [&panel] { panel.timerCallback(); });
    }

    void BM_StereoUtility_LampsFrame (benchmark::State& state)
    {
        double clockMs = 5000.0;
        BlinkingLamp::setClock ([&clockMs] { return clockMs; });
        {
            StereoUtilityMax panel (nullptr);
            panel.setSize (1134, 170);
            for (auto* knob : panel.getAllKnobs())
                knob->setValue (knob->proportionOfLengthToValue (0.75), juce::dontSendNotification);

            test_support::RepaintRecorder window (panel);
            panel.timerCallback();
            askedFrames (state, window, 33000.0, [] (int) {}, [&]
            {
                clockMs += 33.0;
                panel.timerCallback();
            });
        }
        BlinkingLamp::setClock (nullptr);
    }
}

BENCHMARK (BM_SmartEQ_LightsFrame)->Iterations (600)->UseManualTime();
BENCHMARK (BM_Finalizer_MetersFrame)->Iterations (600)->UseManualTime();
BENCHMARK (BM_StereoUtility_LampsFrame)->Iterations (600)->UseManualTime();
