/*
 * Draws the meter view: the integrated loudness figure, left and right peak bars with peak holds,
 * a waterfall of past levels, three loudness readouts, a true-peak warning and a correlation bar.
 * Each call of paintMeterView reads the two atomic peaks and advances the hold and waterfall
 * history once, so the history moves on once per paint. Sections are stacked from the top with
 * take, which never hands out more height than is left, so a short area squeezes or drops the
 * lower sections. The waterfall keeps waterfallRows rows in a ring whose newest slot is
 * waterfallRow.
 */
#include "effects/finalizer/TavroFinalizer.h"

#include <cmath>

namespace
{
    // Non-positive peaks, and anything below -100 dB, read as -100: 0.5 gives about -6.0 dB, while
    // 0.000001 gives -120, which is clamped to -100.
    float peakToDb (float peak) { return peak > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (peak)) : -100.0f; }

    // A louder reading moves the hold up to it and restarts a 30-call wait. Once the wait is
    // spent, the hold falls 0.5 dB per call but never below the current reading. With a hold at -6
    // and readings at -20, it stays for 30 calls, then goes -6.5, -7 and so on down to -20.
    void moveHold (float db, float& holdDb, int& count)
    {
        if (db > holdDb)
        {
            holdDb = db;
            count = 30;
        }
        else if (count < 1)
        {
            holdDb = juce::jmax (db, holdDb - 0.5f);
        }
        else
        {
            --count;
        }
    }

    // Applies the same function to red, green and blue and keeps alpha. Results are cast to uint8,
    // and the three functions used below keep values within 0 to 255.
    juce::Colour scaled (juce::Colour c, float (*channel) (float))
    {
        return juce::Colour ((juce::uint8) channel (c.getRed()), (juce::uint8) channel (c.getGreen()),
                             (juce::uint8) channel (c.getBlue()), c.getAlpha());
    }
}

void TavroFinalizer::advanceMeterHistory (float peakDbLeft, float peakDbRight)
{
    moveHold (peakDbLeft, peakHoldLeftDb, peakHoldLeftCount);
    moveHold (peakDbRight, peakHoldRightDb, peakHoldRightCount);

    // The index moves before the write, so waterfallRow always names the newest row, and
    // paintWaterfall counts back from it.
    waterfallRow = (waterfallRow + 1) % waterfallRows;
    auto& row = waterfallHistory[(size_t) waterfallRow];
    // This is the average peak in dB shifted by 60: -60 dB gives 0 and 0 dB gives 60.
    const float level = (peakDbLeft + peakDbRight) / 2.0f + 60.0f;
    for (int i = 0; i < waterfallBins; ++i)
    {
        // Every bin gets the same level plus a sine term of up to ±10 that varies with bin and
        // row. Dividing by 70 and clamping puts the value in the range 0 to 1. With both channels
        // at -12 dB the level is 48, and with a zero sine term the bin holds 48 / 70, about 0.69.
        const float pattern = 10.0f * std::sin (0.2f * std::pow (1000.0f, (float) i / 128.0f) + 0.2f * (float) waterfallRow);
        row[(size_t) i] = juce::jlimit (0.0f, 1.0f, (level + pattern) / 70.0f);
    }
}

// An empty text means no warning. A peak of -0.43 gives "TRUE PEAK: -0.4 dBTP", while -1.0 exactly
// gives none.
juce::String TavroFinalizer::truePeakWarning() const
{
    // The true peak the loudness display shows, on its -1 dBTP rule; the bars of the view are
    // the live sample peaks, which read up to 3 dB lower on the same sound.
    return truePeakDb > -1.0f ? "TRUE PEAK: " + juce::String (truePeakDb, 1) + " dBTP" : juce::String();
}

