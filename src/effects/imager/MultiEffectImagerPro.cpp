/*
 * Builds and lays out the image effect's panel. The constructor runs the set-up steps in a fixed
 * order and then creates the picture loader. Many controls are linked to the processor's
 * parameters through linkMirror, and others drive panel state through their callbacks. Picture
 * results come back on the message thread through a SafePointer to pictureRead. resized and
 * layoutRows place every control from the panel's width, and the last row appears only in manual
 * mode. Audio goes straight to processStereoPointers with the panel's processor.
 */
#include "effects/imager/MultiEffectImagerPro.h"

#include "controls/HeadsUpDisplay.h"
#include "effects/core/PanelKnobTable.h"

namespace
{
    // ARGB values with full alpha. sky and skyOn are the off and on fills of the toggles, and
    // black and yellow their off and on text, in the order passed to panelknobs::setButtonColours.
    constexpr juce::uint32 sky = 0xff87ceeb, skyOn = 0xff1d6480, black = 0xff000000, yellow = 0xffffff00;

    // Sets only the off-state fill and text, which is all a button that never toggles shows;
    // toggles use panelknobs::setButtonColours instead.
    void colourImagerButton (juce::TextButton& b, juce::uint32 off, juce::uint32 text)
    {
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (off));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (text));
    }

    // Knobs show no text box; their values reach the status line through the callbacks instead.
    void rotary (juce::Slider& knob, double minimum, double maximum, double interval)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.setRange (minimum, maximum, interval);
    }

    void caption (juce::Label& label, const juce::String& text, float height)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font ("Times New Roman", height, juce::Font::bold));
        label.setColour (juce::Label::textColourId, juce::Colour (black));
        label.setJustificationType (juce::Justification::centred);
    }

    /** Places a knob from the top of `row` and its caption directly below it. */
    void placeKnob (juce::Component& knob, juce::Label& label, juce::Rectangle<int> slot, int height)
    {
        // The knob takes the top `height` pixels of the slot and the caption a 10-pixel strip
        // right under it. The slot's own height is ignored, which is why callers pass slots of
        // height 0.
        knob.setBounds (slot.withHeight (height));
        label.setBounds (slot.getX(), slot.getY() + height, slot.getWidth(), 10);
    }
}

//==============================================================================
juce::Rectangle<int> MultiEffectImagerPro::ImageDisplayComponent::pictureBounds() const noexcept
{
    // A 2-pixel margin on each side, clamped at 0 so a tiny component gives an empty area rather
    // than a negative one.
    const int freeWidth = juce::jmax (0, getWidth() - 4), freeHeight = juce::jmax (0, getHeight() - 4);
    // Returning early here also keeps the divisions below off zero heights; a zero free width
    // makes the result empty further down.
    if (! image.isValid() || freeHeight == 0 || image.getHeight() == 0)
        return {};

    const float aspect = (float) image.getWidth() / (float) image.getHeight();
    const float freeAspect = (float) freeWidth / (float) freeHeight;

    // A picture wider than the free area fills its width and is centred vertically. Example: free
    // 300 x 71 and a 1000 x 100 picture give height 30 and y = 35 - 15 + 2 = 22.
    if (aspect > freeAspect)
    {
        const int height = (int) ((float) freeWidth / aspect);
        return { 2, freeHeight / 2 - height / 2 + 2, freeWidth, height };
    }

    // Otherwise it fills the height and is centred horizontally: free 300 x 71 and 1920 x 1080
    // give width 126 and x = 150 - 63 + 2 = 89.
    const int width = (int) ((float) freeHeight * aspect);
    return { freeWidth / 2 - width / 2 + 2, 2, width, freeHeight };
}

