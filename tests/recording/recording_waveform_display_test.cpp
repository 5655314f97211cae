#include <gtest/gtest.h>

#include "RecordingWindowRig.h"
#include "support/PixelProbe.h"
#include "support/RealtimeTrap.h"

#include <cmath>

struct RecordingDisplayProbe
{
    static void keepBackground (RecordingWaveformDisplay& display, bool keep) { display.keepsBackground = keep; }
};

namespace recording_waveform_display_test
{

// The capture panel's waveform display: geometry, wheel zoom and drag scroll, the views'
// overlays and the whole-take overview, drawn into images.
namespace
{
    using pixel_probe::count;

    constexpr int displayWidth = 400, displayHeight = 200;   // ruler on: x0 32, pw 366, ph 180, cy 92

    struct WaveRig : RecordingWindowRig
    {
        RecordingWindow& w = *window;
        RecordingWaveformDisplay& display = window->waveformDisplay;

        WaveRig() { display.setSize (displayWidth, displayHeight); }

        /** A finished take whose two channels are both `mono`, recorded through the capture. */
        void takeOf (const std::vector<float>& mono)
        {
            w.beginRecording();
            for (size_t done = 0; done < mono.size(); done += 8192)
            {
                const auto n = (int) std::min<size_t> (8192, mono.size() - done);
                w.pushSamples (mono.data() + done, mono.data() + done, n);
            }
            w.finishRecording();
        }

        juce::Image image() { return pixel_probe::render (display); }

        juce::MouseEvent at (float x)
        {
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto now = juce::Time::getCurrentTime();
            const juce::Point<float> p (x, 50.0f);
            return juce::MouseEvent (source, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                     &display, &display, now, p, now, 1, false);
        }

        void wheel (float x, float deltaY)
        {
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            display.mouseWheelMove (at (x), details);
        }

        /** A recorded take of `frames` frames at `value`, with one sample of `spike` at `spikeAt`. */
        void record (size_t frames, float value, size_t spikeAt = 0, float spike = 0.0f)
        {
            w.beginRecording();
            pushRun (spikeAt, value);
            if (spike != 0.0f)
            {
                w.pushSamples (&spike, &spike, 1);
                --frames;
            }
            pushRun (frames - spikeAt, value);
        }

        void pushRun (size_t frames, float value)
        {
            const std::vector<float> block (8192, value);
            while (frames > 0)
            {
                const auto n = (int) std::min<size_t> (frames, block.size());
                w.pushSamples (block.data(), block.data(), n);
                frames -= (size_t) n;
            }
        }
    };

