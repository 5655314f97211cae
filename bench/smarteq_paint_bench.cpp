// Message-thread cost of the Smart EQ's face: one full paint of the panel (six columns, every
// knob, fader and switch) per frame against its 120 Hz period, with every LED knob blinking
// and every switch on; and one paint of the response view against its 125 Hz period, with a
// band's gain moving every frame (the curve rebuilt each time) and with the bands still (the
// cached curve).

#include "PaintTiming.h"

#include "effects/smarteq/SmartEQWindows.h"

namespace
{
    void BM_SmartEQ_PanelPaint (benchmark::State& state)
    {
        SmartEQ eq;
        eq.setBounds (0, 0, 1200, 500);
        for (int b = 0; b < SmartEQ::numBands; ++b)
        {
            for (int k = 0; k < SmartEQ::numBandKnobs; ++k)
            {
                auto& knob = eq.getBandKnob (b, (SmartEQ::BandKnob) k);
                knob.setValue (knob.proportionOfLengthToValue (0.75), juce::dontSendNotification);
            }
            for (int t = 0; t < SmartEQ::numBandToggles; ++t)
                eq.getBandToggle (b, (SmartEQ::BandToggle) t).setToggleState (true, juce::dontSendNotification);
            eq.getGainFader (b, false).setValue (3.0, juce::dontSendNotification);
            eq.getGainFader (b, true).setValue (-7.0, juce::dontSendNotification);
        }
        bench::paintFrames (state, eq, 1.0e6 / 120.0, "period_share");
    }

    void paintGraph (benchmark::State& state, bool moving)
    {
        SmartEQ eq;
        SmartEQ::EQGraphPopup::EQGraphView view (&eq);
        view.setSize (900, 470);
        bench::paintFrames (state, view, 1.0e6 / 125.0, "period_share", { [&] (int frame)
        {
            if (moving)
                eq.modifyBand (frame % SmartEQ::numBands, [frame] (SmartEQ::Band& r)
                               { r.gainLeftDb = r.gainRightDb = (float) (frame % 31 - 15); });
        }, {} });
    }

    void BM_SmartEQ_GraphPaint_Moving (benchmark::State& state) { paintGraph (state, true); }
    void BM_SmartEQ_GraphPaint_Still (benchmark::State& state)  { paintGraph (state, false); }
}

// Six hundred frames of the panel, so that its 99th percentile is the sixth slowest and not the
// second, which a single pause of the machine would set.
BENCHMARK (BM_SmartEQ_PanelPaint)->Iterations (600)->UseManualTime();
BENCHMARK (BM_SmartEQ_GraphPaint_Moving)->Iterations (250)->UseManualTime();
BENCHMARK (BM_SmartEQ_GraphPaint_Still)->Iterations (250)->UseManualTime();
