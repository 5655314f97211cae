/*
 * Paints the player panel. First comes the waveform overview, drawn as seven stacked mirrored
 * layers for the zoomed, scrolled window, then the playhead. paintPlayerOverlay then draws badges,
 * side meters, a measured frame rate, scan lines, time and zoom text, and an analysis box with
 * issue markers. The summary texts come from the window* analysis fields, the peakLeft/peakRight
 * atomics and the kinds of issueMarkers. Painting also changes state: every call advances
 * pulsePhase and the frame-rate counters, so animation speed follows the repaint rate.
 */
#include "effects/finalizer/TavroFinalizer.h"

#include <chrono>
#include <cmath>

namespace
{
    // The small offset keeps silence finite: 0 maps to 20·log10(0.0001) = -80 dB. Results are
    // floored at -100.
    float toDb (float value) { return juce::jmax (-100.0f, 20.0f * std::log10 (value + 0.0001f)); }

    // Zero or negative peaks map straight to -100 dB instead of taking a log.
    float peakToDecibels (float peak) { return peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f; }

    void badgeText (juce::Graphics& g, const juce::String& text, float x, float y, float width,
                    juce::Justification justification)
    {
        // Places 12 px of text 1 px down inside a 14 px badge, shortening it with an ellipsis if
        // it is too wide.
        g.drawText (text, juce::Rectangle<int> ((int) x, (int) y + 1, (int) width, 12), justification, true);
    }

    const juce::Colour teal (0xff00aaaa);
}

juce::String TavroFinalizer::formatPlayerTime (float seconds)
{
    // Each part is truncated, not rounded: 75.678 s gives "1:15.67".
    const int whole = (int) seconds;
    return juce::String::formatted ("%d:%02d.%02d", (int) (seconds / 60.0f), whole % 60,
                                    (int) ((seconds - (float) whole) * 100.0f));
}

juce::String TavroFinalizer::formatRateAndChannels (int sampleRate, int channels)
{
    // For example, 44100 Hz with 2 channels gives "44.1k/2ch".
    return juce::String (sampleRate / 1000.0, 1) + "k/" + juce::String (channels) + "ch";
}

juce::String TavroFinalizer::progressText (double position, std::int64_t length)
{
    // Gives the position as a percentage to one decimal. An empty length yields "0.0%" instead of
    // dividing by zero.
    return juce::String (length > 0 ? position * 100.0 / (double) length : 0.0, 1) + "%";
}

juce::Colour TavroFinalizer::levelColour (float db)
{
    // Picks one of three colours by band: above -3 dB, above -12 dB, or anything lower.
    return juce::Colour (db > -3.0f ? 0xffff4444 : db > -12.0f ? 0xffffaa00 : 0xff00ff88);
}

TavroFinalizer::TextAndColour TavroFinalizer::mixSummary() const
{
    if (issueMarkers.empty())
        return { "Mix sounds clean - no major issues", juce::Colour (0xff00ff66) };

    bool clipping = false, crushed = false, phase = false, lowEnd = false, harsh = false;
    for (const auto& marker : issueMarkers)
    {
        // Kinds 0 and 1 both count as clipping. Kinds not tested here never affect the text, so
        // markers of only those kinds fall through to "Clean".
        clipping |= marker.kind == 0 || marker.kind == 1;
        crushed |= marker.kind == 4;
        phase |= marker.kind == 5;
        lowEnd |= marker.kind == 7;
        harsh |= marker.kind == 8;
    }

    const juce::Colour red (0xffff4444), amber (0xffffaa00);
    // The order of the tests sets priority, and only one message is shown. Low-end plus harsh wins
    // first, then each alone, then clipping, compression and phase.
    if (lowEnd && harsh) return { "Muddy lows + Harsh highs - needs EQ work", red };
    if (lowEnd)          return { "Low end buildup detected - sounds muddy", amber };
    if (harsh)           return { "High frequencies harsh - consider de-essing", amber };
    if (clipping)        return { "Clipping detected - reduce gain", red };
    if (crushed)         return { "Over-compressed - dynamics crushed", amber };
    if (phase)           return { "Phase issues - check stereo correlation", amber };
    return { "Clean", juce::Colour (0xff00ff66) };
}

