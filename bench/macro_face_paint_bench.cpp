// Message-thread cost of the ToneMax, SpatialMax, TexturePro and MasterPro faces at their
// busiest: one animation tick and one full paint into an image per frame, at the two knob sizes
// of the main window, reported against the 30 fps frame period. Every layer is on at the top
// value (lightning, fibres, sparks, shooting stars, spiral). The ToneMax globe moves on every
// tick at 100 %, so its image is recomputed every frame: its row is the uncached worst case.

#include "BenchSupport.h"

#include "knobs/MasterControlKnob.h"
#include "knobs/OblivionKnob.h"
#include "knobs/SpatialMaxKnob.h"
#include "knobs/TextureProKnob.h"

#include <algorithm>

namespace
{
    template <typename Knob, typename Prepare>
    void paintFrames (benchmark::State& state, Knob& knob, Prepare&& prepare)
    {
        const int side = (int) state.range (0);
        knob.stopTimer();
        knob.setSize (side, side + 30);
        prepare();

        juce::Image image (juce::Image::ARGB, side, side + 30, true);
        double worst = 0.0, total = 0.0;
        int frames = 0;

        for (auto _ : state)
        {
            const auto start = bench::threadCpuMicros();
            knob.timerCallback();
            {
                juce::Graphics g (image);
                knob.paintEntireComponent (g, true);
            }
            const auto elapsed = bench::threadCpuMicros() - start;
            state.SetIterationTime (elapsed * 1.0e-6);
            worst = std::max (worst, elapsed);
            total += elapsed;
            ++frames;
        }

        const double mean = frames > 0 ? total / frames : 0.0;
        state.counters["mean_us"] = mean;
        state.counters["worst_us"] = worst;
        state.counters["frame_share"] = mean / 33333.0;
    }

    void BM_Paint_ToneMax (benchmark::State& state)
    {
        OblivionKnob knob;
        paintFrames (state, knob, [&knob] { knob.slider.setValue (100.0, juce::dontSendNotification); });
    }

    void BM_Paint_SpatialMax (benchmark::State& state)
    {
        SpatialMaxKnob knob;
        paintFrames (state, knob, [&knob] { knob.slider.setValue (100.0, juce::dontSendNotification); });
    }

    void BM_Paint_TexturePro (benchmark::State& state)
    {
        TextureProKnob knob;
        paintFrames (state, knob, [&knob] { knob.slider.setValue (100.0, juce::dontSendNotification); });
    }

    void BM_Paint_MasterPro (benchmark::State& state)
    {
        MasterControlKnob knob;
        paintFrames (state, knob, [&knob] { knob.setLevel (MasterControlKnob::maxLevel); });
    }
}

BENCHMARK (BM_Paint_ToneMax)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Paint_SpatialMax)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Paint_TexturePro)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Paint_MasterPro)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