void TavroFinalizer::paintMeterView (juce::Graphics& g, juce::Rectangle<float> area)
{
    // Reading the peaks and advancing the history here ties the hold timing and the waterfall
    // speed to how often this view is painted.
    const float dbLeft = peakToDb (peakLeft.load()), dbRight = peakToDb (peakRight.load());
    advanceMeterHistory (dbLeft, dbRight);

    g.setColour (juce::Colours::black);
    g.fillRect (area);
    g.setColour (juce::Colour (0xff1a2a3a));
    g.drawRect (area, 0.5f);

    const float x = area.getX() + 4.0f, w = juce::jmax (area.getWidth() - 8.0f, 0.0f);
    auto rest = juce::Rectangle<float> (x, area.getY() + 4.0f, w, juce::jmax (area.getHeight() - 8.0f, 0.0f));
    // take cuts from the top of rest, never more than remains, so later calls return zero-height
    // strips once rest is used up.
    auto take = [&rest] (float height) { return rest.removeFromTop (juce::jmin (rest.getHeight(), height)); };

    // Loudness number with its glow.
    const auto number = take (70.0f);
    const auto lufs = juce::String (integratedLufs, 1);
    g.setFont (juce::Font ("Arial", 42.0f, juce::Font::bold));
    // Four copies of the figure, drawn 3 down to 0 pixels higher with alpha rising from about 15
    // to 38 out of 255, form the glow under the solid figure.
    for (int n = 3; n >= 0; --n)
    {
        g.setColour (juce::Colours::cyan.withAlpha ((juce::uint8) juce::roundToInt (255.0f * (0.15f - 0.03f * (float) n))));
        g.drawText (lufs, number.withY (number.getY() - (float) n), juce::Justification::centred, false);
    }
    g.setColour (juce::Colour (0xff00ffff));
    g.drawText (lufs, number.withHeight (juce::jmin (number.getHeight(), 48.0f)), juce::Justification::centred, false);
    // The label fits only when the number strip is taller than the 48 pixels the figure uses,
    // which holds when the full 70 pixels were available.
    if (number.getHeight() > 48.0f)
    {
        g.setColour (juce::Colour (0xff4488aa));
        g.setFont (juce::Font ("Arial", 11.0f, juce::Font::plain));
        g.drawText ("INTEGRATED LUFS", number.withTrimmedTop (48.0f), juce::Justification::centred, false);
    }

    take (5.0f);
    const float metersTop = take (50.0f).getY();
    // The level maps -60 dB to 0 and 0 dB to 1, so -12 dB fills 0.8 of the bar. The bars are 18
    // pixels high, 26 apart, and inset 30 pixels on each side.
    paintMeterBar (g, x + 30.0f, metersTop, w - 60.0f, 18.0f, (dbLeft + 60.0f) / 60.0f, peakHoldLeftDb, "L", dbLeft);
    paintMeterBar (g, x + 30.0f, metersTop + 26.0f, w - 60.0f, 18.0f, (dbRight + 60.0f) / 60.0f, peakHoldRightDb, "R", dbRight);

    take (8.0f);
    const auto waterfall = take (100.0f);
    paintWaterfall (g, x, waterfall.getY(), w, waterfall.getHeight());

    take (8.0f);
    const auto readouts = take (45.0f);
    paintMeterReadouts (g, x, readouts.getY(), w, readouts.getHeight());

    take (5.0f);
    if (const auto text = truePeakWarning(); text.isNotEmpty())
    {
        const auto warning = take (22.0f);
        // The fill alpha swings between 0.12 and 0.3 along a sine of the millisecond clock, one
        // cycle about every 628 ms, so the box pulses on successive paints.
        const float alpha = 0.3f * (0.7f + 0.3f * (float) std::sin (0.01 * juce::Time::getMillisecondCounterHiRes()));
        g.setColour (juce::Colours::red.withAlpha (alpha));
        g.fillRoundedRectangle (warning, 4.0f);
        g.setColour (juce::Colour (0xffff4444));
        g.drawRoundedRectangle (warning, 4.0f, 2.0f);

        // The warning sign comes from a face that has it; the words keep the named face.
        const juce::Font words ("Arial", 11.0f, juce::Font::bold), sign ("DejaVu Sans", 11.0f, juce::Font::bold);
        const auto signText = juce::String::fromUTF8 ("\xe2\x9a\xa0 ");
        const float signWidth = sign.getStringWidthFloat (signText);
        // The sign and the words are measured in their own fonts and given a common left edge, so
        // the pair together is centred in the box.
        const float left = warning.getCentreX() - (signWidth + words.getStringWidthFloat (text)) / 2.0f;
        g.setColour (juce::Colours::white);
        g.setFont (sign);
        g.drawText (signText, warning.withX (left).withWidth (signWidth + 1.0f), juce::Justification::centredLeft, false);
        g.setFont (words);
        g.drawText (text, warning.withX (left + signWidth).withRight (warning.getRight()), juce::Justification::centredLeft, false);
    }

    // The correlation bar appears only when more than 25 pixels remain for its 20-pixel strip.
    if (rest.getHeight() > 25.0f)
    {
        const auto bar = take (20.0f);
        const float top = bar.getY();
        g.setColour (juce::Colour (0xff1a2530));
        g.fillRoundedRectangle (bar, 3.0f);
        juce::ColourGradient scale (juce::Colour (0xffff4444), x + 20.0f, 0.0f, juce::Colour (0xff00ff88), x + w - 20.0f, 0.0f, false);
        scale.addColour (0.5, juce::Colour (0xffffcc00));
        g.setGradientFill (scale);
        g.fillRoundedRectangle (x + 20.0f, top + 6.0f, w - 40.0f, 8.0f, 2.0f);
        // A correlation of -1 puts the marker at the left end of the scale, 0 at its middle and +1
        // at its right end.
        const float p = x + 20.0f + (displayCorrelation + 1.0f) * (w - 40.0f) / 2.0f;
        g.setColour (juce::Colours::white);
        g.fillRect (p - 2.0f, top + 3.0f, 4.0f, 14.0f);
        g.setColour (juce::Colour (0xff668899));
        g.setFont (juce::Font ("Arial", 8.0f, juce::Font::plain));
        g.drawText ("-1", juce::Rectangle<int> ((int) (x + 5.0f), (int) top, 15, 20), juce::Justification::centred, false);
        g.drawText ("+1", juce::Rectangle<int> ((int) (x + w - 20.0f), (int) top, 15, 20), juce::Justification::centred, false);
    }
}