juce::String TavroFinalizer::techSummary() const
{
    const float left = peakLeft.load(), right = peakRight.load();
    // The balance (R - L) / (L + R) lies in [-1, 1], with a floor that stops silence from dividing
    // by zero. For example, L 0.4 and R 0.6 give 0.2, which reads "Panned R"; anything within ±0.1
    // reads "Center".
    const float balance = (right - left) / juce::jmax (left + right, 0.001f);
    const char* side = std::abs (balance) < 0.1f ? "Center" : balance > 0.0f ? "Panned R" : "Panned L";

    auto text = "Peak: " + juce::String (peakToDecibels (juce::jmax (left, right)), 1) + "dB | " + side;
    if (windowMeanAbs > 0.3f)
        text << " | Bass heavy";
    if (windowMeanAbsDiff > 0.4f)
        text << " | Bright";
    return text;
}

juce::String TavroFinalizer::fxSummary() const
{
    juce::String text;
    // A crest factor below 6 dB reads as heavy compression, 6 to 10 dB as light, and anything
    // higher adds nothing.
    if (windowCrestDb < 6.0f)
        text << "Heavy Compression, ";
    else if (windowCrestDb < 10.0f)
        text << "Light Compression, ";
    if (windowCorrelation < 0.5f)
        text << "Stereo Widening, ";
    if (windowMeanAbsDiff > 0.35f)
        text << "EQ Boost (highs), ";
    if (windowMeanAbs > 0.35f)
        text << "EQ Boost (lows), ";
    if (peakToDecibels (juce::jmax (peakLeft.load(), peakRight.load())) > -3.0f)
        text << "Limiting, ";

    // Every phrase ends in ", ", so dropping two characters removes only the trailing separator.
    return text.isEmpty() ? juce::String ("Minimal processing detected") : text.dropLastCharacters (2);
}

//==============================================================================
void TavroFinalizer::paintPlayerView (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (juce::Colour (0xff0a0a12));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colour (0x3000aaff));
    g.drawRoundedRectangle (r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                            juce::jmax (0.0f, r.getHeight() - 2.0f), 3.0f, 1.0f);

    // The inner rectangle is inset 4 px horizontally and 8 px vertically. Widths and heights are
    // clamped at 0 so a tiny panel gives an empty rectangle, not a negative one.
    const juce::Rectangle<float> ir { r.getX() + 4.0f, r.getY() + 8.0f, juce::jmax (0.0f, r.getWidth() - 8.0f),
                                      juce::jmax (0.0f, r.getHeight() - 16.0f) };
    const float cy = ir.getY() + ir.getHeight() * 0.5f;
    const float amplitude = ir.getHeight() * 0.45f;

    // Without an overview, only a placeholder and the centre line are drawn. The playhead and
    // overlay are skipped entirely.
    if (waveOverview.empty())
    {
        g.setColour (juce::Colour (0xff334455));
        g.setFont (juce::Font ("Arial", 11.0f, juce::Font::italic));
        g.drawText ("Load audio file to see waveform", r, juce::Justification::centred, false);
        g.setColour (juce::Colour (0xff2a3a4a));
        g.drawLine (ir.getX(), cy, ir.getRight(), cy, 1.0f);
        return;
    }

    const int n = (int) waveOverview.size();
    // visible is the number of overview points on screen, and offset slides that window by
    // scrollPosition over the rest. For example, n 1000 and zoom 4 give 250 visible, and scroll
    // 0.5 gives offset 375.
    const int visible = (int) ((float) n / zoom);
    const int offset = (int) ((float) (n - visible) * scrollPosition);
    auto indexAt = [&] (float x)
    {
        return juce::jlimit (0, n - 1, offset + (int) ((x - ir.getX()) / ir.getWidth() * (float) visible));
    };

    static const juce::uint32 layerColours[] = { 0xff6633aa, 0xff3366cc, 0xff00aacc, 0xff33cc66,
                                                 0xffcccc33, 0xffcc8833, 0xffcc4466 };
    // Layers are drawn from the smallest (u = 6, scale 0.52) to the full-size u = 0 layer last,
    // with alpha 0.9 - 0.05u. The width test skips all layers when the panel has no inner width.
    for (int u = 6; u >= 0 && ir.getWidth() > 0.0f; --u)
    {
        const float scale = 1.0f - 0.08f * (float) u;
        auto height = [&] (float x)
        {
            const int i = indexAt (x);
            // A slow sine ripple, different for each layer through u + 1, scales the height
            // between 0.61 and 0.79 of the layer's size.
            return (0.7f + 0.09f * std::sin ((float) i * 0.001f * (float) (u + 1))) * scale
                   * waveOverview[(size_t) i] * amplitude;
        };

        juce::Path layer;
        // The path runs along the top edge left to right one pixel at a time, then back along the
        // mirrored bottom edge, and closes into one filled shape.
        layer.startNewSubPath (ir.getX(), cy - height (ir.getX()));
        for (float x = ir.getX() + 1.0f; x < ir.getRight(); x += 1.0f)
            layer.lineTo (x, cy - height (x));
        for (float x = ir.getRight() - 1.0f; x >= ir.getX(); x -= 1.0f)
            layer.lineTo (x, cy + height (x));
        layer.closeSubPath();

        g.setColour (juce::Colour (layerColours[u]).withAlpha (0.9f - 0.05f * (float) u));
        g.fillPath (layer);
    }

    g.setColour (juce::Colour (0xff4a5a6a));
    g.drawLine (ir.getX(), cy, ir.getRight(), cy, 0.5f);

    const auto length = playerLength.load();
    if (length > 0)
    {
        // The playhead x is (fraction of the file - scrollPosition) × width × zoom. It is drawn
        // only inside the inner rectangle, as a 6 px translucent band behind a 2 px line.
        const float x = (float) ((playPosition.load() / (double) length - scrollPosition) * ir.getWidth() * zoom) + ir.getX();
        if (x >= ir.getX() && x <= ir.getRight())
        {
            g.setColour (juce::Colour (0x40ffffff));
            g.fillRect (x - 3.0f, ir.getY(), 6.0f, ir.getHeight());
            g.setColour (juce::Colours::white);
            g.fillRect (x - 1.0f, ir.getY(), 2.0f, ir.getHeight());
        }
    }

    paintPlayerOverlay (g, r, ir, cy);
}

