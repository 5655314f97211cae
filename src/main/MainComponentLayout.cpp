/*
 * Places every child from resized by carving a margin-reduced rectangle from the top down: the
 * header strip with the macro knobs at its right end, the second row, the file label, the
 * waveform, the panel-button bar, and then the panel area, where the open panels' displays take a
 * right-hand column and the panels stack inside a scrolling viewport. Each layout step takes the
 * remaining rectangle and removes what it uses, so the order of calls in resized fixes the
 * vertical order on screen. A panel state below zero means that panel and its display get no
 * bounds in the pass. paint draws only the white background and, when the clip reaches it, the bar
 * behind the panel buttons held in buttonRowArea.
 */
#include "main/MainComponent.h"

namespace
{
    // Header strip and the row under it.
    constexpr int layoutMargin = 15;
    // The header strip, and the band the macro knobs are placed against, is this tall.
    constexpr int headerHeight = 55;
    constexpr int rowGap = 5;
    constexpr int rowHeight = 40;

    // Macro knobs.
    constexpr int macroTop = 11;
    // The second row of small knobs starts at this y, below the first row's top at 11 plus one
    // knob of 65 and a gap of 7.
    constexpr int macroSecondRowTop = 83;
    constexpr int smallKnob = 65;
    constexpr int smallKnobGap = 4;
    constexpr int largeKnob = 90;
    constexpr int largeKnobGap = 6;
    // With six knobs of 90 and five gaps of 6, the single row needs 570 pixels.
    constexpr int numMacroKnobsShown = 6;

    // Panel area.
    constexpr int hudWidth = 210, hudHeight = 100, hudRightInset = 215, hudGap = 5, hudStep = hudHeight + hudGap;
    // When displays overlap, each is offset from the next by at least this much, so its title
    // strip stays visible.
    constexpr int hudTitleStrip = 26;

    /** The single row needs every knob at full size; below that width two rows of smaller
        knobs keep all six reachable. The row starts where the header leaves off. */
    bool singleMacroRowFits (int headerRight, int rowStart)
    {
        // E.g. a header that leaves 560 pixels fails the 570 test and gets the two-row layout.
        return headerRight - rowStart >= numMacroKnobsShown * largeKnob + (numMacroKnobsShown - 1) * largeKnobGap;
    }
}

void MainComponent::resized()
{
    // Every band below is cut from this rectangle, 15 pixels in from each window edge.
    auto area = getLocalBounds().reduced (layoutMargin);

    layoutHeader (area);

    recordingWindow.setBounds (getWidth() - 920, 40, 900, 500);

    area.removeFromTop (rowGap);
    layoutSecondRow (area);

    // The label is placed after the second row, so the small knobs it is checked against already
    // have their bounds.
    fileLabel.setBounds (clearOfMacroKnobs (area.removeFromTop (25)));
    area.removeFromTop (10);
    waveformView.setBounds (area.removeFromTop (150));
    placeAudioNotice();
    area.removeFromTop (5);
    // Kept in a member because layoutPanelButtons and paint both use it after resized returns.
    buttonRowArea = area.removeFromTop (36);
    layoutPanelButtons();

    // The panel area gets whatever height is left after the bands above.
    layoutPanels (area);
}

juce::Rectangle<int> MainComponent::clearOfMacroKnobs (juce::Rectangle<int> band) const
{
    // The second row of small macro knobs reaches down beside the file's label: the label ends
    // left of the first knob it would run under.
    const std::initializer_list<const juce::Component*> knobs { &toneMaxKnob, &masterProKnob, &metaControlKnob,
                                                                &spatialMaxKnob, &textureProKnob, &mathControlKnob };
    // Each intersecting knob can only pull the right edge further in; jmax stops it at the band's
    // left edge, so the label is left with zero width, never a negative width.
    for (const auto* knob : knobs)
        if (knob->getBounds().intersects (band))
            band.setRight (juce::jmax (band.getX(), knob->getX() - largeKnobGap));

    return band;
}