void MultiEffectImagerPro::ImageDisplayComponent::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff404040));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

    if (image.isValid())
    {
        const auto target = pictureBounds();
        // pictureBounds already keeps the aspect ratio, so stretching to it distorts by rounding
        // only.
        if (! target.isEmpty())
            g.drawImageTransformed (image, juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                                               .getTransformToFit (image.getBounds().toFloat(), target.toFloat()));
        // A loaded picture never shows the placeholder text, even when its target is empty.
        return;
    }

    g.setColour (juce::Colour (0xffc4c4c4));
    g.setFont (juce::Font ("Times New Roman", 12.0f, juce::Font::italic));
    g.drawText ("No image loaded", getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
MultiEffectImagerPro::MultiEffectImagerPro (CyanHeadsUpDisplay* hudToFeed)
    : ProcessorPanel (8, -1), hud (hudToFeed)
{
    setLookAndFeel (&silverLookAndFeel);

    // Ranges are set before startValuesAndCallbacks gives start values; set against a slider's
    // default range, a value like QUALITY's 75 would be clamped.
    setUpSourceControls();
    setUpEffectControls();
    setUpModulationControls();
    setUpManualKnobs();
    setUpHeaderControls();
    setUpSourceActions();
    startValuesAndCallbacks();

    // The SafePointer turns a delivery that arrives after the panel is gone into nothing;
    // otherwise the result and its generation number go to pictureRead.
    pictureLoader = std::make_unique<ImagerPictureLoader> (
        [safeThis = juce::Component::SafePointer<MultiEffectImagerPro> (this)]
        (std::shared_ptr<const ImagerPictureLoader::Result> result, std::uint64_t generation)
        {
            if (auto* panel = safeThis.getComponent())
                panel->pictureRead (*result, generation);
        });
}

MultiEffectImagerPro::~MultiEffectImagerPro()
{
    // The loader goes first: a read still under way is told to stop, and nothing it had
    // already posted is delivered.
    pictureLoader.reset();
    fullscreenWindow.reset();
    // Every component given silverLookAndFeel or neonLookAndFeel has it cleared here, so none
    // still refers to one when those are destroyed.
    setLookAndFeel (nullptr);
    masterSlider.setLookAndFeel (nullptr);
    // The casts give the braced list a single element type.
    for (juce::Slider* s : { (juce::Slider*) &speedSlider, &qualitySlider, (juce::Slider*) &lfoRateSlider })
        s->setLookAndFeel (nullptr);
    for (auto* knob : manualKnobs())
        knob->setLookAndFeel (nullptr);
}

void MultiEffectImagerPro::setUpSourceControls()
{
    colourImagerButton (imageButton, sky, black);
    colourImagerButton (videoButton, sky, black);
    panelknobs::setButtonColours (webcamButton, sky, skyOn, black, yellow);
    // A click toggles the webcam button on, and its handler turns it straight back off and shows a
    // status, so it never stays lit.
    webcamButton.setClickingTogglesState (true);
    colourImagerButton (fullscreenButton, 0xff606060, 0xffffffff);
    colourImagerButton (playButton, 0xff60c060, black);
    colourImagerButton (stopButton, 0xffa04040, 0xffffffff);
    panelknobs::setButtonColours (loopButton, sky, skyOn, black, yellow);
    loopButton.setClickingTogglesState (true);
    loopButton.setToggleState (true, juce::dontSendNotification);

    webcamButton.onClick = [this]
    {
        statusLabel.setText ("Webcam requires juce_video module", juce::dontSendNotification);
        webcamButton.setToggleState (false, juce::dontSendNotification);
    };

    positionSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    positionSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    positionSlider.setRange (0.0, 1.0, 0.001);
    // videoPosition always stays within 0..1 whatever the slider reports.
    positionSlider.onValueChange = [this] { videoPosition = juce::jlimit (0.0, 1.0, positionSlider.getValue()); };

    rotary (speedSlider, 0.25, 4.0, 0.01);
    speedSlider.setValue (1.0, juce::dontSendNotification);
    speedSlider.setDoubleClickReturnValue (true, 1.0);
    speedSlider.setLookAndFeel (&silverLookAndFeel);
    caption (speedLabel, "SPEED", 8.0f);

    // A step of 25 allows only 0, 25, 50, 75 and 100, the values the quality callback maps to an
    // analysis step.
    rotary (qualitySlider, 0.0, 100.0, 25.0);
    qualitySlider.setLookAndFeel (&silverLookAndFeel);
    caption (qualityLabel, "QUALITY", 8.0f);

    for (juce::Component* c : { (juce::Component*) &imageButton, (juce::Component*) &videoButton, (juce::Component*) &webcamButton,
                                (juce::Component*) &imageDisplay, (juce::Component*) &fullscreenButton, (juce::Component*) &playButton,
                                (juce::Component*) &stopButton, (juce::Component*) &loopButton, (juce::Component*) &positionSlider,
                                (juce::Component*) &speedSlider, (juce::Component*) &speedLabel, (juce::Component*) &qualitySlider,
                                (juce::Component*) &qualityLabel })
        addAndMakeVisible (c);
}

void MultiEffectImagerPro::setUpEffectControls()
{
    using P = MultiEffectImagerProParameters;
    // Entry i belongs to toggle i of effectToggles, so both lists must keep the same order and
    // length (seven).
    static constexpr P::Stage stages[] = { P::panStage, P::distortionStage, P::delayStage, P::reverbStage,
                                           P::exciterStage, P::hrtfStage, P::midSideStage };
    auto toggles = effectToggles();

    for (size_t i = 0; i < toggles.size(); ++i)
    {
        auto* toggle = toggles[i];
        panelknobs::setButtonColours (*toggle, sky, skyOn, black, yellow);
        toggle->linkMirror (&processor.parameters.stages[(size_t) stages[i]]);
        toggle->onClick = [this, toggle]
        {
            // A toggle reports itself as 100% when on and 0% when off.
            showParameterStatus (toggle->getButtonText(), toggle->getToggleState() ? 100.0 : 0.0);
        };
        addAndMakeVisible (toggle);
    }

    rotary (masterSlider, 0.0, 100.0, 0.1);
    masterSlider.setDoubleClickReturnValue (true, 50.0);
    masterSlider.setName ("MASTER");
    masterSlider.setLookAndFeel (&neonLookAndFeel);
    masterSlider.linkMirror (&processor.parameters.master);
    addAndMakeVisible (masterSlider);

    caption (masterLabel, "MASTER", 9.0f);
    addAndMakeVisible (masterLabel);
}

void MultiEffectImagerPro::setUpModulationControls()
{
    // Item IDs run 1 to 7 in this order, since each one takes the count so far plus 1;
    // lfoShapeChosen depends on that numbering.
    for (auto* item : { "Sine", "Triangle", "Square", "Saw", "S&H", "Random", "Chaos" })
        lfoShapeBox.addItem (item, lfoShapeBox.getNumItems() + 1);
    addAndMakeVisible (lfoShapeBox);

    rotary (lfoRateSlider, 0.01, 20.0, 0.01);
    // Half of the knob's travel covers 0.01 to 2, leaving the other half for 2 to 20.
    lfoRateSlider.setSkewFactorFromMidPoint (2.0);
    lfoRateSlider.setLookAndFeel (&silverLookAndFeel);
    lfoRateSlider.linkMirror (&processor.parameters.knobs[(size_t) MultiEffectImagerProParameters::lfoRate]);
    addAndMakeVisible (lfoRateSlider);
    caption (lfoLabel, "LFO", 8.0f);
    addAndMakeVisible (lfoLabel);

    colourImagerButton (modButton, 0xff8060c0, 0xffffffff);
    modButton.onClick = [this] { repaint(); };
    addAndMakeVisible (modButton);

    panelknobs::setButtonColours (manualButton, 0xff505050, 0xff00aa66, 0xffcccccc, 0xffffffff);
    manualButton.linkMirror (&processor.parameters.manualMode);
    // The manual knobs appear or vanish, and the layout is redone because layoutRows places them
    // only in manual mode.
    manualButton.onClick = [this]
    {
        updateManualKnobVisibility();
        repaint();
    };
    addAndMakeVisible (manualButton);
}

void MultiEffectImagerPro::setUpManualKnobs()
{
    using P = MultiEffectImagerProParameters;
    struct Spec { const char* caption; double minimum, maximum, start; P::Knob knob; };
    // Row i configures knob i of manualKnobs and label i of manualLabels, and the start values
    // match manualStarts in startValuesAndCallbacks.
    static constexpr Spec specs[] = {
        { "DRIVE", 0, 100, 30, P::drive }, { "DLY", 0, 100, 25, P::delay }, { "FDBK", 0, 95, 40, P::feedback },
        { "VERB", 0, 100, 35, P::verb }, { "WIDTH", 0, 200, 100, P::width }, { "AZIM", -180, 180, 0, P::azimuth },
        { "EXC", 0, 100, 20, P::exciter }, { "PAN", -100, 100, 0, P::pan }
    };

    const auto knobs = manualKnobs();
    const auto labels = manualLabels();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& knob = *knobs[i];
        rotary (knob, specs[i].minimum, specs[i].maximum, 0.01);
        knob.setDoubleClickReturnValue (true, specs[i].start);
        knob.setName (specs[i].caption);
        knob.setLookAndFeel (&silverLookAndFeel);
        knob.linkMirror (&processor.parameters.knobs[(size_t) specs[i].knob]);
        addAndMakeVisible (knob);

        auto& label = *labels[i];
        label.setText (specs[i].caption, juce::dontSendNotification);
        // The manual captions use the default typeface in green, unlike the captions made by
        // caption().
        label.setFont (juce::Font (8.0f, juce::Font::bold));
        label.setColour (juce::Label::textColourId, juce::Colour (0xff00cc88));
        label.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (label);
    }
}