void TavroFinalizer::paintBadge (juce::Graphics& g, float pulse, float x, float y, float w, float h, juce::Colour colour)
{
    g.setColour (colour.withAlpha (pulse * 0.15f));
    g.fillRoundedRectangle (x - 2.0f, y - 2.0f, w + 4.0f, h + 4.0f, 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xee0a1520), 0.0f, y, juce::Colour (0xdd050810), 0.0f, y + h, false));
    g.fillRoundedRectangle (x, y, w, h, 2.0f);
    g.setColour (juce::Colour (0x20ffffff));
    g.drawLine (x + 2.0f, y + 1.0f, x + w - 2.0f, y + 1.0f, 1.0f);
    g.setColour (colour.withAlpha (pulse * 0.3f + 0.4f));
    g.drawRoundedRectangle (x, y, w, h, 2.0f, 1.0f);
}

void TavroFinalizer::paintPlayerOverlay (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> ir, float cy)
{
    // The phase advances by a fixed 0.02 on each paint, so the pulse, which ranges over [0, 1],
    // speeds up with faster repaints.
    pulsePhase += 0.02f;
    const float pulse = 0.5f + 0.5f * std::sin (pulsePhase);

    paintPlayerBadges (g, r, ir, pulse);
    paintSideMeters (g, ir, pulse);
    paintFrameRate (g, r, ir, pulse);

    g.setColour (juce::Colour (0x08000000));
    for (float y = r.getY(); y < r.getBottom(); y += 2.0f)
        g.drawLine (r.getX(), y, r.getRight(), y, 1.0f);

    // The top texts are drawn in the scan lines' colour, so they stay a faint watermark.
    const int rate = juce::jmax (1, playerSampleRate.load());
    const auto position = formatPlayerTime ((float) (playPosition.load() / rate));
    const auto duration = formatPlayerTime ((float) ((double) playerLength.load() / rate));
    g.drawText (position + " / " + duration, juce::Rectangle<int> ((int) (r.getRight() - 100.0f), (int) r.getY() + 3, 95, 12),
                juce::Justification::centredRight, true);
    g.drawText (juce::String (zoom, 1) + "x", juce::Rectangle<int> ((int) r.getX() + 20, (int) r.getY() + 3, 40, 12),
                juce::Justification::centredLeft, true);

    paintAnalysisBox (g, ir, cy);
}