void TavroFinalizer::paintWaterfall (juce::Graphics& g, float x, float top, float w, float h)
{
    // Drawing goes from the oldest row, q = waterfallRows - 1, to the newest, q = 0, so newer rows
    // paint over older ones.
    for (int q = waterfallRows - 1; q >= 0; --q)
    {
        const float d = (float) q / (float) waterfallRows;
        // Adding waterfallRows before the modulo keeps the index non-negative when q exceeds
        // waterfallRow.
        const auto& row = waterfallHistory[(size_t) ((waterfallRow - q + waterfallRows) % waterfallRows)];
        // Each step back in time moves the baseline down by 0.6 h / waterfallRows. Through d, it
        // also darkens the row by up to 70 percent, narrows it by up to 20 percent and shifts it
        // right by up to 3 percent of w.
        const float baseline = top + 0.6f * (float) q * h / (float) waterfallRows;
        const float shade = 1.0f - 0.7f * d, squeeze = 1.0f - 0.2f * d;
        const float barWidth = squeeze * w / (float) waterfallBins - 1.0f;

        for (int i = 0; i < waterfallBins; ++i)
        {
            const float v = row[(size_t) i];
            // Bins below 0.01 are skipped instead of being drawn as slivers.
            if (v < 0.01f)
                continue;

            const float b = 40.0f * v * shade;
            const float xb = x + 0.03f * d * w + (float) i * squeeze * w / (float) waterfallBins;
            const auto c = juce::Colour::fromHSV (0.005f * (float) i + 0.5f - 0.3f * v, 0.9f, v * shade, 1.0f);
            // lighter divides each channel's distance from 255 by 1.3, and darker divides the
            // channel itself by 1.3, so a channel of 100 becomes about 136 and 77. The top edge
            // uses 255 - 0.625 (255 - ch), which gives 158 for 100, drawn at half alpha.
            const auto lighter = scaled (c, [] (float ch) { return 255.0f - (255.0f - ch) / 1.3f; });
            const auto darker = scaled (c, [] (float ch) { return ch / 1.3f; });
            g.setGradientFill (juce::ColourGradient (lighter, 0.0f, baseline - b, darker, 0.0f, baseline, false));
            g.fillRect (xb, baseline - b, barWidth, b);
            g.setColour (scaled (c, [] (float ch) { return 255.0f - 0.625f * (255.0f - ch); }).withAlpha ((juce::uint8) 128));
            g.fillRect (xb, baseline - b, barWidth, 2.0f);
        }
    }

    g.setColour (juce::Colour (0x4000ffff));
    g.drawRoundedRectangle (x - 2.0f, top - 2.0f, juce::jmax (w + 4.0f, 0.0f), juce::jmax (h + 4.0f, 0.0f), 4.0f, 2.0f);
}

