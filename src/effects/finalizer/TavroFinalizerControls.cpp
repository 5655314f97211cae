/*
 * Builds every child control of the TavroFinalizer component and wires each one to the component's
 * state. Small helpers in the anonymous namespace set the look of buttons, rotary and linear
 * sliders, give each slider its range and start value, and fill combo boxes. buildControls then
 * goes section by section: it styles each control, attaches a callback, and adds it as a visible
 * child. Most callbacks write one member field, often after scaling a percentage to 0..1 or
 * mapping a combo id through a small table. A few go through store(), and a few call member
 * actions such as setView, resetCurve or selectSlot.
 */
#include "effects/finalizer/TavroFinalizer.h"

namespace
{
    const juce::Colour defaultButtonColour (0xff2a3a4a);

    // Makes the button a toggle. offColour fills it while it is off and onColour while it is on,
    // and both are set as its own colour ids.
    void styleToggle (juce::TextButton& button, const juce::String& text, juce::Colour onColour,
                      juce::Colour offColour = defaultButtonColour)
    {
        button.setButtonText (text);
        button.setClickingTogglesState (true);
        button.setColour (juce::TextButton::buttonColourId, offColour);
        button.setColour (juce::TextButton::buttonOnColourId, onColour);
    }

    // Styles a plain momentary button. Unlike styleToggle it leaves clickingTogglesState alone and
    // sets the text colour.
    void styleButton (juce::TextButton& button, const juce::String& text, juce::Colour colour = defaultButtonColour,
                      juce::Colour textColour = juce::Colours::white)
    {
        button.setButtonText (text);
        button.setColour (juce::TextButton::buttonColourId, colour);
        button.setColour (juce::TextButton::textColourOffId, textColour);
    }

    // Picks how a rotary shows its value. styleRotary treats popup and none the same way: no text
    // box, with a value bubble on drag and hover.
    enum class Box { text, popup, none };

    // The popup bubble is placed inside popupParent and uses a 2000 ms timeout. The suffix is
    // applied only in the text-box case, so popup knobs show bare numbers.
    void styleRotary (juce::Slider& slider, juce::Component& popupParent, Box box, const juce::String& suffix = {})
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        if (box == Box::text)
        {
            slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 14);
            slider.setTextValueSuffix (suffix);
        }
        else
        {
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
            slider.setPopupDisplayEnabled (true, true, &popupParent, 2000);
        }
    }

    // Horizontal slider with an optional 50x14 text box on the right. The suffix is used only when
    // that box is shown.
    void styleLinear (juce::Slider& slider, bool textBox, const juce::String& suffix = {})
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        if (textBox)
        {
            slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 14);
            slider.setTextValueSuffix (suffix);
        }
        else
        {
            slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        }
    }

    // Initial values notify asynchronously, so each callback runs once on the first pass of
    // the message loop whenever the start value differs from the slider's own 0.
    void setUp (juce::Slider& slider, double min, double max, double step, double value,
                std::function<void (double)> onChange)
    {
        // The range is set before the value so a start value outside the slider's default range is
        // not clamped.
        slider.setRange (min, max, step);
        slider.setValue (value, juce::sendNotificationAsync);
        // An empty onChange leaves onValueChange unassigned, so the slider moves but writes
        // nothing back. The lambda captures the slider by reference, so it reads the value at the
        // moment of each change.
        if (onChange)
            slider.onValueChange = [&slider, cb = std::move (onChange)] { cb (slider.getValue()); };
    }

    void setUpBox (juce::ComboBox& box, std::initializer_list<const char*> items, int selectedId,
                   std::function<void (int)> onChange)
    {
        // Item ids start at 1 in list order because a ComboBox reserves id 0 for no selection.
        // Callbacks rely on this, using id - 1 or indexing a table at id - 1.
        int id = 1;
        for (auto* item : items)
            box.addItem (item, id++);
        // The selection is made with async notification before onChange is assigned, so the
        // callback still receives the starting id once the message loop runs.
        box.setSelectedId (selectedId, juce::sendNotificationAsync);
        box.onChange = [&box, cb = std::move (onChange)] { cb (box.getSelectedId()); };
    }
}

