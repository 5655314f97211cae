#pragma once

#include "BenchSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <functional>
#include <vector>

// Message-thread paint timing shared by the face benchmarks: after one untimed warm-up paint, one
// full paint of a component into an image per iteration, in thread CPU time, reported as the mean, 99th-percentile and worst frame
// and the mean's share of the period the face is redrawn at. A row whose mean takes more than
// half its period is marked (over_half_period = 1), and the program then ends with a failure
// (BenchMain.cpp): a face that slow leaves the message thread too little for everything else.
namespace bench
{
    inline constexpr const char* overHalfPeriodCounter = "over_half_period";

    struct PaintFrame
    {
        /** Untimed work of the owner's before each frame (new data, a moved knob). */
        std::function<void (int frame)> prepare;
        /** Timed work before the paint, e.g. the animation tick the frame belongs to. */
        std::function<void()> tick;
    };

    /** Reports the frames' times (thread CPU, microseconds) as every paint row does: the mean, the
        worst and the 99th percentile, the mean's share of the period under `shareCounter`, and the
        over-half-period mark. Sorts the times. */
    inline void reportFrameTimes (benchmark::State& state, std::vector<double>& times, double periodMicros,
                                  const char* shareCounter)
    {
        double total = 0.0, worst = 0.0;
        for (const auto t : times)
        {
            total += t;
            worst = std::max (worst, t);
        }

        const double mean = times.empty() ? 0.0 : total / (double) times.size();
        state.counters["mean_us"] = mean;
        state.counters["worst_us"] = worst;
        // One frame in a hundred is slower than this: the worst alone may be the machine's.
        std::sort (times.begin(), times.end());
        state.counters["p99_us"] = times.empty() ? 0.0 : times[std::min (times.size() - 1, (times.size() * 99) / 100)];
        state.counters[shareCounter] = mean / periodMicros;
        state.counters[overHalfPeriodCounter] = mean > 0.5 * periodMicros ? 1.0 : 0.0;
    }

    inline void paintFrames (benchmark::State& state, juce::Component& component, double periodMicros,
                             const char* shareCounter, const PaintFrame& frame = {})
    {
        juce::Image image (juce::Image::ARGB, std::max (1, component.getWidth()), std::max (1, component.getHeight()), true);
        int frames = 0;
        std::vector<double> times;
        times.reserve ((size_t) state.max_iterations);

        // One frame untimed first: the process's first use of a font scans the font folders and
        // fills the glyph caches, a start-up cost that a running window has long paid.
        {
            juce::Graphics g (image);
            component.paintEntireComponent (g, true);
            image.clear (image.getBounds());
        }

        for (auto _ : state)
        {
            if (frame.prepare)
                frame.prepare (frames);
            const auto start = threadCpuMicros();
            if (frame.tick)
                frame.tick();
            {
                juce::Graphics g (image);
                component.paintEntireComponent (g, true);
            }
            const auto elapsed = threadCpuMicros() - start;
            state.SetIterationTime (elapsed * 1.0e-6);
            times.push_back (elapsed);
            ++frames;
        }

        reportFrameTimes (state, times, periodMicros, shareCounter);
    }
}
