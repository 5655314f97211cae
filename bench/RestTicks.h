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

        double worst = 0.0, total = 0.0;
        int ticks = 0, frames = 0;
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
            worst = std::max (worst, elapsed);
            total += elapsed;
            times.push_back (elapsed);
            ++ticks;
        }

        const double mean = ticks > 0 ? total / ticks : 0.0;
        state.counters["mean_us"] = mean;
        state.counters["worst_us"] = worst;
        std::sort (times.begin(), times.end());
        state.counters["p99_us"] = times.empty() ? 0.0 : times[std::min (times.size() - 1, (times.size() * 99) / 100)];
        state.counters["period_share"] = mean / periodMicros;
        state.counters["frames_per_tick"] = ticks > 0 ? (double) frames / ticks : 0.0;
        state.counters[overHalfPeriodCounter] = mean > 0.5 * periodMicros ? 1.0 : 0.0;
    }
}
