#include <gtest/gtest.h>

#include "FinalizerFixture.h"
#include "support/MessagePump.h"
#include "support/PixelProbe.h"

#include <ebur128.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace finalizer_meter_test
{

namespace
{
    void tick (TavroFinalizer& fin, int times)
    {
        for (int i = 0; i < times; ++i)
            fin.timerCallback();
    }

    /** A sine at a quarter of the rate, 45 degrees in, whose true peak is `truePeakDb`: its
        samples all lie 3 dB lower, which is all a sample peak sees. */
    std::function<std::pair<float, float> (int)> quarterRateSine (float truePeakDb)
    {
        const float amplitude = std::pow (10.0f, truePeakDb / 20.0f);
        return [amplitude] (int i)
        {
            const float v = amplitude * (float) std::sin (0.5 * juce::MathConstants<double>::pi * i + 0.25 * juce::MathConstants<double>::pi);
            return std::pair (v, v);
        };
    }

    struct Peaks { double truePeak = 0.0, samplePeak = 0.0; };

    /** Runs `blocks` blocks of 512 frames of `wave` through the rig, the reference meter
        measuring what comes out. */
    Peaks referencePeaksOf (FinalizerRig& rig, const std::function<std::pair<float, float> (int)>& wave, int blocks)
    {
        auto* reference = ebur128_init (2, (unsigned long) FinalizerRig::rate, EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_SAMPLE_PEAK);
        std::vector<float> frames (2 * 512);
        for (int block = 0; block < blocks; ++block)
        {
            const auto out = rig.run (512, wave, block * 512);
            for (int i = 0; i < 512; ++i)
            {
                frames[(size_t) (2 * i)] = out.getSample (0, i);
                frames[(size_t) (2 * i + 1)] = out.getSample (1, i);
            }
            ebur128_add_frames_float (reference, frames.data(), 512);
        }

        Peaks peaks;
        ebur128_true_peak (reference, 0, &peaks.truePeak);
        ebur128_sample_peak (reference, 0, &peaks.samplePeak);
        ebur128_destroy (&reference);
        return peaks;
    }
}

TEST (FinalizerMeters, PeaksFallByTheTickWhileTheTruePeakReadoutHolds)
{
    FinalizerRig rig;
    rig.makeNeutral();
    rig.hud.setVisible (true);

    rig.run (64, [] (int i) { return i == 10 ? std::pair (1.0f, 0.5f) : std::pair (0.0f, 0.0f); });
    rig.run (512, [] (int) { return std::pair (0.0f, 0.0f); });
    ASSERT_NEAR (rig.fin.peakLeft.load(), 1.0f, 1.0e-6f);

    float expected = rig.fin.peakLeft.load();
    for (int i = 0; i < 1000; ++i)
    {
        rig.fin.timerCallback();
        expected *= 0.9995f;
        ASSERT_EQ (rig.fin.peakLeft.load(), expected) << "tick " << i;
    }

    // A lone full-scale sample peaks at itself: 0 dBTP, held however long the meters fall.
    EXPECT_NEAR (rig.hud.truePeakDb, 0.0f, 0.01f);
    while (rig.fin.peakLeft.load() >= 1.0e-5f)
        rig.fin.timerCallback();
    EXPECT_NEAR (rig.hud.truePeakDb, 0.0f, 0.01f);

    // A load or PLAY from a stop starts it over at the next block: silence reads as the floor.
    rig.fin.restartLoudness();
    rig.run (512, [] (int) { return std::pair (0.0f, 0.0f); });
    rig.fin.timerCallback();
    EXPECT_EQ (rig.hud.truePeakDb, -100.0f);
}

TEST (FinalizerMeters, TruePeakIsTheReferenceTruePeakOfTheOutputAndAClickStartsItOver)
{
    FinalizerRig rig;
    rig.makeNeutral();
    rig.hud.setVisible (true);
    rig.hud.setSize (260, 280);

    // Peaking at -1 dBTP, its samples at -4 dBFS.
    const auto peaks = referencePeaksOf (rig, quarterRateSine (-1.0f), 94);

    rig.fin.timerCallback();
    EXPECT_NEAR (20.0 * std::log10 (peaks.samplePeak), -4.0, 0.05);
    EXPECT_NEAR (rig.hud.truePeakDb, 20.0 * std::log10 (peaks.truePeak), 0.1);
    EXPECT_NEAR (rig.hud.truePeakDb, -1.0f, 0.15f);
    EXPECT_EQ (rig.hud.truePeakColour (rig.hud.truePeakDb), juce::Colour (0xffff4444)) << "above -1 dBTP";

    // A quieter passage leaves the highest where it was; a click on the readout (not a drag)
    // forgets it at once, and what plays on is measured anew.
    const auto quiet = [] (int i) { const float v = sineFrame (i, 1000.0f, 0.1f).first; return std::pair (v, v); };
    rig.run (512, quiet);
    rig.fin.timerCallback();
    EXPECT_NEAR (rig.hud.truePeakDb, -1.0f, 0.15f);

    const auto at = rig.hud.truePeakRowBounds().getCentre().toFloat();
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(),
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &rig.hud, &rig.hud, now, at, now, 1, false);
    rig.hud.mouseDown (click);
    rig.hud.mouseUp (click);
    EXPECT_EQ (rig.hud.truePeakDb, -100.0f);

    rig.run (512, quiet, 512);
    rig.fin.timerCallback();
    EXPECT_NEAR (rig.hud.truePeakDb, -20.0f, 0.05f);

    // A click elsewhere on the display leaves it alone.
    const auto elsewhere = rig.hud.truePeakRowBounds().getCentre().toFloat().translated (0.0f, 30.0f);
    rig.hud.mouseUp (click.withNewPosition (elsewhere));
    rig.fin.timerCallback();
    EXPECT_NEAR (rig.hud.truePeakDb, -20.0f, 0.05f);
}