    bool clipText (juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 110 && c.getBlue() < 110; }
}

TEST (RecordingWaveformDisplay, PlotEdgesFollowTheTimeRuler)
{
    WaveRig rig;
    const struct { bool ruler; int left, bottom, right; } cases[] = {
        { true, 32, displayHeight - 18, displayWidth - 2 },
        { false, 6, displayHeight - 6, displayWidth - 2 },
    };
    for (const auto& row : cases)
    {
        rig.w.displayOptions.showTimeRuler = row.ruler;
        const auto p = rig.display.plot();
        EXPECT_EQ (p.x0, row.left);
        EXPECT_EQ (p.ph + 2, row.bottom);
        EXPECT_EQ (p.x0 + p.pw, row.right);
        EXPECT_EQ (p.cy, p.ph / 2 + 2);
    }

    // A tiny component gives an empty plot and paints without trouble.
    rig.display.setSize (3, 2);
    EXPECT_EQ (rig.display.plot().pw, 0);
    EXPECT_EQ (rig.display.plot().ph, 0);
    for (int mode = 0; mode < 5; ++mode)
    {
        rig.w.displayOptions.waveformDisplayMode = mode;
        rig.image();
    }
}

TEST (RecordingWaveformDisplay, TitlesAndTimeLabels)
{
    WaveRig rig;
    EXPECT_EQ (rig.display.titleText(), "WAVEFORM");
    const auto live = rig.display.timeLabels();
    EXPECT_EQ (live[0], "0.00s");
    EXPECT_EQ (live[5], juce::String (366.0 / 44100.0, 2) + "s");

    rig.takeOf (std::vector<float> (88200, 0.1f));   // 2 s at 44100
    const char* titles[] = { "RECORDED", "RECORDED", "RECORDED", "SPECTROGRAM", "FULL RECORDING" };
    for (int mode = 0; mode < 5; ++mode)
    {
        rig.w.displayOptions.waveformDisplayMode = mode;
        EXPECT_EQ (rig.display.titleText(), titles[mode]);
    }
    EXPECT_EQ (rig.display.timeLabels()[5], "2.00s");
    rig.w.waveformZoom = 4.0f;
    rig.w.waveformScroll = 0.5f;
    const auto zoomed = rig.display.timeLabels();
    EXPECT_EQ (zoomed[0], "1.00s");
    EXPECT_EQ (zoomed[5], "1.50s");
}

TEST (RecordingWaveformDisplay, WheelZoomsAroundTheMouse)
{
    WaveRig rig;
    rig.wheel (100.0f, 1.0f);
    EXPECT_FLOAT_EQ (rig.w.waveformZoom, 1.0f) << "no take: the wheel does nothing";

    rig.takeOf (std::vector<float> (10000, 0.1f));
    for (int i = 0; i < 8; ++i)
        rig.wheel (0.0f, 1.0f);
    EXPECT_NEAR (rig.w.waveformZoom, std::pow (1.2f, 8.0f), 1.0e-3f);
    EXPECT_EQ (juce::String (rig.w.waveformZoom, 1), "4.3");
    EXPECT_FLOAT_EQ (rig.w.waveformScroll, 0.0f) << "zoom at the left edge keeps the scroll";

    // At the right edge the sample there stays: the scroll grows by 1/old - 1/new.
    const float old = rig.w.waveformZoom;
    rig.wheel ((float) displayWidth, 1.0f);
    EXPECT_NEAR (rig.w.waveformScroll, 1.0f / old - 1.0f / rig.w.waveformZoom, 1.0e-6f);

    for (int i = 0; i < 40; ++i)
        rig.wheel (200.0f, 1.0f);
    EXPECT_FLOAT_EQ (rig.w.waveformZoom, 64.0f);
    EXPECT_LE (rig.w.waveformScroll, 1.0f - 1.0f / 64.0f);
    for (int i = 0; i < 60; ++i)
        rig.wheel (200.0f, -1.0f);
    EXPECT_FLOAT_EQ (rig.w.waveformZoom, 1.0f);
    EXPECT_FLOAT_EQ (rig.w.waveformScroll, 0.0f);

    // The zoom bar shows above zoom 1 only: its thumb is cyan in the plot's lower right.
    auto thumb = [] (juce::Colour c) { return c.getBlue() > 150 && c.getGreen() > 150 && c.getRed() < 100; };
    const juce::Rectangle<int> bar { 32 + 366 - 146 - 4, 172, 146, 8 };
    EXPECT_EQ (count (rig.image(), bar, thumb), 0);
    rig.w.waveformZoom = 2.0f;
    EXPECT_GT (count (rig.image(), bar, thumb), 100);
}

TEST (RecordingWaveformDisplay, DragScrollsOnlyWhenZoomed)
{
    const struct { float zoom; float endScroll; bool drags; } cases[] = { { 2.0f, 0.5f, true }, { 1.0f, 0.0f, false }, { 4.0f, 0.25f, true } };
    for (const auto& row : cases)
    {
        WaveRig rig;
        rig.takeOf (std::vector<float> (10000, 0.1f));
        rig.w.waveformZoom = row.zoom;
        rig.display.mouseDown (rig.at ((float) displayWidth));
        EXPECT_EQ (rig.display.isDraggingView, row.drags) << row.zoom;
        rig.display.mouseDrag (rig.at (0.0f));
        EXPECT_FLOAT_EQ (rig.w.waveformScroll, row.endScroll) << row.zoom;
        rig.display.mouseUp (rig.at (0.0f));
        EXPECT_FALSE (rig.display.isDraggingView);
    }
}

TEST (RecordingWaveformDisplay, ClippingHighlightInTheTraceViewsOnly)
{
    const struct { bool take; int mode; bool highlight; bool option; } cases[] = {
        { true, 0, true, true },  { true, 1, true, true },  { true, 2, true, true },
        { true, 3, false, true }, { true, 4, false, true }, { false, 0, true, true },
        { true, 0, false, false },
    };
    for (const auto& row : cases)
    {
        WaveRig rig;
        if (row.take)
        {
            std::vector<float> take (5000, 0.2f);
            take[2500] = 0.995f;
            rig.takeOf (take);
        }
        else
        {
            rig.w.analysis->monoScopeRing[(size_t) (rig.w.analysis->monoScopeWriteIndex + 4000) % 4096] = -0.995f;
        }
        rig.w.displayOptions.waveformDisplayMode = row.mode;
        rig.w.displayOptions.showClippingHighlight = row.option;

        const auto image = rig.image();
        const std::string where = std::to_string (row.mode) + (row.take ? " take" : " live");
        EXPECT_EQ (count (image, { 32 + 366 - 70, 6, 66, 14 }, clipText) > 5, row.highlight) << where;
        // The red wash over an empty part of the plot.
        EXPECT_EQ (image.getPixelAt (32 + 186, 30).getRed() > 45, row.highlight) << where;
    }
}

TEST (RecordingWaveformDisplay, SpectrogramLabelsStopAtNyquist)
{
    const struct { int rate; std::vector<int> shown, hidden; } cases[] = {
        { 44100, { 100, 5000, 10000, 20000 }, {} },
        { 16000, { 100, 1000, 5000 }, { 10000, 20000 } },
        { 4000, { 20000 }, {} },   // below 8000 the labels assume 22050 Hz
    };
    for (const auto& row : cases)
    {
        WaveRig rig;
        rig.w.sampleRate = row.rate;
        rig.w.displayOptions.waveformDisplayMode = 3;
        const auto image = rig.image();
        const float nyquist = row.rate < 8000 ? 22050.0f : 0.5f * (float) row.rate;

        auto labelPixels = [&] (int f, float atNyquist)
        {
            const int y = (int) (182.0f - (float) f / atNyquist * 180.0f);
            return count (image, { 32 + 366 - 25, y - 4, 24, 8 }, [] (juce::Colour c) { return c.getBrightness() > 0.6f; });
        };
        for (int f : row.shown)
            EXPECT_GT (labelPixels (f, nyquist), 3) << row.rate << " " << f;
        for (int f : row.hidden)
            EXPECT_EQ (labelPixels (f, 22050.0f), 0) << row.rate << " " << f;
    }
}

TEST (RecordingWaveformDisplay, SpectrogramColoursFollowTheHistory)
{
    WaveRig rig;
    auto& analysis = *rig.w.analysis;
    rig.w.displayOptions.waveformDisplayMode = 3;
    rig.w.displayOptions.showWaveformGrid = false;
    analysis.resetDisplays();
    const auto quiet = rig.image();
    // Background of the coldest level, 0xff0a0a30, in the middle of the plot.
    EXPECT_TRUE (pixel_probe::nearRgb (quiet.getPixelAt (100, 60), juce::Colour (0xff0a0a30), 6));

    // The newest frame at full level comes in at the right edge, white from band 0 up.
    analysis.monoSpectrumDb.fill (0.0f);
    analysis.updateSpectrogramHistory();
    const auto loud = rig.image();
    EXPECT_TRUE (pixel_probe::nearRgb (loud.getPixelAt (32 + 365, 120), juce::Colours::white, 6));
    EXPECT_TRUE (pixel_probe::nearRgb (loud.getPixelAt (100, 60), juce::Colour (0xff0a0a30), 6));
}

TEST (RecordingWaveformDisplay, OverviewTextsAndMarks)
{
    EXPECT_EQ (RecordingWaveformDisplay::formatOverviewTime (75.5, true), "1:15");
    EXPECT_EQ (RecordingWaveformDisplay::formatOverviewTime (65.0, true), "1:05");
    EXPECT_EQ (RecordingWaveformDisplay::formatOverviewTime (0.5, false), "0.5s");
    EXPECT_EQ (RecordingWaveformDisplay::takeSizeText (441000), "3.4 MB");
    EXPECT_EQ (RecordingWaveformDisplay::takeSamplesText (441000), "441k samples");

    const struct { size_t frames; int marks; } cases[] = { { (size_t) (75.5 * 44100), 11 }, { 22050, 2 }, { 3 * 44100 + 100, 5 } };
    for (const auto& row : cases)
    {
        WaveRig rig;
        rig.w.displayOptions.waveformDisplayMode = 4;
        rig.w.displayOptions.showWaveformGrid = false;
        EXPECT_GT (count (rig.image(), { 32, 80, 366, 30 }, [] (juce::Colour c) { return pixel_probe::nearRgb (c, juce::Colour (0xff88aacc), 30); }), 20)
            << "empty take: the hint text";

        rig.record (row.frames, 0.1f);
        rig.w.finishRecording();
        ASSERT_EQ (rig.w.capture.takeLength(), row.frames);
        const auto image = rig.image();
        int ticks = 0;
        for (int x = 30; x < displayWidth - 1; ++x)
            ticks += pixel_probe::nearRgb (image.getPixelAt (x, 180), juce::Colour (0xff5a8aaa), 8) ? 1 : 0;
        EXPECT_EQ (ticks, row.marks) << row.frames;
    }
}

TEST (RecordingWaveformDisplay, OverviewFollowsAGrowingTake)
{
    WaveRig rig;
    rig.w.displayOptions.waveformDisplayMode = 4;
    rig.w.displayOptions.showWaveformGrid = false;
    rig.w.displayOptions.showTimeRuler = false;   // x0 6, pw 392, ph 192, cy 98

    // A spike of 0.9 at a tenth of the first part.
    rig.record (100000, 0.05f, 10000, 0.9f);
    auto bright = [] (const juce::Image& image, int x) { return image.getPixelAt (x, 98 - 60).getBrightness() > 0.3f; };
    auto first = rig.image();
    EXPECT_TRUE (bright (first, 6 + (int) (10000.0 / (100000.0 / 392.0))));
    EXPECT_FALSE (bright (first, 6 + 200));

    // The take grows to 400000 frames: the spike moves left.
    rig.pushRun (300000, 0.05f);
    auto grown = rig.image();
    EXPECT_TRUE (bright (grown, 6 + (int) (10000.0 / (400000.0 / 392.0))));
    EXPECT_FALSE (bright (grown, 6 + (int) (10000.0 / (100000.0 / 392.0))));

    // While recording the end marker sits two pixels left of the plot's right edge.
    EXPECT_TRUE (pixel_probe::nearRgb (grown.getPixelAt (6 + 392 - 2, 100), juce::Colour (0xffff4444), 10));

    // A new take draws only itself: the old spike is gone.
    rig.w.finishRecording();
    rig.record (1000, 0.05f);
    rig.w.finishRecording();
    const auto fresh = rig.image();
    for (int x = 6; x < 6 + 392 - 90; ++x)
        EXPECT_FALSE (bright (fresh, x)) << x;
}

TEST (RecordingWaveformDisplay, ATakesLineIsStrokedOnceUntilWhatItShowsChanges)
{
    // A pure tone's take turns at every column, so each of the line's strokes crosses every row
    // there: stroked anew each frame it cost more than the panel's timer period and the window
    // stopped answering. It is stroked again only when the columns, the colours or the size do.
    WaveRig rig;
    rig.w.displayOptions.waveformDisplayMode = 0;
    rig.display.setSize (900, 450);
    std::vector<float> tone (48000 * 5);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) i / 48000.0);
    rig.takeOf (tone);

    const auto differing = [] (const juce::Image& a, const juce::Image& b)
    {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        return n;
    };

    const auto first = rig.image();
    auto again = juce::Image (juce::Image::ARGB, 900, 450, true);
    {
        juce::Graphics g (again);
        testing_rt::RealtimeScope scope;
        rig.display.paintEntireComponent (g, true);
        if (testing_rt::trapAvailable())
        {
            EXPECT_LT (scope.counts().largestAllocation, (std::uint64_t) 256 << 10) << "the line was stroked again";
        }
    }
    EXPECT_EQ (differing (first, again), 0);

    // What the line shows changes: it is drawn anew each time, never the old picture.
    rig.wheel (450.0f, 1.0f);
    const auto zoomed = rig.image();
    EXPECT_GT (differing (first, zoomed), 1000) << "zoomed in";

    rig.wheel (450.0f, -1.0f);
    EXPECT_EQ (differing (first, rig.image()), 0) << "back at the whole take";

    rig.w.displayOptions.waveformColourScheme = 3;
    EXPECT_GT (differing (first, rig.image()), 1000) << "other colours";
    rig.w.displayOptions.waveformColourScheme = 0;

    rig.takeOf (std::vector<float> (tone.size(), 0.0f));
    EXPECT_GT (differing (first, rig.image()), 1000) << "a silent take of the same length";
}

