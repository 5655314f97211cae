#include <gtest/gtest.h>

#include "RecordingWindowRig.h"

#include "recording/RecordingAnalysis.h"
#include "support/RealtimeTrap.h"

#include <cmath>
#include <memory>
#include <vector>

namespace recording_analysis_test
{

// The recording panel's analysis: frames and transforms on the audio side, the displays' copies
// (smoothing, histories, decay, correlation) on the message side.

namespace
{
    using Spectrum = RecordingAnalysis::Spectrum;

    std::vector<float> sine (int frames, double cyclesPerSample, float level = 1.0f, int start = 0)
    {
        std::vector<float> out ((size_t) frames);
        for (int i = 0; i < frames; ++i)
            out[(size_t) i] = level * (float) std::sin (juce::MathConstants<double>::twoPi * cyclesPerSample * (i + start));
        return out;
    }

    /** The direct correlation of two rings, for comparing with the running one. */
    double directCorrelation (const std::vector<float>& l, const std::vector<float>& r)
    {
        double ll = 0, rr = 0, lr = 0;
        for (size_t i = 0; i < l.size(); ++i)
        {
            const double a = std::clamp (l[i], -1.0f, 1.0f), b = std::clamp (r[i], -1.0f, 1.0f);
            ll += a * a; rr += b * b; lr += a * b;
        }
        const double n = std::sqrt (ll * rr);
        return n > 0.0001 ? std::clamp (lr / n, -1.0, 1.0) : 0.0;
    }
}

TEST (RecordingAnalysis, FramesCompleteInsideABlockAndLeaveTheRestPending)
{
    auto a = std::make_unique<RecordingAnalysis>();
    const auto block = sine (5000, 0.01, 0.5f);
    a->analyseBlock (block.data(), block.data(), 5000);
    a->takeAudio();

    for (auto which : { Spectrum::mono, Spectrum::left, Spectrum::right })
        EXPECT_EQ (a->transformsTaken (which), 2u);
    EXPECT_EQ (a->monoFrameFill(), 904);
    EXPECT_EQ (a->leftFrameFill(), 904);
    EXPECT_EQ (a->rightFrameFill(), 904);

    // The rings hold the newest samples, the mono one their mean.
    EXPECT_EQ (a->monoScopeWriteIndex, 5000 % 4096);
    EXPECT_FLOAT_EQ (a->monoScopeRing[(size_t) (5000 % 4096) - 1], block[4999]);
    EXPECT_EQ (a->stereoScopeWriteIndex, 5000 % 2048);
    EXPECT_FLOAT_EQ (a->stereoScopeLeft[(size_t) (5000 % 2048) - 1], block[4999]);

    // The bins' frequencies: half the rate, or 22050 Hz under 8 kHz.
    EXPECT_FLOAT_EQ (RecordingAnalysis::binFrequency (512, 48000.0), 12000.0f);
    EXPECT_FLOAT_EQ (RecordingAnalysis::binFrequency (512, 4000.0), 512.0f / 1024.0f * 22050.0f);
    EXPECT_FLOAT_EQ (RecordingAnalysis::binFrequency (100, 16000.0), 100.0f / 1024.0f * 8000.0f);
}

TEST (RecordingAnalysis, ABinCentredSineSettlesAtItsMagnitudeAndTheChannelsStopAtZero)
{
    auto a = std::make_unique<RecordingAnalysis>();
    const int bin = 100;
    const auto signal = sine (2048 * 60, bin / 2048.0);

    for (int f = 0; f < 60; ++f)
    {
        a->analyseBlock (signal.data() + f * 2048, signal.data() + f * 2048, 2048);
        a->takeAudio();
    }

    const float expected = 20.0f * std::log10 (511.75f);
    EXPECT_NEAR (a->monoSpectrumDb[(size_t) bin], expected, 0.05f);
    EXPECT_NEAR (a->monoSpectrumDb[(size_t) bin], 54.18f, 0.05f);
    for (const auto* channel : { &a->leftSpectrumDb, &a->rightSpectrumDb })
    {
        EXPECT_NEAR ((*channel)[(size_t) bin], 0.0f, 1.0e-3f);
        EXPECT_LE ((*channel)[(size_t) bin], 0.0f);
    }
    EXPECT_LT (a->monoSpectrumDb[400], 0.0f) << "far from the tone";

    // The smoothing: one frame moves a bin a fifth of the way.
    auto b = std::make_unique<RecordingAnalysis>();
    b->analyseBlock (signal.data(), signal.data(), 2048);
    b->takeAudio();
    EXPECT_NEAR (b->monoSpectrumDb[(size_t) bin], 0.8f * -80.0f + 0.2f * expected, 0.05f);
    EXPECT_NEAR (b->leftSpectrumDb[(size_t) bin], 0.8f * -80.0f, 1.0e-4f);

    // A silent frame reads -80 in every bin, never the log of zero.
    EXPECT_EQ (RecordingAnalysis::magnitudeToDb (0.0f, 0.0f), -80.0f);
    EXPECT_EQ (RecordingAnalysis::magnitudeToDb (0.0001f, 100.0f), -80.0f);
}

TEST (RecordingAnalysis, HistoriesTakeTheLoudestBinOfEachBandAndTheDecayFloorsAtMinus80)
{
    auto a = std::make_unique<RecordingAnalysis>();
    a->monoSpectrumDb.fill (-80.0f);
    a->monoSpectrumDb[13] = 0.0f;     // spectrogram band 1, waterfall band 0
    a->monoSpectrumDb[1023] = -20.0f;  // the last band of both
    a->updateSpectrumHistories();

    EXPECT_EQ (a->spectrogramWriteIndex, 1);
    EXPECT_EQ (a->waterfallWriteIndex, 1);
    EXPECT_EQ (a->spectrogramHistory[0][1], 0.0f);
    EXPECT_EQ (a->spectrogramHistory[0][0], -80.0f);
    EXPECT_EQ (a->spectrogramHistory[0][127], -20.0f);
    EXPECT_EQ (a->waterfallHistory[0][0], 0.0f);
    EXPECT_EQ (a->waterfallHistory[0][63], -20.0f);

    for (int i = 0; i < 255; ++i)
        a->updateSpectrumHistories();
    EXPECT_EQ (a->spectrogramWriteIndex, 0) << "256 frames wrap";
    EXPECT_EQ (a->waterfallWriteIndex, 0) << "64 frames wrap";

    // From 0 dB: a spectrum bin reaches -80 after 16 decay ticks, a history entry after 27.
    a->leftSpectrumDb[5] = 0.0f;
    a->peakHoldDb[5] = 0.0f;
    a->monoScopeRing[7] = 1.0f;
    for (int tick = 1; tick <= 27; ++tick)
    {
        a->decayDisplays();
        if (tick == 15) { EXPECT_GT (a->leftSpectrumDb[5], -80.0f); }
        if (tick == 16) { EXPECT_EQ (a->leftSpectrumDb[5], -80.0f); }
        if (tick == 26) { EXPECT_GT (a->spectrogramHistory[3][1], -80.0f); EXPECT_GT (a->peakHoldDb[5], -80.0f); }
        if (tick == 1) { EXPECT_FLOAT_EQ (a->monoScopeRing[7], 0.7f); }
    }
    EXPECT_EQ (a->spectrogramHistory[3][1], -80.0f);
    EXPECT_EQ (a->waterfallHistory[3][0], -80.0f);
    EXPECT_EQ (a->peakHoldDb[5], -80.0f);
    EXPECT_EQ (a->monoSpectrumDb[13], -80.0f);
}

TEST (RecordingAnalysis, CorrelationOfTheStereoRings)
{
    struct Case { const char* what; float rightScale; float expected; };
    const Case cases[] = { { "identical", 1.0f, 1.0f }, { "negated", -1.0f, -1.0f }, { "silent right", 0.0f, 0.0f } };
    const auto left = sine (3000, 0.013, 0.7f);

    for (const auto& c : cases)
    {
        auto a = std::make_unique<RecordingAnalysis>();
        std::vector<float> right (left.size());
        for (size_t i = 0; i < right.size(); ++i)
            right[i] = left[i] * c.rightScale;
        a->analyseBlock (left.data(), right.data(), (int) left.size());
        a->takeAudio();
        EXPECT_NEAR (a->stereoCorrelation, c.expected, 1.0e-6f) << c.what;
    }

    auto silent = std::make_unique<RecordingAnalysis>();
    const std::vector<float> zeros (512, 0.0f);
    silent->analyseBlock (zeros.data(), zeros.data(), 512);
    silent->takeAudio();
    EXPECT_EQ (silent->stereoCorrelation, 0.0f);

    // A burst keeps counting until it has left the 2048-sample ring.
    auto a = std::make_unique<RecordingAnalysis>();
    const auto burst = sine (100, 0.05, 0.9f);
    std::vector<float> negated (burst);
    for (auto& v : negated) v = -v;
    a->analyseBlock (burst.data(), negated.data(), 100);
    for (int i = 0; i < 2047; ++i)
        a->analyseBlock (zeros.data(), zeros.data(), 1);
    a->takeAudio();
    EXPECT_NEAR (a->stereoCorrelation, -1.0f, 1.0e-6f) << "the burst's last sample is the oldest";
    a->analyseBlock (zeros.data(), zeros.data(), 1);
    a->takeAudio();
    EXPECT_EQ (a->stereoCorrelation, 0.0f);

    // The running sums agree with the direct sum over a long, loud, uneven signal, across wraps
    // and blocks of every size, samples beyond +-1 limited.
    auto running = std::make_unique<RecordingAnalysis>();
    std::vector<float> l (20000), r (20000);
    std::uint32_t seed = 7;
    const auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return (float) (seed >> 8) / 8388608.0f - 1.0f; };
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = 1.5f * next();
        r[i] = 0.3f * l[i] + 0.8f * next();
    }
    size_t done = 0;
    for (const int n : { 1, 31, 32, 64, 2048, 511, 4096, 3 })
    {
        for (int rep = 0; rep < 3 && done + (size_t) n <= l.size(); ++rep)
        {
            running->analyseBlock (l.data() + done, r.data() + done, n);
            done += (size_t) n;
            running->takeAudio();
            const auto from = done >= 2048 ? done - 2048 : 0;
            std::vector<float> ringL (l.begin() + (long) from, l.begin() + (long) done),
                               ringR (r.begin() + (long) from, r.begin() + (long) done);
            ASSERT_NEAR (running->stereoCorrelation, directCorrelation (ringL, ringR), 1.0e-6) << done;
        }
    }
}

