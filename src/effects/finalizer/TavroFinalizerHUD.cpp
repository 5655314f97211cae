/*
 * Draws the finalizer's floating loudness panel and handles dragging it, closing it and clicking
 * its true-peak row. Feeds write the public readout and hover fields and then call
 * repaintIfChanged. That method compares shownText with the text stored at the last repaint, so
 * only a visible change costs a paint. paint stacks a title, an optional hover block and five
 * readout rows, and truePeakRowBounds repeats that arithmetic so mouseUp can hit-test the TRUE
 * PEAK row. mouseDown decides whether a press drags the panel, and mouseDrag moves it only when
 * that press did.
 */
#include "effects/finalizer/TavroFinalizerHUD.h"

TavroFinalizerHUD::TavroFinalizerHUD()
{
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);

    closeButton.setButtonText ("-");
    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff60c0c0));
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff001f1f));
    // Hiding comes before onClose, so the handler already sees the panel invisible.
    closeButton.onClick = [this]
    {
        setVisible (false);
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
}

TavroFinalizerHUD::~TavroFinalizerHUD() = default;

void TavroFinalizerHUD::setHoverText (const juce::String& name, const juce::String& range,
                                      const juce::String& description)
{
    hoverName = name;
    hoverRange = range;
    hoverDescription = description;
    // Setting the texts also turns the hover block on, which pushes the readout rows 94 pixels
    // down in both paint and truePeakRowBounds.
    hoverActive = true;
    repaintIfChanged();
}

juce::String TavroFinalizerHUD::shownText() const
{
    juce::String shown;
    // Each figure is rounded to one decimal, exactly as drawReadoutRow draws it, so -14.23 and
    // -14.21 both give "-14.2" and a change between them causes no repaint.
    for (const auto value : { integratedLufs, shortTermLufs, momentaryLufs, truePeakDb, loudnessRange })
        shown << juce::String (value, 1) << '|';
    // The true-peak colour captures the row's change at -1 dB, and the held flag, as 0 or 1,
    // captures the greyed look. The hover texts count only while the block is shown.
    shown << juce::String::toHexString ((int) truePeakColour (truePeakDb).getARGB()) << '|' << (int) readingsHeld;
    if (hoverActive)
        shown << '|' << hoverName << '|' << hoverRange << '|' << hoverDescription;
    return shown;
}

void TavroFinalizerHUD::repaintIfChanged()
{
    auto shown = shownText();
    // Identical text means the last paint already shows these values, so no repaint is asked for.
    if (shown == shownWhenRepainted)
        return;

    shownWhenRepainted = std::move (shown);
    repaint();
}

juce::Colour TavroFinalizerHUD::truePeakColour (float peakDb) noexcept
{
    // Only readings strictly above -1 dB are red: -0.9 gives red, while -1.0 exactly stays yellow.
    return peakDb > -1.0f ? juce::Colour (0xffff4444) : juce::Colour (0xffffcc00);
}

void TavroFinalizerHUD::resized()
{
    // The 14 by 14 close button sits 4 pixels in from the top and right edges.
    closeButton.setBounds (getWidth() - 18, 4, 14, 14);
}

void TavroFinalizerHUD::mouseDown (const juce::MouseEvent& e)
{
    // A press that did not start a drag must not move the display later with the dragger's
    // anchor from an earlier press.
    dragging = ! closeButton.getBounds().contains (e.getPosition());

    if (dragging)
        dragger.startDraggingComponent (this, e);
}

void TavroFinalizerHUD::mouseDrag (const juce::MouseEvent& e)
{
    // There is no drag unless the press chose to drag, and none while the pointer is over the
    // close button.
    if (! dragging || closeButton.getBounds().contains (e.getPosition()))
        return;

    dragger.dragComponent (this, e, nullptr);
}

void TavroFinalizerHUD::mouseUp (const juce::MouseEvent& e)
{
    // Only a click inside the TRUE PEAK row, with no drag since the press, fires the handler, so
    // ending a drag over that row does not count as a click on it.
    if (! e.mouseWasDraggedSinceMouseDown() && truePeakRowBounds().contains (e.getPosition()) && onTruePeakClicked)
        onTruePeakClicked();
}

juce::Rectangle<int> TavroFinalizerHUD::truePeakRowBounds() const noexcept
{
    // As paint lays the rows out: below the title and its rule, the hover text when shown,
    // then INTEGRATED, SHORT-TERM, MOMENTARY and TRUE PEAK, 15 pixels apart.
    const int rowsTop = 40 + (hoverActive ? 94 : 0);
    // Without hover text the row starts at 40 + 45 = 85; with it, at 134 + 45 = 179. The x
    // position and width match the 12-pixel insets paint uses, and jmax keeps the width from going
    // negative.
    return { 12, rowsTop + 3 * 15, juce::jmax (0, getWidth() - 24), 13 };
}