TEST (FinalizerMeters, TheMeterViewWarnsWithTheTruePeakTheDisplayShows)
{
    // Sines at a quarter of the rate, 45 degrees in: the samples 3 dB under the true peak. The
    // METER view's warning says the display's figure and shows above -1 dBTP, in its place
    // under the three readouts.
    struct Case { float truePeakDb; bool warns; };
    const Case cases[] = { { 2.7f, true }, { 2.05f, true }, { -0.5f, true }, { -6.0f, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.truePeakDb);
        FinalizerRig rig;
        rig.makeNeutral();
        rig.hud.setVisible (true);

        const auto peaks = referencePeaksOf (rig, quarterRateSine (c.truePeakDb), 20);

        rig.fin.timerCallback();
        EXPECT_NEAR (rig.hud.truePeakDb, 20.0 * std::log10 (peaks.truePeak), 0.1);
        EXPECT_NEAR (rig.hud.truePeakDb, c.truePeakDb, 0.15f);   // the start from silence rings a little above
        EXPECT_EQ (rig.fin.truePeakDb, rig.hud.truePeakDb);
        EXPECT_EQ (rig.fin.truePeakWarning(),
                   c.warns ? "TRUE PEAK: " + juce::String (rig.hud.truePeakDb, 1) + " dBTP" : juce::String());

        // The warning's top outline under the readouts (4 + 70 + 5 + 50 + 8 + 100 + 8 + 45 + 5); without
        // it the correlation bar's dark box starts there.
        const auto image = pixel_probe::draw (400, 400, [&rig] (juce::Graphics& g) { rig.fin.paintMeterView (g, { 0.0f, 0.0f, 400.0f, 400.0f }); });
        const int outline = pixel_probe::count (image, { 150, 293, 100, 5 },
                                                [] (juce::Colour p) { return pixel_probe::nearRgb (p, juce::Colour (0xffff4444), 40); });
        if (c.warns)
            EXPECT_GT (outline, 100);
        else
            EXPECT_EQ (outline, 0);
    }
}

