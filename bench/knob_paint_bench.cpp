// Message-thread cost of the animated knob faces at their busiest, one animation tick and one
// full paint into an image per frame, at the two knob sizes of the main window. Reported
// against the 33 ms frame period. MathControl at 100 %: flickering letters, formulas and
// sparks. MetaControl at 100 % with its energy at the top, written before every tick as the
// owner does: every tendril branch, wave, particle and ray, the overload marks and the shaking
// rings.
//
// The Rest rows are the same faces at the value they start at (0), MetaControl with no energy:
// the mean cost of a tick, with the paint of what the tick asked for, over 300 ticks.

#include "PaintTiming.h"
#include "RestTicks.h"

#include "knobs/MathControlKnob.h"
#include "knobs/MetaControlKnob.h"

#include <functional>
#include <utility>

namespace
{
    /** Ticks and paints the knob once per iteration at its busiest; prepare runs before each
        tick, untimed work of the owner's. */
    template <typename Knob>
    void paintKnob (benchmark::State& state, Knob& knob, std::function<void (int)> prepare)
    {
        const int side = (int) state.range (0);
        knob.stopTimer();
        knob.setSize (side, side);
        knob.slider.setValue (100.0, juce::dontSendNotification);
        bench::paintFrames (state, knob, 33000.0, "frame_share", { std::move (prepare), [&knob] { knob.timerCallback(); } });
    }

    void BM_Paint_MathControl (benchmark::State& state)
    {
        MathControlKnob knob;
        paintKnob (state, knob, [] (int) {});
    }

    void BM_Paint_MetaControl (benchmark::State& state)
    {
        MetaControlKnob knob;
        paintKnob (state, knob, [&knob] (int) { knob.energy = 100.0f; });
    }

    void BM_Rest_MathControl (benchmark::State& state)  { bench::restFrames<MathControlKnob> (state, 33000.0); }
    void BM_Rest_MetaControl (benchmark::State& state)  { bench::restFrames<MetaControlKnob> (state, 33000.0); }
}

BENCHMARK (BM_Paint_MathControl)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Paint_MetaControl)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();

BENCHMARK (BM_Rest_MathControl)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
BENCHMARK (BM_Rest_MetaControl)->Arg (65)->Arg (90)->Iterations (300)->UseManualTime();