void MultiEffectImagerPro::setUpHeaderControls()
{
    colourImagerButton (frazzleButton, 0xff8b0000, 0xffcccccc);
    addAndMakeVisible (frazzleButton);
    colourImagerButton (mutateButton, 0xffcc3333, 0xffffffff);
    addAndMakeVisible (mutateButton);

    statusLabel.setText ("Load image/video or start webcam", juce::dontSendNotification);
    statusLabel.setFont (juce::Font ("Times New Roman", 11.0f, juce::Font::italic));
    statusLabel.setColour (juce::Label::textColourId, juce::Colour (black));
    statusLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xffa0e0e0));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (statusLabel);

    panelknobs::setButtonColours (bypassButton, sky, 0xffff6666, black, yellow);
    bypassButton.linkMirror (&bypassed);
    addAndMakeVisible (bypassButton);

    colourImagerButton (hudButton, sky, black);
    // panelknobs::toggleHud is given the pointer as it stands, which can be null.
    hudButton.onClick = [this] { panelknobs::toggleHud (hud); };
    addAndMakeVisible (hudButton);

    panelknobs::setButtonColours (syncButton, sky, skyOn, black, yellow);
    syncButton.linkMirror (&tempoSyncEnabled);
    // Switching sync on asks for a tempo sync at once; switching it off does nothing here.
    syncButton.onClick = [this]
    {
        if (syncButton.getToggleState())
            updateTempoSync();
    };
    addAndMakeVisible (syncButton);

    panelknobs::setButtonColours (colourToFrequencyButton, sky, 0xffff6060, black, 0xffffffff);
    colourToFrequencyButton.setTooltip ("Color to Frequency: Red=Lows, Green=Mids, Blue=Highs");
    colourToFrequencyButton.linkMirror (&processor.parameters.stages[(size_t) MultiEffectImagerProParameters::colourToFrequencyStage]);
    addAndMakeVisible (colourToFrequencyButton);
}

