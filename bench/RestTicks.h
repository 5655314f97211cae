#pragma once

#include "PaintTiming.h"

#include "controls/StepTimer.h"

#include "../tests/support/RepaintRecorder.h"

#include <algorithm>
#include <vector>

// What an animated knob costs the window's thread at rest: its tick, and the paint of the areas
// the tick asked for (over the frame before, as the window draws them), averaged over every tick
// whether it asked for a frame or not. The knob stands alone in a window that only records what
// it is asked to draw, at the size the main window gives it.
namespace bench
{
    inline void restTicks (benchmark::State& state, juce::Component& knob, controls::StepTimer& timer,
                           const std::function<void()>& tick, double periodMicros)
    {
        timer.stopTimer();
        test_support::RepaintRecorder window (knob);
        auto image = window.renderWhole();
        window.takeArea();

        int frames = 0;
        std::vector<double> times;
        times.reserve ((size_t) state.max_iterations);

        for (auto _ : state)
        {
            const auto start = threadCpuMicros();
            tick();
            const auto area = window.takeArea();
            if (! area.isEmpty())
            {
                juce::Graphics g (image);
                if (g.reduceClipRegion (area))
                    window.paintEntireComponent (g, true);
                ++frames;
            }
            const auto elapsed = threadCpuMicros() - start;
            state.SetIterationTime (elapsed * 1.0e-6);
            times.push_back (elapsed);
        }

        state.counters["frames_per_tick"] = times.empty() ? 0.0 : (double) frames / (double) times.size();
        reportFrameTimes (state, times, periodMicros, "period_share");
    }

    /** restTicks for a knob of the given side, square as the main window places it, ticked by
        its own timer callback. */
    template <typename Knob>
    void restFrames (benchmark::State& state, double periodMicros)
    {
        Knob knob;
        const int side = (int) state.range (0);
        knob.setSize (side, side);
        restTicks (state, knob, knob, [&knob] { knob.timerCallback(); }, periodMicros);
    }
}
