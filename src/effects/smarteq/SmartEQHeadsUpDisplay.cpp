/*
 * Draws the two Smart EQ read-out cards and the behaviour they share. The base constructor sizes a
 * card, colours its "-" button and starts it hidden; the button hides the card and then calls
 * onClose, while presses and drags anywhere else move the card through a ComponentDragger. Each
 * display's paint reads the panel's band records through a SafePointer on every repaint, so
 * nothing is cached and a deleted panel leaves the card blank. The first card draws a fixed table
 * of six bands plus the output gain and bypass. The second draws six blocks of "KEY: value" cells
 * and underlines the cell whose band and key equal hoveredBand and hoveredKey, which the panel's
 * hover listener sets before it repaints.
 */
#include "effects/smarteq/SmartEQHeadsUpDisplay.h"

#include "effects/smarteq/SmartEQ.h"

#include <cstdio>

namespace
{
    // Every text on both cards uses this serif face; style is a combination of juce::Font style
    // flags.
    juce::Font serif (float height, int style) { return juce::Font ("Times New Roman", height, style); }

    void drawCell (juce::Graphics& g, const juce::String& text, float x, float y, float w, float h)
    {
        // Text is left-aligned and vertically centred; the final true makes text that does not fit
        // end in an ellipsis instead of spilling into the next column.
        g.drawText (text, juce::Rectangle<float> (x, y, w, h), juce::Justification::centredLeft, true);
    }

    // Always exactly one decimal place, so -3 shows as "-3.0".
    juce::String oneDecimal (float v) { return juce::String (v, 1); }
    juce::String onOff (bool on) { return on ? "ON" : "OFF"; }
}