void TavroFinalizer::paintMeterReadouts (juce::Graphics& g, float x, float top, float w, float h)
{
    struct Readout { float value; juce::uint32 colour; const char* label; };
    const Readout readouts[] = { { shortTermLufs, 0xff00ccff, "SHORT" }, { momentaryLufs, 0xff44ffaa, "MOMENTARY" },
                                 { loudnessRange, 0xffffaa44, "LRA" } };
    // Each column takes a third of w with a 4-pixel inset. The value uses the top 25 pixels of its
    // box and the label the rest.
    for (int column = 0; column < 3; ++column)
    {
        const juce::Rectangle<float> box { x + (float) column * w / 3.0f + 4.0f, top + 4.0f,
                                           juce::jmax (w / 3.0f - 8.0f, 0.0f), juce::jmax (h - 8.0f, 0.0f) };
        g.setColour (juce::Colour (0xff1a2530));
        g.fillRoundedRectangle (box, 4.0f);

        const auto valueArea = box.withHeight (juce::jmin (box.getHeight(), 25.0f));
        g.setColour (juce::Colour (readouts[column].colour));
        g.setFont (juce::Font ("Arial", 18.0f, juce::Font::bold));
        g.drawText (juce::String (readouts[column].value, 1), valueArea, juce::Justification::centred, false);
        g.setColour (juce::Colour (0xff668899));
        g.setFont (juce::Font ("Arial", 9.0f, juce::Font::plain));
        g.drawText (readouts[column].label, box.withTrimmedTop (valueArea.getHeight()), juce::Justification::centred, false);
    }
}

void TavroFinalizer::paintMeterBar (juce::Graphics& g, float x, float y, float w, float h, float level, float holdDb,
                                    const juce::String& label, float db)
{
    g.setColour (juce::Colour (0xff080c10));
    g.fillRoundedRectangle (x - 1.0f, y - 1.0f, w + 2.0f, h + 2.0f, 3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::black, 0.0f, y, juce::Colour (0xff151c22), 0.0f, y + h, false));
    g.fillRoundedRectangle (x, y, w, h, 2.0f);

    g.setColour (juce::Colour (0x40ffffff));
    // Ticks fall every 6 dB from -60 to 0, eleven in all, on the same scale the meter view uses
    // for level.
    for (int v = -60; v <= 0; v += 6)
    {
        const float tx = x + w * (float) (v + 60) / 60.0f;
        g.drawLine (tx, y + h - 3.0f, tx, y + h, 1.0f);
    }

    const float filled = juce::jlimit (0.0f, 1.0f, level) * w;
    if (filled > 0.0f)
    {
        // Up to 70 percent of the bar, which is -18 dB on the meter view's scale, the fill is a
        // plain green gradient. Beyond that a horizontal gradient with warmer stops is used, and a
        // red stop is added only past 90 percent, which is -6 dB.
        if (filled <= 0.7f * w)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff00ff88), 0.0f, y, juce::Colour (0xff00cc66), 0.0f, y + h, false));
        }
        else
        {
            juce::ColourGradient hot (juce::Colour (0xff00ff88), x, 0.0f, juce::Colour (0xffffcc00), x + 0.7f * w, 0.0f, false);
            hot.addColour (0.7, juce::Colour (0xffffaa00));
            if (filled > 0.9f * w)
                hot.addColour (0.9, juce::Colour (0xffff4444));
            g.setGradientFill (hot);
        }
        g.fillRoundedRectangle (x + 1.0f, y + 1.0f, filled - 2.0f, h - 2.0f, 2.0f);

        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x60), 0.0f, y,
                                                 juce::Colours::white.withAlpha (0.0f), 0.0f, y + h / 2.0f, false));
        g.fillRoundedRectangle (x + 1.0f, y + 1.0f, filled - 2.0f, 0.4f * h, 2.0f);
        g.setColour (juce::Colour (0x3000ff88));
        g.fillRoundedRectangle (x, y - 2.0f, filled, h + 4.0f, 3.0f);
    }

    // The hold marker is clamped to the bar even when the hold lies outside -60 to 0, and it turns
    // red above -3 dB.
    const float hx = x + juce::jlimit (0.0f, 1.0f, (holdDb + 60.0f) / 60.0f) * w;
    g.setColour (holdDb > -3.0f ? juce::Colour (0xffff4444) : juce::Colours::white);
    g.fillRect (hx - 1.0f, y, 3.0f, h);

    g.setColour (juce::Colour (0xff88aacc));
    g.setFont (juce::Font ("Arial", 11.0f, juce::Font::bold));
    g.drawText (label, juce::Rectangle<int> ((int) (x - 25.0f), (int) y, 20, (int) h), juce::Justification::centredRight, false);
    // The figure is red-orange above -3 dB, yellow above -12 dB and green otherwise, so exactly
    // -12.0 is green.
    g.setColour (juce::Colour (db > -3.0f ? 0xffff6644 : db > -12.0f ? 0xffffcc00 : 0xff00ff88));
    g.setFont (juce::Font ("Arial", 10.0f, juce::Font::bold));
    g.drawText (juce::String (db, 1), juce::Rectangle<int> ((int) (x + w + 5.0f), (int) y, 45, (int) h),
                juce::Justification::centredLeft, false);
}
