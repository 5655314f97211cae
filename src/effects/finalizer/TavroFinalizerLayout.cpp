/*
 * Positions and shows the finalizer's controls and paints its frame and main view. resized uses
 * RowCutter to cut a 26-pixel header and a 22-pixel tab and transport row. It then splits what is
 * left into the player view strip and the control rows, which layoutControlRows fills for the
 * current view. setView hides every control in processingControls, shows the ones the chosen view
 * uses and lays out again, so setView's visible set and layoutControlRows' placed set have to
 * match. paint draws the frame and player view, then either the bypass overlay or the view's
 * content.
 */
#include "effects/finalizer/TavroFinalizer.h"

namespace
{
    /** Lays items out along a row, each width and gap cut to what is left of the row. */
    struct RowCutter
    {
        // The remaining row. Each cut shrinks it from one side, and once it is used up, later
        // items get zero width.
        juce::Rectangle<int> row;

        void fromLeft (juce::Component& c, int width) { c.setBounds (row.removeFromLeft (width)); }
        void fromRight (juce::Component& c, int width) { c.setBounds (row.removeFromRight (width)); }
        void gapLeft (int width) { row.removeFromLeft (width); }
        void gapRight (int width) { row.removeFromRight (width); }
    };
}

void TavroFinalizer::resized()
{
    auto area = getLocalBounds();
    const int w = area.getWidth();

    RowCutter header { area.removeFromTop (26) };
    header.fromLeft (titleLabel, 110);
    // The right side fills from the edge inwards, so export ends up rightmost, and the morph
    // slider, cut last, sits furthest left of this group.
    header.fromRight (exportButton, 50);
    header.gapRight (2);
    header.fromRight (loadButton, 40);
    header.gapRight (3);
    header.fromRight (bypassButton, 50);
    header.gapRight (2);
    header.fromRight (hudButton, 32);
    header.gapRight (3);
    header.fromRight (presetsButton, 55);
    header.gapRight (2);
    header.fromRight (redoButton, 38);
    header.gapRight (1);
    header.fromRight (undoButton, 38);
    header.gapRight (5);
    // Walking the slots from last to first while cutting from the right leaves them in index order
    // from left to right, with copy just left of the first slot.
    for (int i = (int) slotButtons.size() - 1; i >= 0; --i)
    {
        header.fromRight (slotButtons[(size_t) i], 22);
        header.gapRight (1);
    }
    header.fromRight (copyButton, 38);
    header.gapRight (2);
    header.fromRight (morphSlider, 60);

    area.removeFromTop (2);
    RowCutter second { area.removeFromTop (22) };
    for (auto& tab : viewTabs)
    {
        second.fromLeft (tab, 65);
        second.gapLeft (2);
    }
    second.gapLeft (10);
    second.fromLeft (playButton, 28);
    second.gapLeft (2);
    second.fromLeft (stopButton, 28);
    second.gapLeft (2);
    second.fromLeft (loopButton, 28);
    second.gapLeft (5);
    second.fromLeft (zoomSlider, 80);

    // The split below keeps every part non-negative: rest is at least 0 because removeFromTop
    // never takes more than is there, and each jmin takes only from what remains. With a 300-pixel
    // height, rest is 250, gap1 is 3, block is 70 and gap2 is 3. The player view is then 66 high
    // at y 55, and the control rows start at y 134 with 158 pixels.
    const int top = second.row.getBottom();
    const int rest = area.getHeight();
    const int gap1 = juce::jmin (rest, 3);
    const int block = juce::jmin (rest - gap1, 70);
    const int gap2 = juce::jmin (rest - gap1 - block, 3);

    // The player view is inset 8 pixels on the left and right and 2 pixels at the top and bottom
    // of its block.
    playerViewArea = { 8, top + gap1 + 2, juce::jmax (0, w - 16), juce::jmax (0, block - 4) };

    juce::Rectangle<int> rows { 8, top + gap1 + block + gap2 + 8, juce::jmax (0, w - 16),
                                juce::jmax (0, rest - gap1 - block - gap2 - 16) };
    layoutControlRows (rows);
}

void TavroFinalizer::layoutControlRows (juce::Rectangle<int>& area)
{
    // The controls placed here for each view are the ones setView makes visible for it. A control
    // that is shown but not placed keeps whatever bounds it had before.
    if (currentView == 0)
    {
        // Seven 65-pixel sliders with their gaps need 490 pixels; a narrower area cuts the last
        // ones short or to zero width.
        RowCutter first { area.removeFromTop (70) };
        first.fromLeft (inputGainSlider, 65);
        first.gapLeft (5);
        first.fromLeft (ceilingSlider, 65);
        first.gapLeft (5);
        first.fromLeft (limiterReleaseSlider, 65);
        first.gapLeft (5);
        first.fromLeft (outputGainSlider, 65);
        first.gapLeft (10);
        first.fromLeft (stereoWidthSlider, 65);
        first.gapLeft (5);
        first.fromLeft (driveSlider, 65);
        first.gapLeft (5);
        first.fromLeft (satMixSlider, 65);

        area.removeFromTop (5);
        RowCutter second { area.removeFromTop (24) };
        second.fromLeft (dcFilterButton, 60);
        second.gapLeft (5);
        second.fromLeft (channelRoutingBox, 80);
        second.gapLeft (10);
        second.fromLeft (oversamplingBox, 80);
    }
    else if (currentView == 1)
    {
        RowCutter row { area.removeFromTop (24) };
        row.fromLeft (oversamplingBox, 80);
    }
}