//==============================================================================
SmartEQDisplayBase::SmartEQDisplayBase (SmartEQ* panel, int width, int height, juce::Colour closeColour)
    : owner (panel)
{
    // Not opaque because the rounded corners and the offset shadow leave pixels that whatever lies
    // behind the card must paint.
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    setSize (width, height);

    closeButton.setColour (juce::TextButton::buttonColourId, closeColour);
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    // The card hides itself before notifying, so onClose sees it already invisible; an empty
    // onClose is skipped.
    closeButton.onClick = [this]
    {
        setVisible (false);
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
    // Cards start hidden; the panel's toggleDisplay shows them.
    setVisible (false);
}

SmartEQDisplayBase::~SmartEQDisplayBase() = default;

void SmartEQDisplayBase::resized()
{
    // A 14-pixel square inset 4 pixels from the top and right; on a 320-wide card it spans x
    // 302..316.
    closeButton.setBounds (getWidth() - 18, 4, 14, 14);
}

void SmartEQDisplayBase::mouseDown (const juce::MouseEvent& e)
{
    // A press on the button is left to the button, so clicking it closes the card rather than
    // starting a drag.
    if (closeButton.getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;
    dragger.startDraggingComponent (this, e);
}

void SmartEQDisplayBase::mouseDrag (const juce::MouseEvent& e)
{
    if (closeButton.getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;
    // With no constrainer the card can be dragged anywhere, including partly off its parent.
    dragger.dragComponent (this, e, nullptr);
}

void SmartEQDisplayBase::paintFrame (juce::Graphics& g, juce::Colour top, juce::Colour bottom, juce::Colour border,
                                     const juce::String& title, float titleFont, int titleHeight)
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    // Translucent black copy of the body, shifted 2 pixels right and down, as the drop shadow.
    g.setColour (juce::Colour (0x40000000));
    g.fillRoundedRectangle (2.0f, 2.0f, w, h, 4.0f);
    g.setGradientFill (juce::ColourGradient (top, 0.0f, 0.0f, bottom, 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
    // The border fades from white at the top to the border colour at the bottom, stroked 2 pixels
    // wide.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white, 0.0f, 0.0f, border, 0.0f, h, false));
    g.drawRoundedRectangle (0.0f, 0.0f, w, h, 4.0f, 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.drawLine (6.0f, 2.0f, w - 6.0f, 2.0f, 1.0f);

    g.setColour (juce::Colours::black);
    g.setFont (serif (titleFont, juce::Font::bold | juce::Font::italic));
    // The title box stops 22 pixels short of the right edge, so the title stays clear of the close
    // button, which starts 18 pixels in.
    g.drawText (title, juce::Rectangle<int> (8, 6, getWidth() - 30, titleHeight), juce::Justification::centred, true);
}

juce::String SmartEQDisplayBase::asIs (float value)
{
    char text[48];
    // %g keeps up to six significant digits and drops trailing zeros: 100.0 gives "100", 0.5 gives
    // "0.5", 1234567 gives "1.23457e+06". The 48-byte buffer holds any such float.
    std::snprintf (text, sizeof (text), "%g", (double) value);
    return juce::String (text);
}

juce::String SmartEQDisplayBase::frequencyText (float frequencyHz)
{
    // Below 1000 the raw value is shown, so 999.5 reads "999.5 Hz"; from 1000 up it is divided and
    // rounded to one decimal, so 1000 reads "1.0 kHz" and 12345 reads "12.3 kHz".
    if (frequencyHz < 1000.0f)
        return asIs (frequencyHz) + " Hz";
    return oneDecimal (frequencyHz / 1000.0f) + " kHz";
}

juce::Colour SmartEQDisplayBase::gainColour (float gainDb)
{
    // The 0.1 dB threshold works on the magnitude: 0.05 or -0.05 is grey, -0.2 is black.
    return std::abs (gainDb) > 0.1f ? juce::Colours::black : juce::Colour (0xff262626);
}

juce::String SmartEQDisplayBase::typeText (int filterType)
{
    static const char* const names[] = { "Bell", "LS", "HS", "HP", "LP", "Notch" };
    // The names follow filter-type codes 0..5 in order; the range check keeps the index inside the
    // six entries.
    return juce::String ("Type: ") + (filterType >= 0 && filterType < 6 ? names[filterType] : "");
}

//==============================================================================
SmartEQHeadsUpDisplay::SmartEQHeadsUpDisplay (SmartEQ* panel)
    : SmartEQDisplayBase (panel, 320, 480, juce::Colour (0xff87ceeb))
{
}

void SmartEQHeadsUpDisplay::paint (juce::Graphics& g)
{
    // The SafePointer reads null once the panel is deleted; the card then paints nothing, not even
    // its frame.
    if (owner == nullptr)
        return;

    paintFrame (g, juce::Colour (0xffb0e0e6), juce::Colour (0xff87ceeb), juce::Colour (0xff5cacee),
                "SMART EQ HUD", 16.0f, 20);

    const float w = (float) getWidth();
    g.setColour (juce::Colours::black);
    g.setFont (serif (10.0f, juce::Font::bold | juce::Font::italic));
    // Column x positions and widths in pixels; each column starts two pixels after the previous
    // one ends, and the last ends at 313, inside the 320-pixel card.
    const struct { const char* text; float x, width; } header[] = {
        { "Band", 8, 30 }, { "Freq", 40, 45 }, { "Gain L", 88, 40 }, { "Gain R", 130, 40 },
        { "Q", 172, 35 }, { "Mix", 209, 35 }, { "Width", 246, 40 }, { "Dyn", 288, 25 } };
    for (const auto& column : header)
        drawCell (g, column.text, column.x, 30.0f, column.width, 14.0f);

    g.setColour (juce::Colour (0xff333333));
    g.drawLine (6.0f, 46.0f, w - 6.0f, 46.0f, 1.0f);

    // Each band takes a 15-pixel main row and an 18-pixel detail row, so the six bands run from y
    // 50 to 248.
    float y = 50.0f;
    for (int b = 0; b < SmartEQ::numBands; ++b)
    {
        const auto& band = owner->getBand (b);

        g.setFont (serif (9.0f, juce::Font::bold | juce::Font::italic));
        g.setColour (juce::Colours::black);
        drawCell (g, juce::String (b + 1), 8, y, 30, 14);
        g.setFont (serif (9.0f, juce::Font::italic));
        drawCell (g, frequencyText (band.frequencyHz), 40, y, 45, 14);
        g.setColour (gainColour (band.gainLeftDb));
        drawCell (g, oneDecimal (band.gainLeftDb) + " dB", 88, y, 40, 14);
        g.setColour (gainColour (band.gainRightDb));
        drawCell (g, oneDecimal (band.gainRightDb) + " dB", 130, y, 40, 14);
        g.setColour (juce::Colours::black);
        drawCell (g, juce::String (band.q, 2), 172, y, 35, 14);
        drawCell (g, asIs (band.mixPct) + "%", 209, y, 35, 14);
        drawCell (g, asIs (band.widthPct) + "%", 246, y, 40, 14);
        // The Dyn state is dark green when on and grey when off.
        g.setColour (juce::Colour (band.dynamicOn ? 0xff004000u : 0xff262626u));
        drawCell (g, onOff (band.dynamicOn), 288, y, 25, 14);
        y += 15.0f;

        g.setFont (serif (8.0f, juce::Font::italic));
        g.setColour (juce::Colour (0xff101010));
        drawCell (g, typeText (band.filterType), 8, y, 60, 14);
        drawCell (g, "Drive: " + asIs (band.saturationPct) + "%", 72, y, 55, 14);
        drawCell (g, "Motion: " + onOff (band.motionOn), 130, y, 70, 14);
        drawCell (g, "Dyn: " + oneDecimal (band.thresholdDb) + " dB", 203, y, 70, 14);
        drawCell (g, "Slope: " + asIs (band.slopeDbPerOct) + " dB", 276, y, 40, 14);
        y += 18.0f;
    }

    // After the bands y is 248: the separator falls at 252 and the "Global:" heading at 258.
    y += 4.0f;
    g.setColour (juce::Colour (0xff333333));
    g.drawLine (6.0f, y, w - 6.0f, y, 1.0f);
    y += 6.0f;

    g.setColour (juce::Colours::black);
    g.setFont (serif (10.0f, juce::Font::bold | juce::Font::italic));
    drawCell (g, "Global:", 8, y, 50, 14);
    y += 16.0f;
    g.setFont (serif (9.0f, juce::Font::italic));
    // The output gain comes straight from the panel's knob value and is shown as dB with one
    // decimal.
    drawCell (g, "Output Gain: " + oneDecimal ((float) owner->getOutputGainKnob().getValue()) + " dB", 8, y, w - 16, 14);
    y += 14.0f;
    drawCell (g, "Bypass: " + onOff (owner->isBypassed()), 8, y, w - 16, 14);
}

//==============================================================================
// Six bands of 101 pixels under the title: at 580 pixels the sixth band's last rows fell past
// the bottom edge.
SmartEQHeadsUpDisplay2::SmartEQHeadsUpDisplay2 (SmartEQ* panel)
    : SmartEQDisplayBase (panel, 420, 640, juce::Colour (0xff90ee90))
{
}

void SmartEQHeadsUpDisplay2::paint (juce::Graphics& g)
{
    if (owner == nullptr)
        return;

    paintFrame (g, juce::Colour (0xffc1ffc1), juce::Colour (0xff90ee90), juce::Colour (0xff32cd32),
                "SMART EQ - KNOB PARAMETERS", 14.0f, 18);

    // Bands start at 28, just below the 18-pixel title box that begins at y 6.
    float y = 28.0f;
    for (int b = 0; b < SmartEQ::numBands; ++b)
    {
        paintBand (g, b, y);
        // A band block is an 18-pixel heading, five 13-pixel row steps and a 12-pixel last row,
        // which is 95 pixels, plus a 6-pixel gap. The sixth block starts at 533 and ends at 628,
        // inside the 640-pixel card.
        y += 101.0f;
    }
}

void SmartEQHeadsUpDisplay2::paintBand (juce::Graphics& g, int b, float y) const
{
    // r is the panel's live band record, read anew on every repaint.
    const auto& r = owner->getBand (b);
    const float w = (float) getWidth();

    g.setColour (juce::Colour (0xff006400));
    g.setFont (serif (11.0f, juce::Font::bold | juce::Font::italic));
    drawCell (g, "BAND " + juce::String (b + 1), 8, y, 60, 14);
    g.setColour (juce::Colour (0xff228b22));
    // A green rule under each band heading, across the card's width less 6 pixels each side.
    g.drawLine (6.0f, y + 14.0f, w - 6.0f, y + 14.0f, 1.0f);
    y += 18.0f;

    const juce::Colour black = juce::Colours::black;
    struct Cell { const char* key; juce::String value; juce::Colour colour; };
    // Six rows of cells, placed at 65-pixel steps from x 8, so a full row of six ends at 398 on
    // the 420-pixel card. Each key is what drawParameterCell compares with hoveredKey.
    const std::vector<std::vector<Cell>> rows = {
        { { "GAINL", oneDecimal (r.gainLeftDb) + "dB", juce::Colour (0xff003500) },
          { "GAINR", oneDecimal (r.gainRightDb) + "dB", juce::Colour (0xff003500) } },
        { { "SLP", asIs (r.slopeDbPerOct), black }, { "MIX", asIs (r.mixPct) + "%", black },
          { "TRM", oneDecimal (r.trimDb), black }, { "THR", asIs (r.thresholdDb), black },
          { "RNG", asIs (r.dynRangeDb), black }, { "ATT", asIs (r.attackMs), black } },
        { { "REL", asIs (r.releaseMs), black }, { "RTE", oneDecimal (r.motionRateHz), black },
          { "DEP", asIs (r.motionDepthPct), black }, { "BAL", asIs (r.balancePct), black },
          { "DIV", asIs (r.divergencePct), black }, { "PAN", asIs (r.freqPanPct), black } },
        { { "HAAS", oneDecimal (r.haasMs), black }, { "PHASE", asIs (r.phaseOffsetDeg), black },
          { "DTH", asIs (r.driveThreshDb), black }, { "DAT", asIs (r.driveAmountPct), black },
          { "HAR", asIs (r.harmonicsPct), black } },
        { { "CHR", asIs (r.characterPct), black }, { "WRM", asIs (r.warmthPct), black },
          { "AIR", asIs (r.airPct), black }, { "DNS", asIs (r.densityPct), black },
          { "RG", asIs (r.randomGainPct), black }, { "RF", asIs (r.randomFreqPct), black } },
        { { "RQ", asIs (r.randomQPct), black }, { "RI", asIs (r.randomIntensityPct), black },
          { "DYN", onOff (r.dynamicOn), juce::Colour (0xff00336c) },
          { "SAT", asIs (r.saturationPct) + "%", juce::Colour (0xff4c2600) },
          { "WID", asIs (r.widthPct) + "%", juce::Colour (0xff262600) },
          { "LFO", oneDecimal (r.motionRateHz) + "Hz", juce::Colour (0xff003535) } },
    };

    g.setFont (serif (9.0f, juce::Font::italic));
    // Rows are 13 pixels apart and each cell is 12 high.
    for (size_t row = 0; row < rows.size(); ++row)
    {
        if (row > 0)
            y += 13.0f;
        for (size_t c = 0; c < rows[row].size(); ++c)
        {
            const auto& cell = rows[row][c];
            drawParameterCell (g, cell.key, cell.value, 8.0f + 65.0f * (float) c, y, 65.0f, 12.0f, b, cell.colour);
        }
    }
}

bool SmartEQHeadsUpDisplay2::drawParameterCell (juce::Graphics& g, const juce::String& key, const juce::String& valueText,
                                                float x, float y, float width, float height, int band,
                                                juce::Colour colour) const
{
    const auto text = key + ": " + valueText;
    g.setColour (colour);
    drawCell (g, text, x, y, width, height);

    // Only the cell whose band equals hoveredBand and whose key matches hoveredKey, ignoring case,
    // is underlined; -1 never matches a band, since b runs 0..5.
    if (band != hoveredBand || ! key.equalsIgnoreCase (hoveredKey))
        return false;

    // The underline is as long as the text, but at most the cell width less 2, so a truncated cell
    // is not underlined past its edge; it is 2 pixels thick along the cell's bottom.
    const float textWidth = g.getCurrentFont().getStringWidthFloat (text);
    g.setColour (juce::Colour (0xff006400));
    g.drawLine (x, y + height - 1.0f, x + juce::jmin (width - 2.0f, textWidth), y + height - 1.0f, 2.0f);
    return true;
}