void MultiEffectImagerPro::startValuesAndCallbacks()
{
    // Start values go out asynchronously before the callbacks exist, so each callback runs
    // once shortly after construction with its start value (MASTER replaces the first status).
    qualitySlider.setValue (75.0, juce::sendNotificationAsync);

    // MASTER's link already took the processor's 50, so setting it would notify nothing: its
    // callback is posted once instead.
    masterSlider.setValue (50.0, juce::dontSendNotification);
    juce::Component::SafePointer<MultiEffectImagerPro> safeThis (this);
    // The posted call runs after this method returns, by which point the onValueChange assigned
    // below exists, so the check normally passes. The SafePointer drops the call if the panel is
    // already gone.
    juce::MessageManager::callAsync ([safeThis]
    {
        if (auto* panel = safeThis.getComponent(); panel != nullptr && panel->masterSlider.onValueChange)
            panel->masterSlider.onValueChange();
    });
    // ID 1 is Sine, which lfoShapeChosen stores as shape 0.
    lfoShapeBox.setSelectedId (1, juce::sendNotificationAsync);
    lfoRateSlider.setValue (1.0, juce::sendNotificationAsync);

    // The same start values as in setUpManualKnobs, in manualKnobs order.
    static constexpr double manualStarts[] = { 30, 25, 40, 35, 100, 0, 20, 0 };
    const auto knobs = manualKnobs();
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setValue (manualStarts[i], juce::sendNotificationAsync);

    qualitySlider.onValueChange = [this]
    {
        analysisQuality = (int) qualitySlider.getValue();
        processor.parameters.analysisQuality.store (analysisQuality, std::memory_order_relaxed);
        // Quality 0, 25, 50, 75 and 100 select steps 16, 8, 4, 2 and 1, so the start value 75
        // gives a step of 2. Any other value stores the quality but leaves analysisStep as it was.
        static constexpr int steps[] = { 16, 8, 4, 2, 1 };
        if (analysisQuality % 25 == 0 && analysisQuality >= 0 && analysisQuality <= 100)
            analysisStep = steps[analysisQuality / 25];
    };

    masterSlider.onValueChange = [this] { showParameterStatus ("Master", masterSlider.getValue()); };
    lfoShapeBox.onChange = [this] { lfoShapeChosen(); };
}

