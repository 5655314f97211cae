// Message-thread cost of the ToneMax, SpatialMax, TexturePro and MasterPro faces at their
// busiest: one animation tick and one full paint into an image per frame, at the two knob sizes
// of the main window, reported against the 30 fps frame period. Every layer is on at the top
// value (lightning, fibres, sparks, shooting stars, spiral). The ToneMax globe moves on every
// tick at 100 %, so its image is recomputed every frame: its row is the uncached worst case.
//
// The Rest rows are the same faces at the value they start at (0), square as the main window
// places them: the mean cost of a tick, with the paint of what the tick asked for, over 300
// ticks (ten seconds at 30 fps), most of which draw nothing new.

#include "PaintTiming.h"
#include "RestTicks.h"

#include "knobs/MasterControlKnob.h"
#include "knobs/OblivionKnob.h"
#include "knobs/SpatialMaxKnob.h"
#include "knobs/TextureProKnob.h"

namespace
{
    template <typename Knob, typename Prepare>
    void paintFrames (benchmark::State& state, Knob& knob, Prepare&& prepare)
    {
        const int side = (int) state.range (0);
        knob.stopTimer();
        knob.setSize (side, side + 30);
        prepare();

        bench::PaintFrame frame;
        frame.tick = [&knob] { knob.timerCallback(); };
        bench::paintFrames (state, knob, 33333.0, "frame_share", frame);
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

    void BM_Rest_ToneMax (benchmark::State& state)     { bench::restFrames<OblivionKnob> (state, 33333.0); }
    void BM_Rest_SpatialMax (benchmark::State& state)  { bench::restFrames<SpatialMaxKnob> (state, 33333.0); }
    void BM_Rest_TexturePro (benchmark::State& state)  { bench::restFrames<TextureProKnob> (state, 33333.0); }
    void BM_Rest_MasterPro (benchmark::State& state)   { bench::restFrames<MasterControlKnob> (state, 33333.0); }
}

BENCHMARK (BM_Paint_ToneMax)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Paint_SpatialMax)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Paint_TexturePro)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Paint_MasterPro)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();

BENCHMARK (BM_Rest_ToneMax)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Rest_SpatialMax)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Rest_TexturePro)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Rest_MasterPro)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