// Lists every control any view may show, so setView can hide them all before showing one view's
// set. A control missing here would stay visible after switching away from its view.
std::vector<juce::Component*> TavroFinalizer::processingControls()
{
    std::vector<juce::Component*> controls {
        &inputGainSlider, &dcFilterButton, &subsonicBox, &filterSlopeBox, &phaseInvertLeftButton,
        &phaseInvertRightButton, &channelRoutingBox,
        &eqSmoothingSlider, &resetEqButton, &linearPhaseButton, &matchEqButton, &captureButton, &editModeBox,
        &brushSizeSlider,
        &stereoWidthSlider, &monoLowButton, &msBalanceSlider, &lrBalanceSlider, &lowWidthSlider, &midWidthSlider,
        &highWidthSlider, &lowCrossoverSlider, &highCrossoverSlider,
        &driveSlider, &satMixSlider, &secondHarmonicSlider, &thirdHarmonicSlider, &upperHarmonicsSlider,
        &satLowCutSlider, &satHighCutSlider, &multibandSatButton,
        &ceilingSlider, &limiterReleaseSlider, &lookaheadSlider, &outputGainSlider, &characterBox, &linkButton,
        &truePeakButton,
        &ditherTypeBox, &bitDepthBox, &noiseShapingSlider, &autoBlankButton, &oversamplingBox
    };

    // Each dynamics strip adds its ten controls, so the list grows with the number of strips.
    for (auto& strip : dynamicsStrips)
        for (juce::Component* c : { (juce::Component*) &strip.threshold, (juce::Component*) &strip.ratio,
                                    (juce::Component*) &strip.attack, (juce::Component*) &strip.release,
                                    (juce::Component*) &strip.makeup, (juce::Component*) &strip.transientAttack,
                                    (juce::Component*) &strip.transientSustain, (juce::Component*) &strip.solo,
                                    (juce::Component*) &strip.mute, (juce::Component*) &strip.expander })
            controls.push_back (c);

    for (auto& slider : crossoverSliders)
        controls.push_back (&slider);
    for (auto& button : satTypeButtons)
        controls.push_back (&button);

    return controls;
}

void TavroFinalizer::setView (int viewIndex)
{
    // Out-of-range indices are clamped: 5 becomes view 2 and -1 becomes view 0.
    currentView = juce::jlimit (0, 2, viewIndex);

    for (auto* c : processingControls())
        c->setVisible (false);

    if (currentView == 0)
    {
        for (juce::Component* c : { (juce::Component*) &inputGainSlider, (juce::Component*) &dcFilterButton,
                                    (juce::Component*) &channelRoutingBox, (juce::Component*) &ceilingSlider,
                                    (juce::Component*) &limiterReleaseSlider, (juce::Component*) &outputGainSlider,
                                    (juce::Component*) &stereoWidthSlider, (juce::Component*) &driveSlider,
                                    (juce::Component*) &satMixSlider, (juce::Component*) &oversamplingBox })
            c->setVisible (true);
    }
    else if (currentView == 1)
    {
        oversamplingBox.setVisible (true);
    }

    // resized runs again so that layoutControlRows places the controls just made visible for this
    // view.
    resized();
}

//==============================================================================
void TavroFinalizer::paint (juce::Graphics& g)
{
    paintFrame (g);

    // A zero-width player area, as resized produces for a component 16 pixels wide or less, is
    // skipped.
    if (playerViewArea.getWidth() > 0)
        paintPlayerView (g, playerViewArea.toFloat());

    const auto bounds = getLocalBounds().toFloat();
    // When bypassed, the overlay covers the frame and the player view, and the return skips the
    // view content.
    if (bypassed.load())
    {
        g.setColour (juce::Colour (0x80000000));
        g.fillRoundedRectangle (bounds, 4.0f);
        g.setColour (juce::Colour (0xffff4444));
        g.setFont (juce::Font ("Arial", 24.0f, juce::Font::bold));
        g.drawText ("BYPASSED", getLocalBounds(), juce::Justification::centred, false);
        return;
    }

    // With a height of 300, m is 35 and the view area starts at y 45 with a height of 245; with a
    // height of 20, m is 20 and the area's height is clamped to 0.
    const int m = juce::jmin (getHeight(), 35);
    const juce::Rectangle<int> viewArea { 10, m + 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - m - 20) };

    // View 0 paints an empty black panel, view 1 paints the meters, and any other index, which
    // setView limits to 2, goes to paintWavView.
    if (currentView == 0)
    {
        g.setColour (juce::Colours::black);
        g.fillRect (viewArea);
        g.setColour (juce::Colour (0xff1a2a3a));
        g.drawRect (viewArea.toFloat(), 0.5f);
    }
    else if (currentView == 1)
    {
        paintMeterView (g, viewArea.toFloat());
    }
    else
    {
        paintWavView (g, viewArea.toFloat());
    }
}

void TavroFinalizer::paintFrame (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a2a3a), 0.0f, 0.0f,
                                             juce::Colour (0xff0a1a2a), 0.0f, h, false));
    g.fillRoundedRectangle (bounds, 4.0f);

    g.setColour (juce::Colour (0xff00aaaa));
    g.drawRoundedRectangle (1.0f, 1.0f, w - 2.0f, h - 2.0f, 4.0f, 2.0f);

    g.setColour (juce::Colour (0x8000aaaa));
    // The rule at y 30 sits just under the 26-pixel header row, inset 10 pixels from each side.
    g.drawLine (10.0f, 30.0f, w - 10.0f, 30.0f, 1.0f);
}