TEST (FinalizerMeters, AHiddenOrMissingDisplayIsLeftAlone)
{
    {
        FinalizerRig rig;
        rig.hud.setVisible (false);
        rig.hud.truePeakDb = 5.0f;
        rig.hud.setHoverText ("x", "y", "z");
        rig.fin.peakLeft = 0.5f;
        tick (rig.fin, 3);
        EXPECT_EQ (rig.hud.truePeakDb, 5.0f);
        EXPECT_TRUE (rig.hud.hoverActive);
        EXPECT_LT (rig.fin.peakLeft.load(), 0.5f);   // the peaks fall all the same
    }
    {
        TavroFinalizer alone (nullptr);
        alone.peakLeft = 0.5f;
        alone.hudButton.triggerClick();
        tick (alone, 3);
        EXPECT_NEAR (alone.peakLeft.load(), 0.5f * std::pow (0.9995f, 3.0f), 1.0e-7f);
    }
}

TEST (FinalizerMeters, AVisibleDisplayGetsTheMeasuredLoudnessAndNoHover)
{
    FinalizerRig rig;
    rig.makeNeutral();
    rig.hud.setVisible (true);
    rig.hud.setHoverText ("INPUT", "-18..18", "gain");

    // A stereo 1 kHz sine at -23 dBFS through the neutral chain: 4 s, past the 3 s window.
    const float amplitude = std::pow (10.0f, -23.0f / 20.0f);
    for (int block = 0; block < 375; ++block)
        rig.run (512, [amplitude] (int i) { const float v = sineFrame (i, 1000.0f, amplitude).first; return std::pair (v, v); },
                 block * 512);
    rig.fin.peakLeft = 0.5f;

    rig.fin.timerCallback();

    EXPECT_FALSE (rig.hud.hoverActive);
    EXPECT_NEAR (rig.hud.integratedLufs, -23.0f, 0.1f);
    EXPECT_NEAR (rig.hud.shortTermLufs, -23.0f, 0.1f);
    EXPECT_NEAR (rig.hud.momentaryLufs, -23.0f, 0.1f);
    EXPECT_NEAR (rig.hud.loudnessRange, 0.0f, 0.1f);
    EXPECT_NEAR (rig.hud.truePeakDb, -23.0f, 0.05f) << "the sine's own peak, not the meters' falling one";

    // The full panel's METER view shows the same values.
    EXPECT_EQ (rig.fin.integratedLufs, rig.hud.integratedLufs);
    EXPECT_EQ (rig.fin.momentaryLufs, rig.hud.momentaryLufs);
}

TEST (FinalizerMeters, SilenceReadsAsTheLowestValueNeverNaN)
{
    FinalizerRig rig;
    rig.makeNeutral();
    rig.hud.setVisible (true);

    // The display before anything was measured, and after seconds of silence.
    EXPECT_EQ (rig.hud.integratedLufs, -100.0f);
    EXPECT_EQ (rig.hud.loudnessRange, 0.0f);

    for (int block = 0; block < 400; ++block)
        rig.run (512, [] (int) { return std::pair (0.0f, 0.0f); });
    rig.fin.timerCallback();

    for (const float value : { rig.hud.integratedLufs, rig.hud.shortTermLufs, rig.hud.momentaryLufs, rig.hud.truePeakDb })
        EXPECT_EQ (value, -100.0f);
    EXPECT_EQ (rig.hud.loudnessRange, 0.0f);

    // What the rows draw: "-100.0 LUFS", never "-inf" or "nan".
    EXPECT_EQ (juce::String (rig.hud.integratedLufs, 1) + " LUFS", "-100.0 LUFS");
}

