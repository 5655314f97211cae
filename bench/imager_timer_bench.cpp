// The imager's 8 ms timer at its heaviest: a 1024 x 768 picture, a "video" playing at
// QUALITY 100 (so every tick re-runs the motion measure and the analysis), every stage toggle
// on, the display shown. Reported as the tick's mean and worst time against its 8 ms period.

#include "BenchSupport.h"

#include "controls/HeadsUpDisplay.h"
#include "effects/imager/MultiEffectImagerPro.h"

#include <algorithm>
#include <memory>

namespace
{
    juce::Image busyPicture()
    {
        juce::Image image (juce::Image::RGB, 1024, 768, false);
        juce::Random random (3);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (x / 4), (juce::uint8) random.nextInt (256), (juce::uint8) (y / 3)));
        return image;
    }

    void BM_Imager_TimerTick (benchmark::State& state)
    {
        CyanHeadsUpDisplay hud;
        hud.setVisible (true);
        auto panel = std::make_unique<MultiEffectImagerPro> (&hud);
        panel->setSize (600, 231);
        panel->sourceImage = busyPicture();
        panel->sourceName = "busy.png";
        panel->imageLoaded = true;
        panel->qualitySlider.setValue (100.0, juce::sendNotificationSync);
        panel->videoLoaded = panel->videoPlaying = true;
        for (auto* toggle : panel->effectToggles())
            toggle->setToggleState (true, juce::dontSendNotification);

        double worst = 0.0, total = 0.0;
        int runs = 0;
        for (auto _ : state)
        {
            const auto begin = bench::threadCpuMicros();
            panel->timerCallback();
            const auto elapsed = bench::threadCpuMicros() - begin;
            state.SetIterationTime (elapsed * 1.0e-6);
            worst = std::max (worst, elapsed);
            total += elapsed;
            ++runs;
        }

        const double mean = runs > 0 ? total / runs : 0.0;
        state.counters["mean_us"] = mean;
        state.counters["worst_us"] = worst;
        state.counters["period_share"] = mean / 8000.0;
    }
}

BENCHMARK (BM_Imager_TimerTick)->Iterations (300)->UseManualTime();