void TavroFinalizer::paintPlayerBadges (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> ir, float pulse)
{
    const int rate = juce::jmax (1, playerSampleRate.load());
    const double position = playPosition.load();
    const auto length = playerLength.load();
    const bool isPlaying = playing.load();
    // bx and by anchor the top-left badge row. zx anchors the right-hand group, starting 150 px
    // from the panel's right edge.
    const float bx = r.getX() + 4.0f, by = r.getY() + 2.0f, zx = r.getRight() - 150.0f;
    const juce::Font mono8 ("Courier New", 8.0f, juce::Font::plain), mono8b ("Courier New", 8.0f, juce::Font::bold);

    paintBadge (g, pulse, bx, by, 50.0f, 14.0f, teal);
    // The small square appears only while playing.
    if (isPlaying)
    {
        g.setColour (juce::Colour (0xff00ff44));
        g.fillRect (bx + 3.0f, by + 4.0f, 6.0f, 6.0f);
    }
    g.setColour (juce::Colour (isPlaying ? 0xff00ff44 : 0xff888888));
    g.setFont (juce::Font ("Courier New", 9.0f, juce::Font::bold));
    badgeText (g, isPlaying ? "PLAY" : "STOP", bx + 12.0f, by, 35.0f, juce::Justification::centredLeft);

    if (looping.load())
    {
        paintBadge (g, pulse, bx + 52.0f, by, 28.0f, 14.0f, juce::Colour (0xff44aaff));
        g.setColour (juce::Colour (0xff44ccff));
        g.setFont (mono8b);
        badgeText (g, "LP", bx + 56.0f, by, 20.0f, juce::Justification::centred);
    }

    paintBadge (g, pulse, bx + 82.0f, by, 65.0f, 14.0f, teal);
    g.setColour (juce::Colour (0xff00ccaa));
    g.setFont (mono8);
    badgeText (g, formatRateAndChannels (playerSampleRate.load(), playerChannels.load()), bx + 85.0f, by, 60.0f,
               juce::Justification::centredLeft);

    // Centres the 90 px time badge by starting it 45 px left of the panel's middle.
    const float px = r.getX() + r.getWidth() / 2.0f - 45.0f;
    paintBadge (g, pulse, px, by, 90.0f, 14.0f, teal);
    g.setColour (juce::Colour (0xff00ffcc));
    g.setFont (juce::Font ("Courier New", 10.0f, juce::Font::bold));
    badgeText (g, formatPlayerTime ((float) (position / rate)), px + 2.0f, by, 86.0f, juce::Justification::centred);

    g.setFont (mono8b);
    paintBadge (g, pulse, zx, by, 35.0f, 14.0f, teal);
    g.setColour (juce::Colour (0xffaaff00));
    badgeText (g, juce::String (zoom, 1) + "x", zx + 2.0f, by, 31.0f, juce::Justification::centred);

    paintBadge (g, pulse, zx + 38.0f, by, 40.0f, 14.0f, teal);
    g.setColour (juce::Colour (0xff00aaff));
    badgeText (g, progressText (position, length), zx + 40.0f, by, 36.0f, juce::Justification::centred);

    paintBadge (g, pulse, zx + 80.0f, by, 65.0f, 14.0f, teal);
    g.setColour (juce::Colour (0xff888899));
    g.setFont (mono8);
    badgeText (g, "/" + formatPlayerTime ((float) ((double) length / rate)), zx + 82.0f, by, 61.0f, juce::Justification::centred);

    // The bottom strip: the analysed window's levels.
    const float y = ir.getBottom() - 16.0f, cx = ir.getX() + ir.getWidth() / 2.0f - 60.0f, dx = ir.getRight() - 120.0f;
    g.setFont (mono8b);
    auto bottomBadge = [&] (float x, float w, juce::Colour badge, juce::Colour text, const juce::String& s,
                            juce::Justification justification)
    {
        paintBadge (g, pulse, x, y, w, 14.0f, badge);
        g.setColour (text);
        badgeText (g, s, x + 2.0f, y, w - 4.0f, justification);
    };

    // Both RMS values are averaged before conversion. The RMS badge changes colour above -8 dB.
    const float leftDb = toDb (windowPeakLeft), rightDb = toDb (windowPeakRight);
    const float rmsDb = toDb ((windowRmsLeft + windowRmsRight) / 2.0f);
    const auto left = juce::Justification::centredLeft;
    bottomBadge (ir.getX(), 55.0f, teal, levelColour (leftDb), "L:" + juce::String (leftDb, 1), left);
    bottomBadge (ir.getX() + 57.0f, 55.0f, teal, levelColour (rightDb), "R:" + juce::String (rightDb, 1), left);
    bottomBadge (ir.getX() + 114.0f, 55.0f, teal, juce::Colour (rmsDb > -8.0f ? 0xffff8800 : 0xff00ccff),
                 "RMS:" + juce::String (rmsDb, 1), left);
    // The crest factor bands (6 and 10 dB) match fxSummary. Correlation is split at 0 and 0.5.
    bottomBadge (cx, 60.0f, teal,
                 juce::Colour (windowCrestDb < 6.0f ? 0xffff00ff : windowCrestDb < 10.0f ? 0xffffcc00 : 0xff00ff88),
                 "CF:" + juce::String (windowCrestDb, 1) + "dB", left);
    bottomBadge (cx + 62.0f, 55.0f, teal,
                 juce::Colour (windowCorrelation < 0.0f ? 0xffff4444 : windowCorrelation < 0.5f ? 0xffffaa00 : 0xff00ff88),
                 juce::String::fromUTF8 ("\xc3\x98:") + juce::String (windowCorrelation, 2), left);
    // The DC offset is shown as a percentage and highlighted above 0.02, which is 2%.
    bottomBadge (dx, 55.0f, teal, juce::Colour (windowDcOffset > 0.02f ? 0xffff4444 : 0xff888888),
                 "DC:" + juce::String (windowDcOffset * 100.0f, 2) + "%", left);

    const bool issues = ! issueMarkers.empty();
    // With markers present, the badge reads like "!3 ERR"; otherwise it reads "OK".
    bottomBadge (dx + 57.0f, 55.0f, juce::Colour (issues ? 0xffff4444 : 0xff00aa00), juce::Colour (issues ? 0xffff4444 : 0xff00cc00),
                 issues ? "!" + juce::String ((int) issueMarkers.size()) + " ERR" : juce::String ("OK"),
                 juce::Justification::centred);
}

