/*
 * Paints the finalizer's wave view: a transport strip with clock, keys and position bar, a
 * waveform overview of the loaded audio, and a section with a small spectrum, left and right peak
 * bars, file details and level readouts. paintWavView stacks these three parts from top to bottom
 * and hands each its rectangle. Each part reads the player's atomics (sample rate, length,
 * position, playing, looping) while painting, so a frame shows whatever the player holds at that
 * moment. The static helpers format the clock, pick the health colour and trim the file name for
 * the info box.
 */
#include "effects/finalizer/TavroFinalizer.h"

#include <cmath>

namespace
{
    // The default thickness of 0.5 draws a hairline; callers pass 1.0 for the outer frame.
    void outline (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, float thickness = 0.5f)
    {
        g.setColour (colour);
        g.drawRect (r, thickness);
    }

    // Both gradient stops sit at x 0, so the colour changes only with height, from r's top to its
    // bottom.
    void fillGradient (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom)
    {
        g.setGradientFill (juce::ColourGradient (top, 0.0f, r.getY(), bottom, 0.0f, r.getBottom(), false));
        g.fillRect (r);
    }

    // Truncates the float position toward zero so text boxes start on whole pixels.
    juce::Rectangle<int> box (float x, float y, int w, int h) { return { (int) x, (int) y, w, h }; }

    /** The transport symbols come from a face that has them, whatever the text face lacks. */
    juce::Font symbolFont (float height, int style) { return juce::Font ("DejaVu Sans", height, style); }
}

// Minutes, seconds and hundredths are each truncated; for example, 75.456 s gives "01:15.45".
juce::String TavroFinalizer::formatClock (double seconds)
{
    const int whole = (int) seconds;
    return juce::String::formatted ("%02d:%02d.%02d", (int) (seconds / 60.0), whole % 60, (int) ((seconds - whole) * 100.0));
}

// Above 70 is green, above 40 up to 70 is yellow, and 40 or below is red; a score of exactly 70 is
// yellow.
juce::Colour TavroFinalizer::healthColour (float score)
{
    return juce::Colour (score > 70 ? 0xff00cc66 : score > 40 ? 0xffcccc00 : 0xffcc4444);
}

// Shows at most the first 20 characters.
juce::String TavroFinalizer::infoBoxName (const juce::String& fileName)
{
    return fileName.isEmpty() ? juce::String ("No file") : fileName.substring (0, 20);
}

void TavroFinalizer::paintWavView (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::ColourGradient body (juce::Colour (0xff1a2a3a), 0.0f, area.getY(), juce::Colour (0xff0d1520), 0.0f, area.getBottom(), false);
    body.addColour (0.5, juce::Colour (0xff152535));
    g.setGradientFill (body);
    g.fillRect (area);
    outline (g, area, juce::Colour (0xff3a5a7a), 1.0f);
    // Skips the highlight when the frame is too narrow to leave a positive width inside its
    // 1-pixel borders.
    if (area.getWidth() > 2.0f)
    {
        g.setColour (juce::Colour (0x804a6a8a));
        g.fillRect (area.getX() + 1.0f, (float) (int) area.getY() + 1.0f, area.getWidth() - 2.0f, 1.0f);
    }

    // Clamped to zero size, so a tiny area gives empty parts instead of negative sizes.
    auto inner = juce::Rectangle<float> (area.getX() + 2.0f, area.getY() + 2.0f, juce::jmax (area.getWidth() - 4.0f, 0.0f),
                                         juce::jmax (area.getHeight() - 4.0f, 0.0f));
    // The strip takes up to 50 px, then a 2 px gap, the overview 60% of the rest, another 2 px
    // gap, and the spectrum section the remainder. An inner height of 300 gives strip 50, overview
    // 148.8 and spectrum 97.2.
    const auto strip = inner.removeFromTop (juce::jmin (inner.getHeight(), 50.0f));
    inner.removeFromTop (juce::jmin (inner.getHeight(), 2.0f));
    const auto overview = inner.removeFromTop (0.6f * inner.getHeight());
    inner.removeFromTop (juce::jmin (inner.getHeight(), 2.0f));

    paintTransportStrip (g, strip);
    paintWaveOverview (g, overview);
    paintSpectrumSection (g, inner);
}