void MultiEffectImagerPro::lfoShapeChosen()
{
    // Maps item IDs 1 to 6 to stored shapes: Sine to Saw are 0 to 3, S&H is 5 and Random is 6.
    static constexpr int shapes[] = { 0, 1, 2, 3, 5, 6 };
    const int id = lfoShapeBox.getSelectedId();

    // ID 7 (Chaos) only sets chaosMode; the stored shape stays as it was.
    if (id == 7)
    {
        chaosMode = true;   // the oscillators keep their shape
        return;
    }

    // An ID outside 1..6, such as 0 when nothing is selected, stores shape 0.
    processor.parameters.lfoShape.store (id >= 1 && id <= 6 ? shapes[id - 1] : 0, std::memory_order_relaxed);
    chaosMode = false;
}

//==============================================================================
std::array<ParamSlider*, 8> MultiEffectImagerPro::manualKnobs() noexcept
{
    // This order is the index that the spec table, the start values and the manual layout all rely
    // on.
    return { &driveSlider, &delaySlider, &feedbackSlider, &verbSlider, &widthSlider, &azimuthSlider, &exciterSlider, &panSlider };
}

std::array<juce::Label*, 8> MultiEffectImagerPro::manualLabels() noexcept
{
    return { &driveLabel, &delayLabel, &feedbackLabel, &verbLabel, &widthLabel, &azimuthLabel, &exciterLabel, &panLabel };
}

std::array<MirroredTextToggle*, 7> MultiEffectImagerPro::effectToggles() noexcept
{
    return { &panButton, &distButton, &delayButton, &verbButton, &exciterButton, &hrtfButton, &midSideButton };
}

void MultiEffectImagerPro::process (float* left, float* right, int numSamples) noexcept
{
    processStereoPointers (processor, left, right, numSamples);
}

void MultiEffectImagerPro::updateTempoSync()
{
    const auto tempo = bpm.load();
    // Needs sync switched on and a tempo above 0; the negated comparison also turns away a NaN
    // tempo.
    if (! tempoSyncEnabled.load() || ! (tempo > 0.0f))
        return;
    processor.requestTempoSync();
}

void MultiEffectImagerPro::resetFeatures()
{
    // Clears the features and any mutation under way, updates the mutate display, and then hands
    // the cleared set to the processor.
    features.resetFeatures();
    mutating = false;
    reverting = false;
    showMutateState();
    publishFeatures();
}

void MultiEffectImagerPro::publishFeatures()
{
    processor.parameters.features.publish (features);
}

void MultiEffectImagerPro::showParameterStatus (const juce::String& name, double value)
{
    // One decimal place, as in "Master: 50.0%"; the HUD gets the same text only when there is one.
    const auto text = name + ": " + juce::String (value, 1) + "%";
    statusLabel.setText (text, juce::dontSendNotification);
    if (hud != nullptr)
        hud->setText (text);
}

void MultiEffectImagerPro::updateManualKnobVisibility()
{
    const bool on = manualMode.load();
    const auto knobs = manualKnobs();
    const auto labels = manualLabels();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        knobs[i]->setVisible (on);
        labels[i]->setVisible (on);
    }
    resized();
}