void MainComponent::layoutHeader (juce::Rectangle<int>& area)
{
    // The header is consumed left to right; what is left after the last button is handed to the
    // macro knobs.
    auto header = area.removeFromTop (headerHeight);

    loadButton.setBounds (header.removeFromLeft (100));
    header.removeFromLeft (8);
    playButton.setBounds (header.removeFromLeft (80));
    header.removeFromLeft (8);
    stopButton.setBounds (header.removeFromLeft (80));
    header.removeFromLeft (8);
    // The loop button and volume knob are kept no taller than the header when the header is short.
    loopButton.setBounds (header.removeFromLeft (80).withHeight (juce::jmin (40, header.getHeight())));
    header.removeFromLeft (10);
    volumeKnob.setBounds (header.removeFromLeft (55).withHeight (juce::jmin (55, header.getHeight())));
    header.removeFromLeft (8);
    captureButton.setBounds (header.removeFromLeft (100));
    header.removeFromLeft (5);
    orderButton.setBounds (header.removeFromLeft (55));
    keysButton.setBounds (header.removeFromLeft (50));
    header.removeFromLeft (10);
    midiButton.setBounds (header.removeFromLeft (55));
    // The activity light is 12 pixels wide and inset 2 horizontally and 8 vertically within that
    // slot.
    midiActivityLabel.setBounds (header.removeFromLeft (12).reduced (2, 8));
    syncButton.setBounds (header.removeFromLeft (50));
    header.removeFromLeft (5);
    revButton.setBounds (header.removeFromLeft (45));
    header.removeFromLeft (5);
    playRevButton.setBounds (header.removeFromLeft (70));
    header.removeFromLeft (8);

    layoutMacroKnobs (header);
}

void MainComponent::layoutMacroKnobs (juce::Rectangle<int> header)
{
    // The test measures from where the buttons ended to the header's right edge.
    if (singleMacroRowFits (header.getRight(), header.getX()))
    {
        // The row uses a fixed y of 11 from the window top, not the header's y, and is one large
        // knob tall.
        auto row = header.withY (macroTop).withHeight (largeKnob);
        for (auto* knob : { static_cast<juce::Component*> (&toneMaxKnob), static_cast<juce::Component*> (&masterProKnob),
                            static_cast<juce::Component*> (&metaControlKnob), static_cast<juce::Component*> (&spatialMaxKnob),
                            static_cast<juce::Component*> (&textureProKnob), static_cast<juce::Component*> (&mathControlKnob) })
        {
            knob->setBounds (row.removeFromLeft (largeKnob));
            row.removeFromLeft (largeKnobGap);
        }
        return;
    }

    // Two rows of three columns. Only the top knob of a column gives way when the header runs
    // out of width; the knob below it keeps its size.
    auto columns = header;
    // Each pair is a column: the first knob goes in the top row and the second directly below it.
    const std::pair<juce::Component*, juce::Component*> pairs[] = {
        { &toneMaxKnob, &spatialMaxKnob }, { &masterProKnob, &textureProKnob }, { &metaControlKnob, &mathControlKnob }
    };

    for (const auto& [top, bottom] : pairs)
    {
        const auto x = columns.getX();
        // Once the header's remaining width runs out, the top knob narrows, down to zero width,
        // while the knob below keeps 65 pixels.
        const auto topWidth = juce::jmin (smallKnob, columns.getWidth());
        top->setBounds (x, macroTop, topWidth, smallKnob);
        bottom->setBounds (x, macroSecondRowTop, smallKnob, smallKnob);
        // removeFromLeft takes at most what remains, so later columns start at the header's right
        // edge once it is exhausted.
        columns.removeFromLeft (smallKnob);
        columns.removeFromLeft (smallKnobGap);
    }
}

void MainComponent::layoutSecondRow (juce::Rectangle<int>& area)
{
    auto row = area.removeFromTop (rowHeight);
    // The pitch and pan knobs start 8 pixels above the row and are 55 tall, so they rise beyond
    // its 40-pixel height.
    const auto knobTop = row.getY() - 8;

    bpmDetectButton.setBounds (row.removeFromLeft (120));
    row.removeFromLeft (10);
    bpmEditor.setBounds (row.removeFromLeft (80).reduced (0, 4));
    row.removeFromLeft (5);
    bpmLabel.setBounds (row.removeFromLeft (40).reduced (2, 4));
    row.removeFromLeft (20);
    presetButton.setBounds (row.removeFromLeft (150));
    row.removeFromLeft (5);
    revertButton.setBounds (row.removeFromLeft (65));
    row.removeFromLeft (5);
    pitchKnob.setBounds (row.removeFromLeft (55).withY (knobTop).withHeight (55));
    row.removeFromLeft (5);
    panKnob.setBounds (row.removeFromLeft (55).withY (knobTop).withHeight (55));
    row.removeFromLeft (5);
    meterButton.setBounds (row.removeFromLeft (55));
    row.removeFromLeft (5);
    freezeButton.setBounds (row.removeFromLeft (55));
    row.removeFromLeft (5);
    learnButton.setBounds (row.removeFromLeft (50));
    row.removeFromLeft (3);
    recButton.setBounds (row.removeFromLeft (35));
    row.removeFromLeft (3);
    autoButton.setBounds (row.removeFromLeft (45));

    // TAP sits in the free slot after AUTO, left of the macro-knob column.
    row.removeFromLeft (3);
    tapButton.setBounds (row.removeFromLeft (25));
}