// Draws the label in the left 70 pixels and the value with its unit 72 pixels in, then moves y
// down 15, the row pitch truePeakRowBounds assumes. While the readings are held, every value takes
// heldColour instead of its own colour.
void TavroFinalizerHUD::drawReadoutRow (juce::Graphics& g, int x, int& y, const juce::String& label, float value,
                                        const juce::String& unit, juce::Colour colour) const
{
    g.setColour (juce::Colour (0xffa8bebe));
    g.setFont (juce::Font ("Arial", 9.0f, juce::Font::plain));
    g.drawText (label, x, y, 70, 13, juce::Justification::centredLeft, false);

    g.setColour (readingsHeld ? juce::Colour (heldColour) : colour);
    g.setFont (juce::Font ("Arial", 11.0f, juce::Font::bold));
    g.drawText (juce::String (value, 1) + " " + unit, x + 72, y, 70, 13, juce::Justification::centredLeft, false);

    y += 15;
}

void TavroFinalizerHUD::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int cw = w - 24;

    g.setColour (juce::Colour (0x50000000));
    // A translucent copy offset by 3 pixels is drawn first, as a shadow under the body.
    g.fillRoundedRectangle (3.0f, 3.0f, (float) w, (float) h, 6.0f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a3038), 0.0f, 0.0f,
                                             juce::Colour (0xff0a1820), 0.0f, (float) h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 6.0f);

    g.setColour (juce::Colour (0xff00cccc));
    // The borders are inset and their sizes clamped at 0, so a panel smaller than the inset draws
    // no negative rectangle.
    g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (w - 2, 0), (float) juce::jmax (h - 2, 0), 5.0f, 2.0f);

    g.setColour (juce::Colour (0x3000ffff));
    g.drawRoundedRectangle (3.0f, 3.0f, (float) juce::jmax (w - 6, 0), (float) juce::jmax (h - 6, 0), 4.0f, 1.0f);

    g.setColour (juce::Colour (0xff00ffff));
    g.setFont (juce::Font ("Arial", 13.0f, juce::Font::bold));
    g.drawText ("TAVRO FINALIZER", 12, 10, cw, 16, juce::Justification::centred, true);

    // The separator sits at 32 and the rows begin 8 pixels lower at 40, the figure
    // truePeakRowBounds starts from.
    int y = 32;

    {
        juce::ColourGradient separator (juce::Colour (0x0000ffff), 12.0f, (float) y,
                                        juce::Colour (0xff00ffff), 12.0f + (float) cw / 2.0f, (float) y, false);
        separator.addColour (1.0, juce::Colour (0x0000ffff));
        g.setGradientFill (separator);
        g.fillRect (12, y, cw, 1);
    }
    y += 8;

    // The hover block takes 20 + 18 + 48 + 8 = 94 pixels, the figure truePeakRowBounds adds when
    // hoverActive is set.
    if (hoverActive)
    {
        g.setColour (juce::Colour (0xff00ffaa));
        g.setFont (juce::Font ("Arial", 14.0f, juce::Font::bold));
        g.drawText (hoverName, 12, y, cw, 18, juce::Justification::centredLeft, true);
        y += 20;

        g.setColour (juce::Colour (0xff00ccff));
        g.setFont (juce::Font ("Arial", 11.0f, juce::Font::plain));
        g.drawText ("Range: " + hoverRange, 12, y, cw, 14, juce::Justification::centredLeft, true);
        y += 18;

        g.setColour (juce::Colour (0xffaacccc));
        g.setFont (juce::Font ("Arial", 10.0f, juce::Font::plain));
        // The description gets up to three lines within 40 pixels, and the block keeps its fixed
        // height whatever the text's length.
        g.drawFittedText (hoverDescription, 12, y, cw, 40, juce::Justification::topLeft, 3);
        y += 48;

        g.setColour (juce::Colour (0x4000ffff));
        g.fillRect (12, y, cw, 1);
        y += 8;
    }

    drawReadoutRow (g, 12, y, "INTEGRATED", integratedLufs, "LUFS", juce::Colour (0xff00ffff));
    drawReadoutRow (g, 12, y, "SHORT-TERM", shortTermLufs, "LUFS", juce::Colour (0xff00ccff));
    drawReadoutRow (g, 12, y, "MOMENTARY", momentaryLufs, "LUFS", juce::Colour (0xff44ffaa));
    drawReadoutRow (g, 12, y, "TRUE PEAK", truePeakDb, "dBTP", truePeakColour (truePeakDb));
    drawReadoutRow (g, 12, y, "LRA", loudnessRange, "LU", juce::Colour (0xffffaa44));

    // The footer is placed from the bottom edge, independent of where the rows end.
    const int footerY = h - 22;
    g.setColour (juce::Colour (0x4000ffff));
    g.fillRect (12, footerY - 5, cw, 1);

    // While held, the red notice takes the footer, and the early return skips the hover hint.
    if (readingsHeld)
    {
        g.setColour (juce::Colour (0xffff4444));
        g.setFont (juce::Font ("Arial", 9.0f, juce::Font::bold));
        g.drawText ("BYPASSED: readings held", 12, footerY, cw, 12, juce::Justification::centred, false);
        return;
    }

    g.setColour (juce::Colour (0xffadbfbf));
    g.setFont (juce::Font ("Arial", 8.0f, juce::Font::italic));
    g.drawText ("Hover over controls for info", 12, footerY, cw, 12, juce::Justification::centred, false);
}