TEST (FinalizerMeters, ARestartRequestClearsTheIntegratedValueAtTheNextBlock)
{
    FinalizerRig rig;
    rig.makeNeutral();
    rig.hud.setVisible (true);

    auto loud = [] (int i) { const float v = sineFrame (i, 1000.0f, 0.1f).first; return std::pair (v, v); };
    for (int block = 0; block < 100; ++block)
        rig.run (512, loud, block * 512);
    rig.fin.timerCallback();
    const float before = rig.hud.integratedLufs;
    ASSERT_NEAR (before, -20.0f, 0.1f);

    rig.fin.restartLoudness();
    rig.fin.timerCallback();
    EXPECT_EQ (rig.hud.integratedLufs, before) << "nothing changes until the audio side takes the request";

    // Taken even by a bypassed finalizer, which measures nothing.
    rig.fin.bypassed = true;
    rig.run (512, loud);
    rig.fin.timerCallback();
    EXPECT_EQ (rig.hud.integratedLufs, -100.0f);
    EXPECT_EQ (rig.hud.momentaryLufs, -100.0f);

    rig.fin.bypassed = false;
    for (int block = 0; block < 100; ++block)
        rig.run (512, [] (int i) { const float v = sineFrame (i, 1000.0f, 0.01f).first; return std::pair (v, v); }, block * 512);
    rig.fin.timerCallback();
    EXPECT_NEAR (rig.hud.integratedLufs, -40.0f, 0.1f) << "only what followed the restart";
}

TEST (FinalizerMeters, MarkersAgeAndExpireInOrder)
{
    FinalizerRig rig;
    auto marker = [] (int kind, float life) { IssueMarker m; m.kind = kind; m.life = life; return m; };

    // Two entries expiring in the same tick, next to each other and apart.
    rig.fin.issueMarkers = { marker (0, 0.0015f), marker (1, 0.0005f), marker (2, 0.0008f), marker (3, 0.5f), marker (4, 0.0009f) };
    rig.fin.timerCallback();
    ASSERT_EQ (rig.fin.issueMarkers.size(), 2u);
    EXPECT_EQ (rig.fin.issueMarkers[0].kind, 0);
    EXPECT_EQ (rig.fin.issueMarkers[1].kind, 3);
    EXPECT_FLOAT_EQ (rig.fin.issueMarkers[1].rise, 0.008f);

    rig.fin.issueMarkers = { marker (7, 3.0f) };
    tick (rig.fin, 2990);
    EXPECT_EQ (rig.fin.issueMarkers.size(), 1u);
    tick (rig.fin, 20);
    EXPECT_TRUE (rig.fin.issueMarkers.empty());
}
TEST (FinalizerMeters, WithNothingOnScreenOrPlayingTheTicksRunInBatchesThatKeepTime)
{
    FinalizerRig rig;
    rig.makeNeutral();
    double nowMs = 1000.0;
    rig.fin.batchClockMs = [&nowMs] { return nowMs; };
    rig.fin.peakLeft = 1.0f;

    // Off screen, the HUD hidden, nothing playing: the first tick hands over to the batches.
    rig.fin.timerCallback();
    ASSERT_FALSE (rig.fin.isTimerRunning());

    // Each batch runs a tick for every whole millisecond the clock moved, the rest carried to the
    // next; more than a batch holds is dropped, and a batch with no time passed runs none.
    const struct { double advanceMs; int ticks; } steps[] = {
        { 40.0, 40 }, { 0.5, 0 }, { 0.75, 1 }, { 32.75, 33 }, { 250.0, 100 }, { 1.0, 1 },
    };
    float expected = rig.fin.peakLeft.load();
    for (const auto& step : steps)
    {
        nowMs += step.advanceMs;
        for (int i = 0; i < step.ticks; ++i)
            expected *= 0.9995f;

        // The batches run on their timer: the one after the clock's move has run once the peak
        // shows it; the ones after it, the clock standing still, run no tick.
        EXPECT_TRUE (test_support::pumpUntil ([&] { return rig.fin.peakLeft.load() == expected; }))
            << "after " << step.advanceMs << " ms: " << rig.fin.peakLeft.load() << " against " << expected;
        test_support::pumpFor (100);
        EXPECT_EQ (rig.fin.peakLeft.load(), expected) << "no further tick until the clock moves";
    }

    // The HUD shown again: back to a tick a millisecond within a batch.
    rig.hud.setVisible (true);
    EXPECT_TRUE (test_support::pumpUntil ([&] { return rig.fin.isTimerRunning(); }));
}
}  // namespace finalizer_meter_test