TEST (RecordingWaveformDisplay, TheKeptBackgroundShowsWhatDrawingItAfreshShows)
{
    // Drawn once and kept, the background must be the pixels the same calls give at the
    // display's place in the window, for every plot it is kept for. Drawn afresh, its rounded
    // corners' edge pixels already move by a unit or so with the place the framework draws the
    // display at (the dirty area's corner, a different one each frame); nothing may move more.
    RecordingWindowRig rig;
    auto& w = *rig.window;
    auto& display = w.waveformDisplay;
    std::vector<float> swell (384);
    for (size_t i = 0; i < swell.size(); ++i)
        swell[i] = 0.4f * std::sin (0.03f * (float) i);

    const struct { bool grid, ruler; int width; } cases[] = { { true, true, 443 }, { false, true, 443 }, { true, false, 301 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("grid ") + (c.grid ? "on" : "off") + ", ruler " + (c.ruler ? "on" : "off") + ", width " + juce::String (c.width));
        w.displayOptions.showWaveformGrid = c.grid;
        w.displayOptions.showTimeRuler = c.ruler;
        display.setSize (c.width, display.getHeight());
        w.pushSamples (swell.data(), swell.data(), (int) swell.size());
        rig.ticks (4);

        RecordingDisplayProbe::keepBackground (display, true);
        const auto kept = pixel_probe::render (w);
        RecordingDisplayProbe::keepBackground (display, false);
        EXPECT_EQ (pixel_probe::differences (kept, pixel_probe::render (w), display.getBounds(), 3), 0);
    }
}