void TavroFinalizer::paintTransportKey (juce::Graphics& g, float x, float y, bool tinted, juce::Colour tint)
{
    // Keys are a fixed 22 by 20 px; the tint covers the inside within a 1 px border.
    const juce::Rectangle<float> key { x, y, 22.0f, 20.0f };
    fillGradient (g, key, juce::Colour (0xff3a4a5a), juce::Colour (0xff1a2a3a));
    outline (g, key, juce::Colour (0xff1a2530));
    g.setColour (juce::Colour (0x665a7a9a));
    // Truncating y keeps the one-pixel highlight on a whole pixel row.
    g.fillRect (x + 1.0f, (float) (int) y + 1.0f, 20.0f, 1.0f);
    if (tinted)
    {
        g.setColour (tint.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (x + 1.0f, y + 1.0f, 20.0f, 18.0f);
    }
}

void TavroFinalizer::paintTransportStrip (juce::Graphics& g, juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    fillGradient (g, r, juce::Colour (0xff0a1218), juce::Colour (0xff0d1822));
    outline (g, r, juce::Colour (0xff2a4050));
    g.setColour (juce::Colour (0x4c3a5a70));
    g.fillRect (x, (float) (int) (y + h) - 1.0f, w, 1.0f);

    g.setColour (juce::Colours::black);
    g.fillRect (x + 6.0f, y + 4.0f, 120.0f, 22.0f);
    outline (g, { x + 6.0f, y + 4.0f, 120.0f, 22.0f }, juce::Colour (0xff1a3040));
    outline (g, { x + 6.5f, y + 4.5f, 119.0f, 21.0f }, juce::Colour (0xff0a1520));

    const int rate = playerSampleRate.load();
    const auto length = playerLength.load();
    // A zero rate gives 0 for both times instead of dividing by zero; total also needs a positive
    // length.
    const double t = rate > 0 ? playPosition.load() / rate : 0.0;
    const double total = rate > 0 && length > 0 ? (double) length / rate : 0.0;
    g.setColour (juce::Colour (0xff00cc66));
    g.setFont (juce::Font ("Consolas", 14.0f, juce::Font::bold));
    g.drawText (formatClock (t), box (x + 9.0f, y + 6.0f, 114, 18), juce::Justification::centred, false);

    const bool isPlaying = playing.load(), isLooping = looping.load();
    const juce::Colour idle (0xff8090a0);
    // gap is the space added before a key beyond the 22 px step; nudge shifts only its symbol
    // sideways.
    struct Key { const char* symbol; bool tinted; juce::uint32 tint; juce::Colour colour; float gap; float nudge; };
    // The play key is lit while playing, the stop key while not playing, and the loop key while
    // looping.
    const Key keys[] = {
        { "|\xe2\x97\x80", false, 0, idle, 0.0f, 0.0f },
        { "\xe2\x96\xb6", isPlaying, 0xff00ff66, isPlaying ? juce::Colour (0xff00ff66) : idle, 2.0f, 0.0f },
        { "\xe2\x96\x8c\xe2\x96\x8c", false, 0, idle, 2.0f, -1.0f },
        { "\xe2\x96\xa0", ! isPlaying, 0xffff6644, ! isPlaying ? juce::Colour (0xffff6644) : idle, 2.0f, 0.0f },
        { "\xe2\x96\xb6|", false, 0, idle, 2.0f, 0.0f },
        { "\xe2\x86\xbb", isLooping, 0xff44aaff, isLooping ? juce::Colour (0xff44aaff) : juce::Colour (0xff607080), 6.0f, 0.0f },
    };

    // Starts one step back, so the first pass adds 24 and puts the first key at x + 134, just
    // right of the 120 px clock box. The later keys follow at 158, 182, 206, 230 and 258.
    float kx = x + 134.0f - 24.0f;
    for (size_t i = 0; i < std::size (keys); ++i)
    {
        const auto& key = keys[i];
        kx += (i == 0 ? 24.0f : 22.0f + key.gap);
        paintTransportKey (g, kx, y + 5.0f, key.tinted, juce::Colour (key.tint));
        // Only the last key, the loop key, uses an 11 px plain face; the others use 10 px bold.
        const bool loop = i == std::size (keys) - 1;
        g.setColour (key.colour);
        g.setFont (symbolFont (loop ? 11.0f : 10.0f, loop ? juce::Font::plain : juce::Font::bold));
        g.drawText (juce::String::fromUTF8 (key.symbol), juce::Rectangle<float> (kx + key.nudge, y + 5.0f, 22.0f, 20.0f),
                    juce::Justification::centred, false);
    }

    // The bar starts 12 px past the last key's right edge and ends 8 px short of the strip's right
    // side.
    const float s = kx + 34.0f, u = y + 10.0f, v = x + w - s - 8.0f;
    g.setColour (juce::Colours::black);
    g.fillRect (s, u, v, 10.0f);
    outline (g, { s, u, v, 10.0f }, juce::Colour (0xff1a3040));
    // The filled width is the played fraction of the bar's width. A length below 1 leaves the bar
    // empty, and the handle then sits centred on the bar's start.
    const float filled = length >= 1 ? (float) (playPosition.load() / (double) length) * v : 0.0f;
    if (filled > 0.0f)
        fillGradient (g, { s + 1.0f, u + 1.0f, juce::jmax (0.0f, filled - 2.0f), 8.0f }, juce::Colour (0xff4488cc), juce::Colour (0xff2266aa));
    g.setColour (juce::Colour (0xff88bbee));
    g.fillRect (s + filled - 3.0f, u - 1.0f, 6.0f, 12.0f);
    outline (g, { s + filled - 3.0f, u - 1.0f, 6.0f, 12.0f }, juce::Colour (0xffaaddff));

    g.setColour (juce::Colours::black);
    g.fillRect (x + 6.0f, y + 30.0f, 200.0f, 16.0f);
    outline (g, { x + 6.0f, y + 30.0f, 200.0f, 16.0f }, juce::Colour (0xff1a3040));
    g.setColour (juce::Colour (0xff66aacc));
    g.setFont (juce::Font ("Consolas", 9.0f, juce::Font::plain));
    g.drawText (fileBoxText(), box (x + 10.0f, y + 31.0f, 192, 14),
                juce::Justification::centredLeft, true);

    g.setFont (juce::Font ("Consolas", 8.0f, juce::Font::plain));
    // The rate appears only once a file is loaded, in kHz with one decimal; 44100 shows as
    // "44.1kHz".
    if (length > 0)
    {
        g.setColour (juce::Colour (0xff88ccff));
        g.drawText (juce::String (rate / 1000.0, 1) + "kHz", box (x + 216.0f, y + 32.0f, 50, 12), juce::Justification::centredLeft, true);
    }
    g.setColour (juce::Colour (0xff6688aa));
    g.drawText ("/ " + formatClock (total), box (x + 266.0f, y + 32.0f, 60, 12), juce::Justification::centredLeft, true);
}

void TavroFinalizer::paintWaveOverview (juce::Graphics& g, juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    // The double modulo wraps any index, negative ones included, into range. With 5 presets, for
    // example, -1 becomes ((-1 % 5) + 5) % 5 = 4.
    const auto& preset = colourPresets()[(size_t) (((colourPresetIndex % numColourPresets) + numColourPresets) % numColourPresets)];

    g.setColour (juce::Colours::black);
    g.fillRect (r);
    outline (g, r, juce::Colour (0xff1a2a3a));
    outline (g, { x + 0.5f, y + 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f) }, juce::Colour (0xff0a1520));

    // The header is capped at the panel's height.
    const float header = juce::jmin (h, 14.0f);
    g.setColour (juce::Colour (0xff0a1218));
    g.fillRect (x, y, w, header);
    g.setColour (juce::Colour (0xff1a3040));
    g.fillRect (x, (float) (int) (y + header), w, 1.0f);
    g.setFont (juce::Font ("Consolas", 8.0f, juce::Font::plain));
    g.setColour (preset.colours[0]);
    g.drawText (preset.name, box (x + 4.0f, y + 1.0f, 80, 12), juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (0xff4a6a8a));
    g.drawText ("Z:" + juce::String (zoom, 1) + "x", box (x + w - 100.0f, y + 1.0f, 45, 12), juce::Justification::centredRight, true);
    g.drawText (juce::String ((int) (scrollPosition * 100.0f)) + "%", box (x + w - 50.0f, y + 1.0f, 45, 12),
                juce::Justification::centredRight, true);

    // c is the centre line and k the pixel height of full scale, 48% of the waveform area, so
    // full-scale peaks keep a small margin.
    const float top = y + header, a = h - header, c = top + a / 2.0f, k = 0.48f * a;
    g.setColour (juce::Colour (0xff1a2a3a));
    g.fillRect (x, (float) (int) c, w, 1.0f);
    // One grid column per 50 px; a width of 420 gives 8 columns and 7 lines.
    const int columns = (int) (w / 50.0f);
    g.setColour (juce::Colour (0xff0a1520));
    for (int j = 1; j < columns; ++j)
        g.fillRect ((float) (int) (x + (float) j * w / (float) columns), top, 1.0f, a);

    g.setFont (juce::Font ("Consolas", 7.0f, juce::Font::plain));
    for (float level : { -6.0f, -12.0f })
    {
        // Guide lines are placed linearly in the label: -12 sits at the full-scale height k and -6
        // at half of it.
        const float offset = k * std::abs (level) / 12.0f;
        g.setColour (juce::Colour (0xff0a1a2a));
        g.fillRect (x, (float) (int) (c - offset), w, 1.0f);
        g.fillRect (x, (float) (int) (c + offset), w, 1.0f);
        g.setColour (juce::Colour (0xff2a4a6a));
        g.drawText (juce::String ((int) level), juce::Rectangle<float> ((float) (int) (x + 2.0f), c - offset - 5.0f, 20.0f, 10.0f),
                    juce::Justification::centredLeft, false);
    }

    // The samples are read as one interleaved run, channel after channel within each frame.
    const auto source = wavePlayer.getSource();
    // At least one channel, so the division in sampleAt never divides by zero.
    const int channels = source != nullptr ? juce::jmax (1, source->getNumChannels()) : 1;
    // n counts interleaved samples over the shorter of the source and the player length, so frames
    // beyond either are never read.
    const std::int64_t n = source != nullptr ? (std::int64_t) std::min<std::int64_t> (source->getLength(), playerLength.load()) * channels : 0;
    if (n <= 0)
    {
        g.setColour (juce::Colour (0xff2a4a6a));
        g.setFont (juce::Font ("Consolas", 10.0f, juce::Font::plain));
        g.drawText ("Load audio file", juce::Rectangle<float> (x, top, w, a), juce::Justification::centred, false);
    }
    else
    {
        auto sampleAt = [&] (std::int64_t j) { return source->samples.getSample ((int) (j % channels), (int) (j / channels)); };
        // The window starts at scrollPosition of the run and spans 1/zoom of it. With n 1,000,000,
        // scroll 0.25 and zoom 4, it covers samples 250,000 to 500,000.
        const auto first = (std::int64_t) ((double) n * scrollPosition);
        const auto end = first + (std::int64_t) ((double) n / zoom);
        // step is samples per pixel column over the window clipped to n; a width below 1 counts as
        // 1.
        const double step = (double) (juce::jmin (n, end) - first) / (double) juce::jmax (1.0f, w);

        for (int i = 0; i < (int) w; ++i)
        {
            const auto from = first + (std::int64_t) (i * step);
            // Each column reads one sample beyond its step, clipped at n, so neighbouring columns
            // overlap by one sample and none between them is skipped.
            const auto to = juce::jmin (n, from + (std::int64_t) step + 1);
            // hi and lo start at zero, so every column touches the centre line even when all its
            // samples lie on one side.
            float hi = 0.0f, lo = 0.0f;
            for (auto j = std::max<std::int64_t> (0, from); j < to; ++j)
            {
                const float s = sampleAt (j);
                hi = juce::jmax (hi, s);
                lo = juce::jmin (lo, s);
            }

            const float colTop = c - hi * k, colBottom = c - lo * k;
            // The colour moves from the preset's first colour toward its second as the column's
            // larger absolute peak nears full scale.
            const auto colour = preset.colours[0].interpolatedWith (preset.colours[1], juce::jmin (1.0f, juce::jmax (std::abs (hi), std::abs (lo))));
            // A translucent copy one pixel taller at each end gives the column a soft edge.
            g.setColour (colour.withAlpha ((juce::uint8) 0x4c));
            g.fillRect (x + (float) i, colTop - 1.0f, 1.0f, colBottom - colTop + 2.0f);
            g.setColour (colour);
            g.fillRect (x + (float) i, colTop, 1.0f, colBottom - colTop);
        }
    }

    const auto length = playerLength.load();
    if (length > 0)
    {
        const float p = (float) (playPosition.load() / (double) length);
        // The playhead is drawn only when its fraction lies inside the visible window, scroll to
        // scroll + 1/zoom; its x then scales by zoom.
        if (p >= scrollPosition && p <= scrollPosition + 1.0f / zoom)
        {
            const int px = (int) (x + w * (p - scrollPosition) * zoom);
            g.setColour (preset.colours[4].withAlpha ((juce::uint8) 0x66));
            g.fillRect ((float) (px - 1), top, 1.0f, a);
            g.fillRect ((float) (px + 1), top, 1.0f, a);
            g.setColour (preset.colours[4]);
            g.fillRect ((float) px, top, 1.0f, a);
        }
    }

    if (playing.load())
    {
        g.setColour (juce::Colour (0xff00ff66));
        g.fillEllipse (x + w - 10.0f, top + 4.0f, 6.0f, 6.0f);
    }
}