void TavroFinalizer::buildControls()
{
    // The rotary helper also gives every knob the shared knobLookAndFeel. It passes this component
    // as the popup parent, so value bubbles are drawn inside the finalizer.
    auto add = [this] (juce::Component& c) { addAndMakeVisible (c); };
    auto rotary = [this] (juce::Slider& s, Box box, const juce::String& suffix = {})
    {
        styleRotary (s, *this, box, suffix);
        s.setLookAndFeel (&knobLookAndFeel);
    };

    // Player transport and zoom
    styleToggle (playButton, juce::String::fromUTF8 ("\xe2\x96\xb6"), juce::Colour (0xff44aa44), juce::Colour (0xff2a4a2a));
    playButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    // Toggling play off also rewinds playPosition to 0, so pausing through this button behaves
    // like stop.
    playButton.onClick = [this]
    {
        playing.store (playButton.getToggleState());
        if (! playButton.getToggleState())
            playPosition.store (0.0);
    };
    add (playButton);

    styleButton (stopButton, juce::String::fromUTF8 ("\xe2\x96\xa0"), juce::Colour (0xff4a2a2a));
    stopButton.onClick = [this]
    {
        playing.store (false);
        // The toggle is cleared without notification so playButton.onClick does not run again. The
        // repaint is then requested explicitly.
        playButton.setToggleState (false, juce::dontSendNotification);
        playPosition.store (0.0);
        repaint();
    };
    add (stopButton);

    styleToggle (loopButton, juce::String::fromUTF8 ("\xe2\x9f\xb3"), juce::Colour (0xff4488cc));
    loopButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    loopButton.onClick = [this] { looping.store (loopButton.getToggleState()); };
    add (loopButton);

    styleLinear (zoomSlider, false);
    // Zoom runs from 1x to 32x in 0.1 steps. Each change repaints, because zoom is used only when
    // drawing.
    setUp (zoomSlider, 1.0, 32.0, 0.1, 1.0, [this] (double v) { zoom = (float) v; repaint(); });
    add (zoomSlider);

    // Header
    titleLabel.setText ("TAVRO FINALIZER", juce::dontSendNotification);
    titleLabel.setFont (juce::Font ("Arial", 14.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff00cccc));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    add (titleLabel);

    const char* tabNames[] = { "CONTROLS", "METER", "WAV" };
    // tabNames holds three entries, so viewTabs must not have more than three buttons. The tab
    // index i is passed directly to setView as the view number.
    for (size_t i = 0; i < viewTabs.size(); ++i)
    {
        auto& tab = viewTabs[i];
        styleToggle (tab, tabNames[i], i == 2 ? juce::Colour (0xffcc4444) : juce::Colour (0xff00aaaa));
        // Radio group 999 makes the tabs mutually exclusive. The saturation (888) and slot (777)
        // groups use other ids so the three sets do not switch each other off.
        tab.setRadioGroupId (999);
        tab.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffaaaaaa));
        tab.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        // Tab 2 starts selected. Because this uses dontSendNotification, setView is not called
        // from this loop.
        tab.setToggleState (i == 2, juce::dontSendNotification);
        tab.onClick = [this, i]
        {
            // Only the tab that ends up on switches the view, so the handler does nothing when a
            // tab reports its off state.
            if (viewTabs[i].getToggleState())
            {
                setView ((int) i);
                repaint();
            }
        };
        add (tab);
    }

    styleToggle (bypassButton, "BYPASS", juce::Colour (0xff442222), juce::Colour (0xff1a2a3a));
    bypassButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    bypassButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff6644));
    bypassButton.onClick = [this] { bypassed.store (bypassButton.getToggleState()); repaint(); };
    add (bypassButton);

    styleButton (hudButton, "HUD", juce::Colour (0xff60c0c0), juce::Colours::black);
    hudButton.onClick = [this]
    {
        // hud may be null. The button then does nothing instead of dereferencing it.
        if (hud != nullptr)
            hud->setVisible (! hud->isVisible());
    };
    add (hudButton);

    styleButton (loadButton, "LOAD", juce::Colour (0xff2a4a3a));
    loadButton.onClick = [this] { openLoadChooser(); };
    add (loadButton);
    styleButton (exportButton, "EXPORT", juce::Colour (0xff4a2a3a));
    exportButton.onClick = [this] { showExportMenu(); };
    add (exportButton);

    // Input and filters
    rotary (inputGainSlider, Box::text, " dB");
    // Input gain is trimmed from -18 to +18 dB in 0.1 dB steps and written with store().
    setUp (inputGainSlider, -18.0, 18.0, 0.1, 0.0, [this] (double v) { inputGainDb.store ((float) v); });
    add (inputGainSlider);

    styleToggle (dcFilterButton, "DC", juce::Colour (0xff00aa00));
    dcFilterButton.setToggleStateAndMirror (true, juce::dontSendNotification);
    add (dcFilterButton);

    setUpBox (subsonicBox, { "Off", "20 Hz", "30 Hz", "40 Hz" }, 1, [this] (int id)
    {
        const int values[] = { 0, 20, 30, 40 };
        // Maps the box id to a cutoff frequency. For example, id 3 ("30 Hz") gives values[2] = 30.
        // jlimit keeps the index inside the four-entry table, so id 0 falls back to Off.
        subsonicHz = values[juce::jlimit (1, 4, id) - 1];
        // Both this box and the slope box call updateSubsonicFilter, so changing either frequency
        // or slope rebuilds the filter.
        updateSubsonicFilter();
    });
    add (subsonicBox);

    // Starts at id 3, which the table maps to 24 dB/oct.
    setUpBox (filterSlopeBox, { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" }, 3, [this] (int id)
    {
        const int values[] = { 6, 12, 24, 48 };
        filterSlope = values[juce::jlimit (1, 4, id) - 1];
        updateSubsonicFilter();
    });
    add (filterSlopeBox);

    styleToggle (phaseInvertLeftButton, juce::String::fromUTF8 ("\xc3\x98L"), juce::Colour (0xffaa0000));
    phaseInvertLeftButton.onClick = [this] { invertLeft = phaseInvertLeftButton.getToggleState(); };
    add (phaseInvertLeftButton);
    styleToggle (phaseInvertRightButton, juce::String::fromUTF8 ("\xc3\x98R"), juce::Colour (0xffaa0000));
    phaseInvertRightButton.onClick = [this] { invertRight = phaseInvertRightButton.getToggleState(); };
    add (phaseInvertRightButton);

    setUpBox (channelRoutingBox, { "Stereo", "Mono", "Swap L/R", "M/S Decode" }, 1,
              [this] (int id) { channelRouting = id - 1; });
    add (channelRoutingBox);

    // Equaliser curve
    rotary (eqSmoothingSlider, Box::text, "%");
    // The percentage is stored as a fraction, so the default 20 becomes 0.2.
    setUp (eqSmoothingSlider, 0.0, 100.0, 1.0, 20.0, [this] (double v) { eqSmoothing = (float) v / 100.0f; });
    add (eqSmoothingSlider);

    styleButton (resetEqButton, "RESET");
    resetEqButton.onClick = [this] { resetCurve(); };
    add (resetEqButton);

    styleToggle (linearPhaseButton, "LINEAR", juce::Colour (0xff00aaaa));
    linearPhaseButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    add (linearPhaseButton);

    styleButton (matchEqButton, "MATCH", juce::Colour (0xff2a4a4a));
    matchEqButton.onClick = [this] { matchSpectrum(); };
    add (matchEqButton);
    styleButton (captureButton, "CAPTURE", juce::Colour (0xff4a2a4a));
    captureButton.onClick = [this] { captureSpectrum(); };
    add (captureButton);

    setUpBox (editModeBox, { "Draw", "Point", "Sculpt" }, 1, [this] (int id) { editMode = id - 1; });
    add (editModeBox);

    rotary (brushSizeSlider, Box::popup);
    // Brush size is a whole number from 1 to 16 and starts at 3.
    setUp (brushSizeSlider, 1.0, 16.0, 1.0, 3.0, [this] (double v) { brushSize = (float) v; });
    add (brushSizeSlider);

    // Dynamics strips and crossovers
    for (size_t k = 0; k < dynamicsStrips.size(); ++k)
    {
        auto& strip = dynamicsStrips[k];
        auto& band = dynamicsBands[k];

        // The threshold fader is set up by hand because the rotary helper would force a rotary
        // style. It still gets the popup bubble and knobLookAndFeel.
        strip.threshold.setSliderStyle (juce::Slider::LinearVertical);
        strip.threshold.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        strip.threshold.setPopupDisplayEnabled (true, true, this, 2000);
        strip.threshold.setLookAndFeel (&knobLookAndFeel);
        // Threshold, ratio, attack and release start from the band's current values, so the
        // sliders show the existing band state.
        setUp (strip.threshold, -60.0, 0.0, 0.5, band.thresholdDb, [this, k] (double v) { dynamicsBands[k].thresholdDb = (float) v; });

        rotary (strip.ratio, Box::popup);
        setUp (strip.ratio, 1.0, 20.0, 0.1, band.ratio, [this, k] (double v) { dynamicsBands[k].ratio = (float) v; });
        rotary (strip.attack, Box::popup);
        setUp (strip.attack, 0.1, 100.0, 0.1, band.attackMs, [this, k] (double v) { dynamicsBands[k].attackMs = (float) v; });
        rotary (strip.release, Box::popup);
        setUp (strip.release, 10.0, 1000.0, 1.0, band.releaseMs, [this, k] (double v) { dynamicsBands[k].releaseMs = (float) v; });
        rotary (strip.makeup, Box::popup);
        // Makeup always starts at 0 dB rather than reading the band. Since 0 equals the slider's
        // initial value, no startup callback writes it back.
        setUp (strip.makeup, -12.0, 12.0, 0.1, 0.0, [this, k] (double v) { dynamicsBands[k].makeupDb = (float) v; });
        rotary (strip.transientAttack, Box::popup);
        // Both transient sliders get an empty callback, so setUp leaves onValueChange unassigned.
        setUp (strip.transientAttack, -100.0, 100.0, 1.0, 0.0, {});
        rotary (strip.transientSustain, Box::popup);
        setUp (strip.transientSustain, -100.0, 100.0, 1.0, 0.0, {});

        styleToggle (strip.solo, "S", juce::Colour (0xffffff00));
        strip.solo.onClick = [this, k] { dynamicsBands[k].solo = dynamicsStrips[k].solo.getToggleState(); };
        styleToggle (strip.mute, "M", juce::Colour (0xffff4444));
        strip.mute.onClick = [this, k] { dynamicsBands[k].mute = dynamicsStrips[k].mute.getToggleState(); };
        styleToggle (strip.expander, "EXP", juce::Colour (0xff00aa00));

        // Each address is cast to juce::Component* so the braced list has one element type for the
        // range-for loop.
        for (juce::Component* c : { (juce::Component*) &strip.threshold, (juce::Component*) &strip.ratio,
                                    (juce::Component*) &strip.attack, (juce::Component*) &strip.release,
                                    (juce::Component*) &strip.makeup, (juce::Component*) &strip.transientAttack,
                                    (juce::Component*) &strip.transientSustain, (juce::Component*) &strip.solo,
                                    (juce::Component*) &strip.mute, (juce::Component*) &strip.expander })
            add (*c);
    }

    // These sliders bypass setUp because the skew must be set between the range and the value.
    // Indexing dynamicsBands[k] requires at least as many bands as crossover sliders.
    for (size_t k = 0; k < crossoverSliders.size(); ++k)
    {
        auto& slider = crossoverSliders[k];
        styleLinear (slider, true, " Hz");
        slider.setRange (20.0, 20000.0, 1.0);
        // With the midpoint at 1000 Hz, the middle of the track reads 1 kHz across the 20 Hz to 20
        // kHz range.
        slider.setSkewFactorFromMidPoint (1000.0);
        slider.setValue (dynamicsBands[k].crossoverHz, juce::sendNotificationAsync);
        slider.onValueChange = [this, k] { dynamicsBands[k].crossoverHz = (float) crossoverSliders[k].getValue(); };
        add (slider);
    }

    // Stereo
    rotary (stereoWidthSlider, Box::text, "%");
    // Width runs from 0 to 200% and is stored as 0.0 to 2.0, so the default 100 gives 1.0.
    setUp (stereoWidthSlider, 0.0, 200.0, 1.0, 100.0, [this] (double v) { stereoWidthAmount = (float) v / 100.0f; });
    add (stereoWidthSlider);

    styleToggle (monoLowButton, "MONO <120Hz", juce::Colour (0xff00aa00));
    monoLowButton.setToggleState (true, juce::dontSendNotification);
    add (monoLowButton);

    rotary (msBalanceSlider, Box::text, "%");
    // The balances run from -100 to 100% and are stored as -1.0 to 1.0. The default 0 is centred.
    setUp (msBalanceSlider, -100.0, 100.0, 1.0, 0.0, [this] (double v) { msBalance = (float) v / 100.0f; });
    add (msBalanceSlider);
    rotary (lrBalanceSlider, Box::text, "%");
    setUp (lrBalanceSlider, -100.0, 100.0, 1.0, 0.0, [this] (double v) { lrBalance = (float) v / 100.0f; });
    add (lrBalanceSlider);

    rotary (lowWidthSlider, Box::popup);
    // Low-band width starts at 0 while the mid and high bands start at 100%, which gives 0.0
    // against 1.0.
    setUp (lowWidthSlider, 0.0, 200.0, 1.0, 0.0, [this] (double v) { lowWidth = (float) v / 100.0f; });
    add (lowWidthSlider);
    rotary (midWidthSlider, Box::popup);
    setUp (midWidthSlider, 0.0, 200.0, 1.0, 100.0, [this] (double v) { midWidth = (float) v / 100.0f; });
    add (midWidthSlider);
    rotary (highWidthSlider, Box::popup);
    setUp (highWidthSlider, 0.0, 200.0, 1.0, 100.0, [this] (double v) { highWidth = (float) v / 100.0f; });
    add (highWidthSlider);

    styleLinear (lowCrossoverSlider, true, " Hz");
    setUp (lowCrossoverSlider, 20.0, 500.0, 1.0, 120.0, [this] (double v) { lowCrossoverHz = (float) v; });
    add (lowCrossoverSlider);
    styleLinear (highCrossoverSlider, true, " Hz");
    // The high crossover moves in 100 Hz steps from 1 to 16 kHz and starts at 8 kHz.
    setUp (highCrossoverSlider, 1000.0, 16000.0, 100.0, 8000.0, [this] (double v) { highCrossoverHz = (float) v; });
    add (highCrossoverSlider);

    // Saturation
    rotary (driveSlider, Box::text, "%");
    setUp (driveSlider, 0.0, 100.0, 1.0, 0.0, [this] (double v) { saturationDrive = (float) v / 100.0f; });
    add (driveSlider);
    rotary (satMixSlider, Box::text, "%");
    setUp (satMixSlider, 0.0, 100.0, 1.0, 50.0, [this] (double v) { saturationMix = (float) v / 100.0f; });
    add (satMixSlider);

    // typeNames has three entries, so satTypeButtons must not exceed three. The index i becomes
    // saturationType only when its button turns on.
    const char* typeNames[] = { "TAPE", "TUBE", "TRANSISTOR" };
    for (size_t i = 0; i < satTypeButtons.size(); ++i)
    {
        auto& button = satTypeButtons[i];
        styleToggle (button, typeNames[i], juce::Colour (0xffcc8800));
        // Radio group 888 keeps exactly one saturation type lit. TAPE (index 0) starts on without
        // sending a notification.
        button.setRadioGroupId (888);
        button.setToggleState (i == 0, juce::dontSendNotification);
        button.onClick = [this, i] { if (satTypeButtons[i].getToggleState()) saturationType = (int) i; };
        add (button);
    }

    rotary (secondHarmonicSlider, Box::popup);
    // The harmonic amounts are stored as fractions. The defaults 60, 35 and 15 become 0.6, 0.35
    // and 0.15.
    setUp (secondHarmonicSlider, 0.0, 100.0, 1.0, 60.0, [this] (double v) { secondHarmonic = (float) v / 100.0f; });
    add (secondHarmonicSlider);
    rotary (thirdHarmonicSlider, Box::popup);
    setUp (thirdHarmonicSlider, 0.0, 100.0, 1.0, 35.0, [this] (double v) { thirdHarmonic = (float) v / 100.0f; });
    add (thirdHarmonicSlider);
    rotary (upperHarmonicsSlider, Box::popup);
    setUp (upperHarmonicsSlider, 0.0, 100.0, 1.0, 15.0, [this] (double v) { upperHarmonics = (float) v / 100.0f; });
    add (upperHarmonicsSlider);

    styleLinear (satLowCutSlider, true, " Hz");
    setUp (satLowCutSlider, 20.0, 500.0, 1.0, 80.0, [this] (double v) { satLowCutHz = (float) v; });
    add (satLowCutSlider);
    styleLinear (satHighCutSlider, true, " Hz");
    setUp (satHighCutSlider, 1000.0, 20000.0, 100.0, 8000.0, [this] (double v) { satHighCutHz = (float) v; });
    add (satHighCutSlider);

    styleToggle (multibandSatButton, "MULTI", juce::Colour (0xffcc8800));
    multibandSatButton.onClick = [this] { multibandSat = multibandSatButton.getToggleState(); };
    add (multibandSatButton);

    // Output and limiter
    rotary (ceilingSlider, Box::text, " dBTP");
    // The ceiling can be set from -6 to 0 dBTP and starts at -1. Like the input and output gains,
    // it is written with store().
    setUp (ceilingSlider, -6.0, 0.0, 0.1, -1.0, [this] (double v) { ceilingDb.store ((float) v); });
    add (ceilingSlider);
    rotary (limiterReleaseSlider, Box::text, " ms");
    // Limiter release runs from 10 to 500 ms and lookahead from 0 to 10 ms, with defaults of 100
    // ms and 2 ms.
    setUp (limiterReleaseSlider, 10.0, 500.0, 1.0, 100.0, [this] (double v) { limiterReleaseMs = (float) v; });
    add (limiterReleaseSlider);
    rotary (lookaheadSlider, Box::text, " ms");
    setUp (lookaheadSlider, 0.0, 10.0, 0.1, 2.0, [this] (double v) { lookaheadMs = (float) v; });
    add (lookaheadSlider);
    rotary (outputGainSlider, Box::text, " dB");
    setUp (outputGainSlider, -18.0, 18.0, 0.1, 0.0, [this] (double v) { outputGainDb.store ((float) v); });
    add (outputGainSlider);

    setUpBox (characterBox, { "Transparent", "Punchy", "Aggressive", "Loud" }, 1,
              [this] (int id) { limiterCharacter = id - 1; });
    add (characterBox);

    styleToggle (linkButton, "LINK", juce::Colour (0xff00aa00));
    // LINK starts on without notification, so linkChannels is not touched here. It changes only
    // when the user clicks the button.
    linkButton.setToggleState (true, juce::dontSendNotification);
    linkButton.onClick = [this] { linkChannels = linkButton.getToggleState(); };
    add (linkButton);
    styleToggle (truePeakButton, "TRUE PEAK", juce::Colour (0xff00aaaa));
    truePeakButton.setToggleState (true, juce::dontSendNotification);
    truePeakButton.onClick = [this] { truePeak = truePeakButton.getToggleState(); };
    add (truePeakButton);

    // Dither and quality
    setUpBox (ditherTypeBox, { "None", "TPDF", "POW-R 1", "POW-R 2", "POW-R 3" }, 2,
              [this] (int id) { ditherType = id - 1; });
    add (ditherTypeBox);
    setUpBox (bitDepthBox, { "16-bit", "24-bit", "32-bit float" }, 1, [this] (int id)
    {
        const int values[] = { 16, 24, 32 };
        // Maps the box id to a bit count. For example, id 2 gives values[1] = 24. jlimit clamps
        // the index into the three-entry table.
        bitDepth = values[juce::jlimit (1, 3, id) - 1];
    });
    add (bitDepthBox);

    rotary (noiseShapingSlider, Box::popup);
    // Noise shaping is stored as a fraction, with the default 50 giving 0.5.
    setUp (noiseShapingSlider, 0.0, 100.0, 1.0, 50.0, [this] (double v) { noiseShaping = (float) v / 100.0f; });
    add (noiseShapingSlider);

    styleToggle (autoBlankButton, "AUTO BLANK", juce::Colour (0xff00aa00));
    autoBlankButton.setToggleState (true, juce::dontSendNotification);
    autoBlankButton.onClick = [this] { autoBlank = autoBlankButton.getToggleState(); };
    add (autoBlankButton);

    setUpBox (oversamplingBox, { "Off", "2x", "4x", "8x" }, 1, [this] (int id)
    {
        const int values[] = { 1, 2, 4, 8 };
        // "Off" maps to a factor of 1 rather than 0, so oversampling always holds a multiplier.
        // For example, id 3 gives values[2] = 4.
        oversampling = values[juce::jlimit (1, 4, id) - 1];
    });
    add (oversamplingBox);

    // Compare and presets
    const char* slotNames[] = { "A", "B", "C", "D" };
    for (size_t i = 0; i < slotButtons.size(); ++i)
    {
        styleToggle (slotButtons[i], slotNames[i], juce::Colour (0xff00aaaa));
        slotButtons[i].setRadioGroupId (777);
        slotButtons[i].setToggleState (i == 0, juce::dontSendNotification);
        // selectSlot runs on every click of a slot button, including a click on the slot already
        // lit, because there is no toggle-state check here.
        slotButtons[i].onClick = [this, i] { selectSlot ((int) i); };
        add (slotButtons[i]);
    }

    styleButton (copyButton, "COPY", juce::Colour (0xff3a3a4a));
    // COPY passes currentSlot, read at the moment of the click, to storeSlot.
    copyButton.onClick = [this] { storeSlot (currentSlot); };
    add (copyButton);
    styleLinear (morphSlider, false);
    // Morph runs from 0 to 100% and is stored as 0.0 to 1.0, starting at 0.
    setUp (morphSlider, 0.0, 100.0, 1.0, 0.0, [this] (double v) { morph = (float) v / 100.0f; });
    add (morphSlider);
    styleButton (presetsButton, "PRESETS", juce::Colour (0xff3a4a3a));
    presetsButton.onClick = [this] { showPresetsMenu(); };
    add (presetsButton);
    styleButton (undoButton, "UNDO", juce::Colour (0xff3a3a4a));
    undoButton.onClick = [this] { undo(); };
    add (undoButton);
    styleButton (redoButton, "REDO", juce::Colour (0xff3a3a4a));
    redoButton.onClick = [this] { redo(); };
    add (redoButton);
}