TEST (RecordingWaveformDisplay, EachColumnHoldsItsSamplesLowestAndHighest)
{
    // Columns against the samples they cover, at the whole take, in between and at the deepest
    // zoom, including takes short enough that a column holds one sample or repeats it.
    const struct { size_t frames; float zoom, scroll; } cases[] = {
        { 200, 1.0f, 0.0f },        { 200, 64.0f, 0.9f },      { 5000, 1.0f, 0.0f },      { 5000, 64.0f, 0.5f },
        { 300'001, 1.0f, 0.0f },    { 300'001, 4.3f, 0.37f },  { 300'001, 64.0f, 0.98f }, { 2'000'003, 1.0f, 0.0f },
        { 2'000'003, 17.2f, 0.2f },
    };
    juce::Random random (5);
    for (const auto& row : cases)
    {
        WaveRig rig;
        std::vector<float> take (row.frames);
        for (auto& v : take)
            v = random.nextFloat() * 1.4f - 0.7f;
        rig.takeOf (take);
        rig.w.waveformZoom = row.zoom;
        rig.w.waveformScroll = row.scroll;
        rig.image();

        const auto& highs = rig.display.columnHighs();
        const auto& lows = rig.display.columnLows();
        ASSERT_EQ (highs.size(), 366u);
        const int n = (int) row.frames, visible = (int) ((1.0f / row.zoom) * (float) n);
        const int start = std::max (0, std::min ((int) ((float) n * row.scroll), n - visible));
        const float spp = (float) visible / 366.0f;
        int wrong = 0;
        for (int c = 0; c < 366; ++c)
        {
            const int a = start + (int) ((float) c * spp);
            const int b = std::max (std::min (start + (int) ((float) (c + 1) * spp), n), a + 1);
            const auto [lo, hi] = std::minmax_element (take.begin() + a, take.begin() + b);
            wrong += (highs[(size_t) c] != *hi || lows[(size_t) c] != *lo) ? 1 : 0;
        }
        EXPECT_EQ (wrong, 0) << row.frames << " frames at " << row.zoom << "x";
    }
}

TEST (RecordingWaveformDisplay, ATakeIsDrawnAsItsEnvelope)
{
    // A chirp whose crests reach +0.22 and troughs -0.18, noise and a tone: in every column the
    // line view lights the rows from the column's lowest sample to its highest and stays dark
    // well beyond them, whole and zoomed in.
    constexpr int rate = 44100, frames = rate * 5;
    std::vector<float> chirp (frames), noise (frames), tone (frames);
    juce::Random random (121);
    double phase = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        phase += juce::MathConstants<double>::twoPi * (200.0 + 7800.0 * i / frames) / rate;
        chirp[(size_t) i] = 0.02f + 0.2f * (float) std::sin (phase);
        noise[(size_t) i] = random.nextFloat() * 0.8f - 0.4f;
        tone[(size_t) i] = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / rate);
    }

    const struct { const char* name; const std::vector<float>* take; float zoom; } cases[] = {
        { "chirp", &chirp, 1.0f }, { "chirp", &chirp, 3.4f }, { "noise", &noise, 1.0f },
        { "noise", &noise, 6.0f }, { "tone", &tone, 1.0f },   { "tone", &tone, 2.0f },
    };
    for (const auto& row : cases)
    {
        WaveRig rig;   // ruler on: x0 32, pw 366, ph 180, cy 92, amplitude 81
        rig.w.displayOptions.waveformDisplayMode = 0;
        rig.w.displayOptions.showWaveformGrid = false;
        rig.takeOf (*row.take);
        rig.w.waveformZoom = row.zoom;
        rig.w.waveformScroll = row.zoom > 1.0f ? 0.3f : 0.0f;
        const auto image = rig.image();

        const auto& take = *row.take;
        const int visible = (int) ((1.0f / row.zoom) * (float) frames);
        const int start = std::max (0, std::min ((int) ((float) frames * rig.w.waveformScroll), frames - visible));
        const float spp = (float) visible / 366.0f;
        int unlit = 0, litBeyond = 0, columns = 0;
        for (int c = 2; c < 366 - 150; ++c)   // clear of the plot's ends and of the zoom bar
        {
            const int a = start + (int) ((float) c * spp), b = start + (int) ((float) (c + 1) * spp);
            const auto [lo, hi] = std::minmax_element (take.begin() + a, take.begin() + std::max (b, a + 1));
            const int top = (int) std::ceil (92.0f - 81.0f * *hi), bottom = (int) (92.0f - 81.0f * *lo);
            const int x = 32 + c;
            ++columns;
            for (int y = top + 2; y <= bottom - 2; ++y)
                unlit += image.getPixelAt (x, y).getBrightness() < 0.25f ? 1 : 0;
            for (int y : { top - 6, bottom + 6 })
                litBeyond += image.getPixelAt (x, y).getBrightness() > 0.25f ? 1 : 0;
        }
        const auto where = std::string (row.name) + " at " + std::to_string (row.zoom) + "x";
        EXPECT_EQ (unlit, 0) << where << ": rows inside the span left dark";
        EXPECT_LE (litBeyond, columns / 50) << where << ": rows beyond the span lit";
    }
}

TEST (RecordingWaveformDisplay, EveryViewPaintsInTheShownWindow)
{
    WaveRig rig;
    rig.w.displayOptions.waveformDisplayMode = 0;
    rig.record (30000, 0.3f);
    for (int mode = 0; mode < 5; ++mode)
    {
        rig.w.displayOptions.waveformDisplayMode = mode;
        for (int scheme : { 0, 4, 9 })
        {
            rig.w.displayOptions.waveformColourScheme = scheme;
            const auto image = pixel_probe::render (*rig.window);
            EXPECT_GT (count (image, rig.display.getBounds(), [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 50) << mode;
        }
    }
    EXPECT_EQ (RecordingWaveformDisplay::getSchemeColours (9).body, RecordingWaveformDisplay::getSchemeColours (0).body);
    EXPECT_EQ (RecordingWaveformDisplay::getSchemeColours (4).glow, juce::Colour (0xffff0000));
}
}  // namespace recording_waveform_display_test