void TavroFinalizer::paintSideMeters (juce::Graphics& g, juce::Rectangle<float> ir, float pulse)
{
    const float top = ir.getY() + 10.0f, h = ir.getHeight() - 20.0f;
    const float mx = ir.getX() - 8.0f, hx = ir.getRight() + 2.0f;

    paintBadge (g, pulse, mx - 6.0f, top, 6.0f, h, teal);
    // The low meter fills from the bottom with windowMeanAbs × 3, clamped to 1, so 0.2 fills 0.6
    // of the height. The high meter uses windowMeanAbsDiff × 5.
    const float low = juce::jlimit (0.0f, 1.0f, windowMeanAbs * 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff00ffff), 0.0f, top, juce::Colour (0xff0044ff), 0.0f, top + h, false));
    g.fillRect (mx - 5.0f, top + (1.0f - low) * h, 4.0f, low * h);

    paintBadge (g, pulse, hx, top, 6.0f, h, teal);
    const float high = juce::jlimit (0.0f, 1.0f, windowMeanAbsDiff * 5.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff0044), 0.0f, top, juce::Colour (0xffff8800), 0.0f, top + h, false));
    g.fillRect (hx + 1.0f, top + (1.0f - high) * h, 4.0f, high * h);

    g.setColour (juce::Colour (0xff446688));
    g.setFont (juce::Font ("Arial", 6.0f, juce::Font::plain));
    const int labelY = (int) (ir.getBottom() - 9.0f);
    g.drawText ("LO", juce::Rectangle<int> ((int) (mx - 8.0f), labelY, 10, 8), juce::Justification::centred, false);
    g.drawText ("HI", juce::Rectangle<int> ((int) (hx - 1.0f), labelY, 10, 8), juce::Justification::centred, false);
}