TEST (RecordingAnalysis, AResetClearsTheDisplaysAndTheFramesButKeepsTheMonoRing)
{
    auto a = std::make_unique<RecordingAnalysis>();
    const auto block = sine (3000, 0.02, 0.8f);
    a->analyseBlock (block.data(), block.data(), 3000);
    a->takeAudio();
    a->updateSpectrumHistories();
    const float monoBefore = a->monoScopeRing[2000];

    // Frames made before the reset but not yet taken are dropped with it.
    a->analyseBlock (block.data(), block.data(), 2048);
    a->resetDisplays();
    EXPECT_EQ (a->stereoCorrelation, 0.0f);
    EXPECT_EQ (a->stereoScopeWriteIndex, 0);
    EXPECT_EQ (a->spectrogramWriteIndex, 0);
    EXPECT_EQ (a->monoSpectrumDb[50], -80.0f);
    EXPECT_EQ (a->spectrogramHistory[0][5], -80.0f);
    EXPECT_EQ (a->monoScopeRing[2000], monoBefore);

    // Until audio arrives, the timer's hand-over keeps the reset's 0, not the value from before.
    for (int tick = 0; tick < 3; ++tick)
    {
        a->takeAudio();
        EXPECT_EQ (a->stereoCorrelation, 0.0f) << tick;
    }

    // The audio side starts its left and right frames over at its next block; the mono frame
    // goes on.
    const std::vector<float> one (1, 0.25f);
    const int monoFill = a->monoFrameFill();
    a->analyseBlock (one.data(), one.data(), 1);
    EXPECT_EQ (a->leftFrameFill(), 1);
    EXPECT_EQ (a->monoFrameFill(), (monoFill + 1) % 2048);
    a->takeAudio();
    EXPECT_EQ (a->transformsTaken (Spectrum::left), 1u) << "only the frame from before the second block";
    EXPECT_EQ (a->stereoCorrelation, 1.0f);
}