void MainComponent::layoutPanelButtons()
{
    auto inner = buttonRowArea.reduced (6, 4);
    // The loop puts a 6-pixel gap after every button but the last; with nine buttons those eight
    // gaps make up the 48 taken off here.
    const auto buttonWidth = (inner.getWidth() - 48) / 9;

    auto buttons = getPanelButtons();
    for (size_t i = 0; i + 1 < buttons.size(); ++i)
    {
        buttons[i]->setBounds (inner.removeFromLeft (buttonWidth));
        inner.removeFromLeft (6);
    }

    // The last button takes whatever width remains, which absorbs the remainder of the integer
    // division.
    buttons.back()->setBounds (inner);
}

void MainComponent::layoutPanels (juce::Rectangle<int> area)
{
    // The seven displays with their panels' states; a negative state leaves a display unplaced.
    const std::pair<juce::Component*, int> huds[] = {
        { &distortionHud, distortionPanelState }, { &stereoUtilityHud, stereoUtilityPanelState },
        { &delayVerbHud, delayVerbPanelState }, { &atomizerHud, atomizerPanelState },
        { &imagerHud, imagerPanelState }, { &timeProHud, timeProPanelState },
        { &dictionaryHud, dictionaryPanelState }
    };

    // The open panels' displays stand in a column of their own right of the panels, from the
    // panels' top down: stacked over the window's corner they hid the macro knobs and the
    // buttons beside them, and over the panels the panels' own rows. A display the user dragged
    // aside stays where it was left (kept inside the window).
    std::vector<juce::Component*> stacked;
    for (const auto& [hud, state] : huds)
    {
        if (state < 0)
            continue;

        if (auto* card = dynamic_cast<ColourHeadsUpDisplay*> (hud); card != nullptr && card->placedByUser)
        {
            // A display the user moved is only clamped into the window; jmax keeps the upper limit
            // at zero when the display is larger than the window.
            card->setTopLeftPosition (juce::jlimit (0, juce::jmax (0, getWidth() - card->getWidth()), card->getX()),
                                      juce::jlimit (0, juce::jmax (0, getHeight() - card->getHeight()), card->getY()));
            continue;
        }

        stacked.push_back (hud);
    }

    if (! stacked.empty())
    {
        // The column takes 215 - 15 + 5 = 205 pixels off the area's right side, never more than
        // the area has; with the area ending 15 pixels in, the panels stop at width - 220, 5
        // pixels left of the displays at width - 215.
        area.removeFromRight (juce::jmin (area.getWidth(), hudRightInset - layoutMargin + hudGap));

        // More displays than the column holds overlap, each still showing its title and close button.
        const auto count = (int) stacked.size();
        // If all displays fit at 105 apart they stack without overlap; otherwise the step spreads
        // them over the height: five displays in 400 pixels need 520, so the step is (400 - 100) /
        // 4 = 75 and the last one ends at the bottom.
        const auto step = count * hudStep - hudGap <= area.getHeight()
                            ? hudStep
                            : juce::jmax (hudTitleStrip, (area.getHeight() - hudHeight) / juce::jmax (1, count - 1));
        int hudY = area.getY();
        for (auto* hud : stacked)
        {
            // The x is measured from the window's right edge, not from the area, so the column
            // stays 5 pixels inside that edge.
            hud->setBounds (getWidth() - hudRightInset, hudY, hudWidth, hudHeight);
            hudY += step;
        }
    }

    effectsViewport.setBounds (area);

    struct PanelSlot
    {
        juce::Component* panel;
        int state;
        int height;
    };

    // Panels stack in this order, skipping closed ones; heights are fixed per panel.
    const PanelSlot panels[] = {
        { &distortionSuite, distortionPanelState, 161 }, { &stereoUtilityMax, stereoUtilityPanelState, 161 },
        { &delayVerb, delayVerbPanelState, 161 }, { &atomizer, atomizerPanelState, 161 },
        { &imager, imagerPanelState, 231 }, { &timePro, timeProPanelState, 161 },
        { &dictionaryReader, dictionaryPanelState, 161 }, { &smartEq, smartEqPanelState, 491 },
        { &finalizerPanel, finalizerPanelState, 491 }
    };

    // The panels run 16 pixels narrower than the viewport, never below zero width.
    const auto panelWidth = juce::jmax (0, area.getWidth() - 16);
    int contentHeight = 0;
    for (const auto& slot : panels)
    {
        if (slot.state < 0)
            continue;

        // Positions are inside effectsContent: each panel starts 2 pixels in and the next follows
        // 4 pixels below the previous.
        slot.panel->setBounds (2, contentHeight + 2, panelWidth, slot.height);
        contentHeight += slot.height + 4;
    }

    // The content is at least the viewport's height, so with few panels open it fills the view and
    // does not scroll.
    effectsContent.setSize (area.getWidth(), juce::jmax (contentHeight, effectsViewport.getHeight()));
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    // The background is always filled, even when the bar below is skipped.
    g.fillAll (juce::Colours::white);

    // The knobs above repaint their own squares every frame: the button row's bar, its shadow
    // and its text are laid out only when a repaint reaches them.
    if (buttonRowArea.getWidth() <= 0 || buttonRowArea.getHeight() <= 0
        || ! g.clipRegionIntersects (buttonRowArea.expanded (1).withTrimmedRight (-2).withTrimmedBottom (-3)))
        return;

    // The bar is drawn in layers from the back: two offset shadows, the body gradient, a gloss
    // band, a highlight line, edge lines, the outline, and the text at the right.
    const auto r = buttonRowArea.toFloat();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x59));
    // The farther shadow sits 2 right and 3 down, which is why the clip test extends the area
    // right by 2 and down by 3.
    g.fillRoundedRectangle (r.translated (2.0f, 3.0f), 4.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x33));
    g.fillRoundedRectangle (r.translated (1.0f, 2.0f), 4.0f);

    juce::ColourGradient body (juce::Colour (0xfff8f8fa), 0.0f, r.getY(), juce::Colour (0xff909098), 0.0f, r.getBottom(), false);
    body.addColour (0.1, juce::Colour (0xfff0f0f5));
    body.addColour (0.3, juce::Colour (0xffd8d8e0));
    body.addColour (0.5, juce::Colour (0xffc0c0c8));
    body.addColour (0.7, juce::Colour (0xffb0b0b8));
    body.addColour (0.9, juce::Colour (0xff989898));
    g.setGradientFill (body);
    g.fillRoundedRectangle (r, 4.0f);

    juce::ColourGradient gloss (juce::Colours::white.withAlpha ((juce::uint8) 0xb2), 0.0f, r.getY(),
                                juce::Colours::white.withAlpha ((juce::uint8) 0x00), 0.0f, r.getY() + 12.0f, false);
    g.setGradientFill (gloss);
    // The gloss covers the top 10 pixels, fading out over the first 12.
    g.fillRoundedRectangle (r.getX() + 2.0f, r.getY() + 1.0f, r.getWidth() - 4.0f, 10.0f, 3.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
    // A faint 2-pixel stripe across the bar at 35% of its height.
    g.fillRect (r.getX() + 4.0f, r.getY() + 0.35f * r.getHeight(), r.getWidth() - 8.0f, 2.0f);

    g.setColour (juce::Colour (0x44000000));
    g.drawLine (r.getX() + 4.0f, r.getBottom() - 2.0f, r.getRight() - 4.0f, r.getBottom() - 2.0f, 1.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
    g.drawLine (r.getX() + 4.0f, r.getY() + 1.0f, r.getRight() - 4.0f, r.getY() + 1.0f, 1.0f);

    g.setColour (juce::Colour (0xff606068));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    g.setColour (juce::Colour (0x22ffffff));
    // Width and height are floored at zero so a bar under 2 pixels draws no inverted rectangle.
    g.drawRoundedRectangle (r.getX() + 1.0f, r.getY() + 1.0f, juce::jmax (0.0f, r.getWidth() - 2.0f),
                            juce::jmax (0.0f, r.getHeight() - 2.0f), 3.0f, 0.5f);

    g.setColour (juce::Colour (0xff4b4b53));
    // A 12-point plain font by family name.
    g.setFont (juce::Font ("Segoe UI Symbol", 12.0f, juce::Font::plain));
    g.drawText (juce::String::fromUTF8 ("*\xe0\xa9\x88\xe2\x9c\xa9\xe2\x80\xa7\xe2\x82\x8a\xcb\x9a\xe0\xbd\xba"
                                        "\xe2\x98\x86\xe0\xbd\xbb*\xe0\xa9\x88\xe2\x9c\xa9\xe2\x80\xa7\xe2\x82\x8a\xcb\x9a"),
                juce::Rectangle<float> (r.getX() + 8.0f, r.getY(), juce::jmax (0.0f, r.getWidth() - 16.0f), r.getHeight()),
                juce::Justification::centredRight, true);
}