void TavroFinalizer::paintFrameRate (juce::Graphics& g, juce::Rectangle<float> r, juce::Rectangle<float> ir, float pulse)
{
    // Raw steady_clock ticks are kept. A stored 0 marks the first paint, which only records the
    // time so no bogus interval is added.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    if (lastPaintTicks != 0)
        paintMsAccumulated += (double) std::chrono::duration_cast<std::chrono::nanoseconds> (
                                  std::chrono::steady_clock::duration (now - lastPaintTicks)).count() / 1.0e6;
    lastPaintTicks = now;
    ++paintsCounted;
    // The rate is recomputed once at least 500 ms have built up; for example, 30 paints over 500
    // ms give 60 fps. Both counters then restart.
    if (paintMsAccumulated >= 500.0)
    {
        measuredFrameRate = paintsCounted * 1000.0 / paintMsAccumulated;
        paintMsAccumulated = 0.0;
        paintsCounted = 0;
    }

    const float x = r.getRight() - 50.0f, y = ir.getBottom() - 16.0f;
    // Above 500 fps and above 100 fps each select their own badge colours.
    const bool fast = measuredFrameRate > 500.0, steady = measuredFrameRate > 100.0;
    paintBadge (g, pulse, x, y, 45.0f, 14.0f, juce::Colour (fast ? 0xff00ff00 : steady ? 0xff00aaff : 0xffff8800));
    g.setColour (juce::Colour (fast ? 0xff00ff44 : steady ? 0xff44ccff : 0xffffaa00));
    g.setFont (juce::Font ("Courier New", 8.0f, juce::Font::bold));
    g.drawText (juce::String ((int) measuredFrameRate) + "fps", juce::Rectangle<float> (x + 2.0f, y + 1.0f, 41.0f, 12.0f),
                juce::Justification::centred, true);
}

void TavroFinalizer::paintAnalysisBox (juce::Graphics& g, juce::Rectangle<float> ir, float cy)
{
    const int n = (int) waveOverview.size();
    for (const auto& marker : issueMarkers)
    {
        // Only markers whose file fraction falls within the visible window [scroll, scroll +
        // 1/zoom] are drawn.
        if (marker.position < scrollPosition || marker.position > scrollPosition + 1.0f / zoom)
            continue;

        const float x = (marker.position - scrollPosition) * zoom * ir.getWidth() + ir.getX();
        // A marker sits on the waveform top, at 40% of the inner height times the overview value
        // at its position. With no overview it sits on the centre line.
        const float y = n > 0 ? cy - waveOverview[(size_t) juce::jlimit (0, n - 1, (int) ((float) n * marker.position))]
                                         * ir.getHeight() * 0.4f
                              : cy;
        // Size grows with severity. Life, capped at 1, fades the marker out, and rise drives the
        // pulsing halo.
        const float size = marker.severity * 4.0f + 6.0f, fade = juce::jmin (marker.life, 1.0f);
        const juce::Colour red (0xffff0000);

        g.setColour (red.withAlpha ((0.6f + 0.4f * std::sin (marker.rise * 8.0f)) * fade * 0.3f));
        g.fillEllipse (x - size - 2.0f, y - size - 2.0f, 2.0f * (size + 2.0f), 2.0f * (size + 2.0f));
        g.setColour (red.withAlpha (fade));
        g.fillEllipse (x - size / 2.0f, y - size / 2.0f, size, size);
        g.setColour (juce::Colours::white.withAlpha (0.7f * fade));
        g.fillEllipse (x - 2.0f, y - 2.0f, 4.0f, 4.0f);
    }

    // The 65 px box at the bottom of the inner rectangle holds three 18 px rows.
    const juce::Rectangle<float> box { ir.getX() + 5.0f, ir.getBottom() - 70.0f, ir.getWidth() - 10.0f, 65.0f };
    g.setColour (juce::Colour (0xdd000000));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (juce::Colour (0xff3a5a7a));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    const int tx = (int) box.getX() + 8, tw = (int) box.getWidth() - 16, ty = (int) box.getY() + 5;
    const juce::Font label ("Consolas", 10.0f, juce::Font::bold), value ("Consolas", 9.0f, juce::Font::plain);
    // Each row has a fixed-width label column, and the value text fills the remaining width.
    auto line = [&] (int row, const juce::String& name, int labelWidth, juce::Colour labelColour,
                     const juce::String& text, juce::Colour textColour)
    {
        const int y = ty + row * 18;
        g.setFont (label);
        g.setColour (labelColour);
        g.drawText (name, juce::Rectangle<int> (tx, y, labelWidth, 18), juce::Justification::centredLeft, true);
        g.setFont (value);
        g.setColour (textColour);
        g.drawText (text, juce::Rectangle<int> (tx + labelWidth, y, tw - labelWidth, 18), juce::Justification::centredLeft, true);
    };

    const auto mix = mixSummary();
    line (0, "MIX:", 35, juce::Colour (0xff00ccff), mix.text, mix.colour);
    line (1, "TECH:", 40, juce::Colour (0xff88aacc), techSummary(), juce::Colour (0xffaaccee));
    line (2, "FX:", 30, juce::Colour (0xffcc88ff), fxSummary(), juce::Colour (0xffddaaff));
}