TEST (RecordingAnalysis, TheAudioSideNeitherAllocatesNorLocksAndDropsWhatTheReaderLeaves)
{
    auto a = std::make_unique<RecordingAnalysis>();
    const auto signal = sine (1 << 17, 0.01);
    a->analyseBlock (signal.data(), signal.data(), 64);
    {
        testing_rt::RealtimeScope scope;
        for (int done = 64; done + 512 <= (int) signal.size(); done += 512)
            a->analyseBlock (signal.data() + done, signal.data() + done, 512);
        EXPECT_TRUE (scope.counts().clean());
    }

    // Nobody read for 2.7 s of audio: the hand-over kept what fits and dropped the rest.
    a->takeAudio();
    EXPECT_LE (a->transformsTaken (Spectrum::mono) + a->transformsTaken (Spectrum::left)
                   + a->transformsTaken (Spectrum::right), 24u);
    EXPECT_GT (a->transformsTaken (Spectrum::mono), 0u);

    // Non-finite samples neither stop the correlation nor reach it.
    std::vector<float> bad (2048, std::numeric_limits<float>::quiet_NaN());
    a->analyseBlock (bad.data(), signal.data(), 2048);
    a->analyseBlock (signal.data(), signal.data(), 2048);
    a->takeAudio();
    EXPECT_NEAR (a->stereoCorrelation, 1.0f, 1.0e-6f);
}

