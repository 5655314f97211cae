// Message-thread cost of the Smart EQ's face: one full paint of the panel (six columns, every
// knob, fader and switch) per frame against its 120 Hz period, with every LED knob blinking
// and every switch on; and one paint of the response view against its 125 Hz period, with a
// band's gain moving every frame (the curve rebuilt each time) and with the bands still (the
// cached curve).

#include "BenchSupport.h"

#include "effects/smarteq/SmartEQWindows.h"

#include <algorithm>
#include <functional>

namespace
{
    void paintFrames (benchmark::State& state, juce::Component& component, double periodMicros,
                      const std::function<void (int)>& prepare)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        double worst = 0.0, total = 0.0;
        int frames = 0;

        for (auto _ : state)
        {
            prepare (frames);
            const auto start = bench::threadCpuMicros();
            {
                juce::Graphics g (image);
                component.paintEntireComponent (g, true);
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
        state.counters["period_share"] = mean / periodMicros;
    }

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
        paintFrames (state, eq, 1.0e6 / 120.0, [] (int) {});
    }

    void paintGraph (benchmark::State& state, bool moving)
    {
        SmartEQ eq;
        SmartEQ::EQGraphPopup::EQGraphView view (&eq);
        view.setSize (900, 470);
        paintFrames (state, view, 1.0e6 / 125.0, [&] (int frame)
        {
            if (moving)
                eq.modifyBand (frame % SmartEQ::numBands, [frame] (SmartEQ::Band& r)
                               { r.gainLeftDb = r.gainRightDb = (float) (frame % 31 - 15); });
        });
    }

    void BM_SmartEQ_GraphPaint_Moving (benchmark::State& state) { paintGraph (state, true); }
    void BM_SmartEQ_GraphPaint_Still (benchmark::State& state)  { paintGraph (state, false); }
}

BENCHMARK (BM_SmartEQ_PanelPaint)->Iterations (120)->UseManualTime();
BENCHMARK (BM_SmartEQ_GraphPaint_Moving)->Iterations (250)->UseManualTime();
BENCHMARK (BM_SmartEQ_GraphPaint_Still)->Iterations (250)->UseManualTime();
