// Message-thread cost of the capture panel's views: one full paint of the waveform display in
// each of its five views and of the spectrum display in each of its seven, at the panel's
// 900 x 500 size, against the 8 ms period of the panel's timer. Before every frame, untimed, a
// timer period of new input goes through the capture path and the analysis and the panel's
// tick moves the display copies on, so the spectrogram redraws its image and the 3D view its
// frames every time, as they do while recording.

#include "PaintTiming.h"

#include "recording/RecordingAnalysis.h"
#include "recording/RecordingWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <memory>

namespace
{
    constexpr int framesPerTick = 384;   // 8 ms at 48 kHz

    std::unique_ptr<RecordingWindow> shownWindow()
    {
        auto window = std::make_unique<RecordingWindow>();
        window->stopTimer();
        window->setBounds (0, 0, 900, 500);
        window->setVisible (true);
        return window;
    }

    bench::PaintFrame feedEachFrame (RecordingWindow& window)
    {
        return { [&window] (int frame)
        {
            const auto& stimulus = bench::stimulus();
            const int start = bench::blockStart (frame, framesPerTick);
            window.pushSamples (stimulus.left.data() + start, stimulus.right.data() + start, framesPerTick);
            window.analysis->analyseBlock (stimulus.left.data() + start, stimulus.right.data() + start, framesPerTick);
            window.timerCallback();
        }, {} };
    }

    void BM_Recording_WaveformPaint (benchmark::State& state)
    {
        auto window = shownWindow();
        window->displayOptions.waveformDisplayMode = (int) state.range (0);
        bench::paintFrames (state, window->waveformDisplay, 8000.0, "period_share", feedEachFrame (*window));
    }

    /** A finished take of `seconds` at 48 kHz, recorded through the capture path: a pure tone,
        whose line turns at every column, the take the panel drew slowest. */
    void recordTone (RecordingWindow& window, int seconds)
    {
        window.beginRecording();
        std::vector<float> block (8192);
        const auto frames = (size_t) seconds * 48000;
        for (size_t done = 0; done < frames; done += block.size())
        {
            const auto n = std::min (block.size(), frames - done);
            for (size_t i = 0; i < n; ++i)
                block[i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (done + i) / 48000.0);
            window.pushSamples (block.data(), block.data(), (int) n);
        }
        window.finishRecording();
    }

    /** The line view with a finished take shown. Once drawn, the line is kept until what it
        shows changes. */
    void BM_Recording_TakeLinePaint (benchmark::State& state)
    {
        auto window = shownWindow();
        window->showAlert = [] (juce::MessageBoxIconType, const juce::String&, const juce::String&) {};
        window->displayOptions.waveformDisplayMode = 0;
        recordTone (*window, 5);
        bench::paintFrames (state, window->waveformDisplay, 8000.0, "period_share");
    }

    /** A finished take of 5 s and of 300 s (the panel's limit) in the line, peak-and-RMS and
        overview views, idle: each column comes from the take's overview, so both lengths cost
        the same. */
    void BM_Recording_TakeLengthPaint (benchmark::State& state)
    {
        auto window = shownWindow();
        window->showAlert = [] (juce::MessageBoxIconType, const juce::String&, const juce::String&) {};
        window->displayOptions.waveformDisplayMode = (int) state.range (1);
        recordTone (*window, (int) state.range (0));
        bench::paintFrames (state, window->waveformDisplay, 8000.0, "period_share");
    }

    void BM_Recording_SpectrumPaint (benchmark::State& state)
    {
        auto window = shownWindow();
        window->displayOptions.spectrumDisplayMode = (int) state.range (0);
        bench::paintFrames (state, window->spectrumDisplay, 8000.0, "period_share", feedEachFrame (*window));
    }
}

// A thousand frames: the 99th percentile is then the tenth slowest, not the second, which a
// single pause of the machine would set.
BENCHMARK (BM_Recording_WaveformPaint)->DenseRange (0, 4)->Iterations (1000)->UseManualTime();
BENCHMARK (BM_Recording_SpectrumPaint)->DenseRange (0, 6)->Iterations (1000)->UseManualTime();
BENCHMARK (BM_Recording_TakeLinePaint)->Iterations (1000)->UseManualTime();
BENCHMARK (BM_Recording_TakeLengthPaint)->ArgsProduct ({ { 5, 300 }, { 0, 2, 4 } })->Iterations (1000)->UseManualTime();