void TavroFinalizer::paintSpectrumSection (juce::Graphics& g, juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    g.setColour (juce::Colour (0xff0a1218));
    g.fillRect (r);
    outline (g, r, juce::Colour (0xff1a3040));

    auto blackBox = [&] (juce::Rectangle<float> b)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (b);
        outline (g, b, juce::Colour (0xff1a2a3a));
    };

    // The spectrum box takes half the width, the peak box a quarter, and the info box the rest.
    const juce::Rectangle<float> spectrum { x + 4.0f, y + 3.0f, w / 2.0f - 6.0f, 28.0f };
    blackBox (spectrum);
    const float d = (spectrum.getWidth() - 4.0f) / 32.0f;
    // With a loaded file, the 32 bars sample waveOverview; otherwise they animate a sine wave
    // driven by animationTime.
    const bool fromFile = playerLength.load() > 0 && ! waveOverview.empty();
    const auto count = waveOverview.size();
    for (int i = 0; i < 32; ++i)
    {
        // Index i * count / 32 spreads the bars over the whole overview; with count 1000, bar 16
        // reads entry 500.
        const float b = fromFile ? 24.0f * std::abs (waveOverview[((size_t) i * count / 32) % count])
                                 : 24.0f * (0.5f * std::sin (0.5f * (float) i + 3.0f * animationTime) + 0.5f);
        g.setColour (juce::Colour (0xff00aa44).interpolatedWith (juce::Colour (0xffaaaa00), juce::jlimit (0.0f, 1.0f, b / 24.0f)));
        g.fillRect (x + 6.0f + (float) i * d, y + 29.0f - b, d - 1.0f, b);
    }
    g.setColour (juce::Colour (0xff3a5a7a));
    g.setFont (juce::Font ("Consolas", 7.0f, juce::Font::plain));
    g.drawText ("SPECTRUM", box (x + 6.0f, y + 4.0f, 50, 8), juce::Justification::centredLeft, false);

    const float left = peakLeft.load(), right = peakRight.load();
    const juce::Rectangle<float> peaks { spectrum.getRight() + 3.0f, y + 3.0f, w / 4.0f - 4.0f, 28.0f };
    blackBox (peaks);
    const float barWidth = (peaks.getWidth() - 8.0f) / 2.0f;
    const float leftX = peaks.getX() + 2.0f, rightX = peaks.getX() + 4.0f + barWidth;
    g.setColour (juce::Colour (0xff00aa44));
    // Peaks are capped at 1.0, so a bar never exceeds 20 px.
    g.fillRect (leftX, y + 27.0f - 20.0f * juce::jmin (left, 1.0f), barWidth, 20.0f * juce::jmin (left, 1.0f));
    g.fillRect (rightX, y + 27.0f - 20.0f * juce::jmin (right, 1.0f), barWidth, 20.0f * juce::jmin (right, 1.0f));
    g.setColour (juce::Colour (0xff3a5a7a));
    g.setFont (juce::Font ("Consolas", 6.0f, juce::Font::plain));
    g.drawText ("L", box (leftX, y + 5.0f, 10, 8), juce::Justification::centredLeft, false);
    g.drawText ("R", box (rightX, y + 5.0f, 10, 8), juce::Justification::centredLeft, false);

    const float infoX = peaks.getRight() + 3.0f;
    const juce::Rectangle<float> info { infoX, y + 3.0f, x + w - infoX - 4.0f, 28.0f };
    blackBox (info);
    const int infoWidth = (int) info.getWidth() - 6;
    g.setColour (juce::Colour (0xff66aacc));
    g.setFont (juce::Font ("Consolas", 8.0f, juce::Font::plain));
    g.drawText (infoBoxName (loadedFileName),
                box (info.getX() + 3.0f, y + 5.0f, infoWidth, 10), juce::Justification::centredLeft, true);
    const auto length = playerLength.load();
    if (length > 0)
    {
        const int rate = playerSampleRate.load();
        g.setColour (juce::Colour (0xff4a6a8a));
        g.setFont (juce::Font ("Consolas", 7.0f, juce::Font::plain));
        // Duration is whole seconds by integer division; jmax keeps a zero rate from dividing by
        // zero.
        g.drawText (juce::String (rate / 1000.0, 1) + "kHz " + juce::String (playerChannels.load()) + "ch "
                        + juce::String (length / juce::jmax (rate, 1)) + "s",
                    box (info.getX() + 3.0f, y + 17.0f, infoWidth, 10), juce::Justification::centredLeft, true);
    }

    // The readout row appears only when the section is taller than 48 px.
    if (h <= 48.0f)
        return;

    blackBox ({ x + 4.0f, y + 34.0f, w - 8.0f, h - 37.0f });
    // Silence reads -100 dB, and no level reads lower.
    auto toDb = [] (float v) { return v > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (v)) : -100.0f; };
    const float peakDb = toDb (juce::jmax (left, right));
    // Combines the two channel peaks as a root mean square. Left 1.0 and right 0 give peak 0 dB,
    // RMS -3.0 dB and crest 3.0; equal peaks give a crest of 0.
    const float rmsDb = toDb (std::sqrt ((left * left + right * right) / 2.0f));
    g.setFont (juce::Font ("Consolas", 8.0f, juce::Font::plain));
    g.setColour (juce::Colour (0xff4a8aaa));
    const int rowY = (int) (y + 36.0f);
    g.drawText ("RMS:" + juce::String (rmsDb, 1) + "dB", juce::Rectangle<int> ((int) (x + 8.0f), rowY, 80, 12), juce::Justification::centredLeft, true);
    g.drawText ("Peak:" + juce::String (peakDb, 1) + "dB", juce::Rectangle<int> ((int) (x + 94.0f), rowY, 80, 12), juce::Justification::centredLeft, true);
    g.drawText ("Crest:" + juce::String (peakDb - rmsDb, 1) + "dB", juce::Rectangle<int> ((int) (x + 184.0f), rowY, 80, 12),
                juce::Justification::centredLeft, true);

    const float health = mixAnalyser.healthScore;
    // A score of zero or below is not shown.
    if (health > 0.0f)
    {
        g.setColour (healthColour (health));
        g.drawText ("Health:" + juce::String ((int) health) + "%", juce::Rectangle<int> ((int) (x + 284.0f), rowY, 80, 12),
                    juce::Justification::centredLeft, true);
    }
}