//==============================================================================
void MultiEffectImagerPro::resized()
{
    auto area = getLocalBounds().reduced (6);
    area.setWidth (juce::jmax (0, getWidth() - 12));

    // Header row, 22 pixels tall. At a panel width of 500 the buttons on the left take 168 and
    // those on the right 160, leaving 160; the title gets min(130, 80) = 80 and the status line
    // the other 80.
    auto row = area.removeFromTop (22);
    imageButton.setBounds (row.removeFromLeft (50));    row.removeFromLeft (2);
    videoButton.setBounds (row.removeFromLeft (50));    row.removeFromLeft (2);
    webcamButton.setBounds (row.removeFromLeft (60));   row.removeFromLeft (4);
    bypassButton.setBounds (row.removeFromRight (50));  row.removeFromRight (2);
    hudButton.setBounds (row.removeFromRight (30));     row.removeFromRight (2);
    syncButton.setBounds (row.removeFromRight (38));    row.removeFromRight (2);
    colourToFrequencyButton.setBounds (row.removeFromRight (32)); row.removeFromRight (4);
    titleArea = row.removeFromLeft (juce::jmin (130, row.getWidth() / 2));
    statusLabel.setBounds (row);

    area.removeFromTop (4);
    const int workWidth = area.getWidth();
    row = area.removeFromTop (75);
    // The picture gets all but 140 pixels of the width. The fullscreen button sits near its right
    // edge, and what is left after a 4-pixel gap becomes analysisArea.
    imageDisplay.setBounds (row.removeFromLeft (workWidth - 140));
    fullscreenButton.setBounds ((workWidth - 140) - 16, row.getY() + 2, 20, 16);
    row.removeFromLeft (4);
    analysisArea = row;

    layoutRows (area);
}

void MultiEffectImagerPro::layoutRows (juce::Rectangle<int> area)
{
    area.removeFromTop (4);
    auto row = area.removeFromTop (22);
    playButton.setBounds (row.removeFromLeft (28));  row.removeFromLeft (2);
    stopButton.setBounds (row.removeFromLeft (28));  row.removeFromLeft (2);
    loopButton.setBounds (row.removeFromLeft (38));  row.removeFromLeft (4);
    // The SPEED knob is 35 tall in a 22-pixel row, so it and its caption reach into the next row;
    // that row keeps the column free.
    placeKnob (speedSlider, speedLabel, { row.getRight() - juce::jmin (45, row.getWidth()), row.getY(), juce::jmin (45, row.getWidth()), 0 }, 35);
    row.removeFromRight (45);
    row.removeFromRight (4);
    positionSlider.setBounds (row.withWidth (juce::jmax (0, row.getWidth() - 4)));

    area.removeFromTop (4);
    row = area.removeFromTop (24);
    const auto toggles = effectToggles();
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        // Seven toggles 38 wide with 2-pixel gaps and 6 after the last take 284 pixels in all.
        toggles[i]->setBounds (row.removeFromLeft (38));
        row.removeFromLeft (i + 1 < toggles.size() ? 2 : 6);
    }
    placeKnob (qualitySlider, qualityLabel, row.removeFromLeft (40), 35);
    row.removeFromLeft (4);
    // The SPEED knob above reaches down into this row with its label: its column stays free.
    row.removeFromRight (juce::jmin (49, row.getWidth()));
    frazzleButton.setBounds (row.removeFromRight (50).withY (row.getY() + 1).withHeight (22));
    row.removeFromRight (2);
    mutateButton.setBounds (row.removeFromRight (50).withY (row.getY() + 1).withHeight (22));
    row.removeFromRight (4);
    // MASTER is placed from the right, after the SPEED column and the two header-style buttons.
    placeKnob (masterSlider, masterLabel, row.removeFromRight (42), 38);

    area.removeFromTop (4);
    row = area.removeFromTop (24);
    lfoShapeBox.setBounds (row.removeFromLeft (70));  row.removeFromLeft (4);
    placeKnob (lfoRateSlider, lfoLabel, row.removeFromLeft (40), 35);
    row.removeFromLeft (4);
    modButton.setBounds (row.removeFromLeft (36));    row.removeFromLeft (8);
    manualButton.setBounds (row.removeFromLeft (55));

    // Outside manual mode the layout ends with the LFO row and the manual knobs keep their old
    // bounds while hidden.
    if (! manualMode.load())
        return;

    area.removeFromTop (8);
    row = area.removeFromTop (50);
    const std::array<int, 8> order { 7, 4, 0, 1, 2, 3, 6, 5 };   // PAN, WIDTH, DRIVE, DLY, FDBK, VERB, EXC, AZIM
    const auto knobs = manualKnobs();
    const auto labels = manualLabels();
    // Knobs are placed at fixed x values from 6 in steps of 42 (a 38-pixel knob plus a 4-pixel
    // gap), so the eighth ends at 338.
    int x = 6;
    for (auto index : order)
    {
        placeKnob (*knobs[(size_t) index], *labels[(size_t) index], { x, row.getY(), 38, 0 }, 38);
        x += 42;
    }
}