TEST (RecordingAnalysis, ThePanelFeedsItFromTheCaptureAndItsTimerDecaysItAfterTenIdleTicks)
{
    RecordingWindowRig rig;
    auto& w = *rig.window;
    auto& a = *w.analysis;

    // SMART GAIN and the input gain come first: the analysis sees what the take gets.
    w.inputGainSlider.setValue (6.0);
    rig.ticks (1);
    const auto tone = sine (4096, 100.0 / 2048.0, 0.25f);
    w.pushSamples (tone.data(), tone.data(), 4096);
    rig.ticks (1);
    EXPECT_EQ (a.transformsTaken (Spectrum::mono), 2u);
    EXPECT_NEAR (a.stereoScopeLeft[4095 % 2048], tone[4095] * std::pow (10.0f, 6.0f / 20.0f), 1.0e-5f);
    EXPECT_EQ (a.spectrogramWriteIndex, 2) << "one history frame a tick";

    const float level = a.monoSpectrumDb[100];
    EXPECT_GT (level, -40.0f);

    // Ticks 2 to 10 after the last loud block lower nothing; the eleventh does.
    rig.ticks (9);
    EXPECT_EQ (a.monoSpectrumDb[100], level);
    rig.ticks (1);
    EXPECT_FLOAT_EQ (a.monoSpectrumDb[100], level - 5.0f);

    // The DISPLAY menu's choices land in the panel's options; showing the panel again resets
    // the displays.
    w.handleDisplayOptionsResult (111);
    EXPECT_FALSE (w.displayOptions.showWaveformGrid);
    w.resetDisplays();
    EXPECT_EQ (a.monoSpectrumDb[100], -80.0f);
    EXPECT_EQ (a.spectrogramWriteIndex, 0);
}
}  // namespace recording_analysis_test
