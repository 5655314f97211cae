/*
 * Builds and runs a six-band EQ panel: each band keeps a Band record that its controls write into,
 * and edits reach the audio side as a full snapshot of all bands. A control handler writes its
 * value into the record. If the change alters the filter, it goes through updateFilters, which
 * computes biquad coefficients for the processor's sample rate and stores them in the record.
 * Every other change calls publish directly, and publish copies each band through toParams and
 * hands the set to the processor. Band defaults must be in place before the controls are built,
 * because building reads them. A timer keeps the LED faders and knobs animated, repainting only
 * the lights whose drawn state changed, together with the siblings that overlap them.
 */
#include "effects/smarteq/SmartEQ.h"

#include "effects/smarteq/SmartEQHeadsUpDisplay.h"
#include "effects/smarteq/SmartEQWindows.h"

#include "controls/OnScreen.h"
#include "controls/PaintInputs.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace
{
    // One band rotary knob: its caption, the key it reports under hover, its range and start
    // value, and the Band float it writes, so one generic handler serves every knob.
    struct KnobSpec
    {
        const char* caption;
        // Registered with the hover listener in place of the caption; the two differ for several
        // knobs, such as MRT reporting "RTE" and HAS reporting "HAAS".
        const char* hoverKey;
        float minimum, maximum, defaultValue;
        // Applied as rec.*field in the knob handler and in applyMacroBandSettings, so it must name
        // a float member of Band.
        float SmartEQ::Band::* field;
    };

    // The order is the creation order and the BandKnob enum's order.
    const KnobSpec knobSpecs[SmartEQ::numBandKnobs] = {
        { "SLP", "SLP",    6.0f,    48.0f,  12.0f, &SmartEQ::Band::slopeDbPerOct },
        { "MIX", "MIX",    0.0f,   100.0f, 100.0f, &SmartEQ::Band::mixPct },
        { "TRM", "TRM",   -6.0f,     6.0f,   0.0f, &SmartEQ::Band::trimDb },
        { "THR", "THR",  -60.0f,     0.0f, -20.0f, &SmartEQ::Band::thresholdDb },
        { "RNG", "RNG",  -24.0f,    24.0f,   0.0f, &SmartEQ::Band::dynRangeDb },
        { "ATT", "ATT",    0.1f,   100.0f,  10.0f, &SmartEQ::Band::attackMs },
        { "REL", "REL",   10.0f,  1000.0f, 100.0f, &SmartEQ::Band::releaseMs },
        { "MRT", "RTE",   0.01f,    20.0f,   1.0f, &SmartEQ::Band::motionRateHz },
        { "MDP", "DEP",    0.0f,   100.0f,   0.0f, &SmartEQ::Band::motionDepthPct },
        { "BAL", "BAL", -100.0f,   100.0f,   0.0f, &SmartEQ::Band::balancePct },
        { "DIV", "DIV",    0.0f,   100.0f,   0.0f, &SmartEQ::Band::divergencePct },
        { "PAN", "PAN", -100.0f,   100.0f,   0.0f, &SmartEQ::Band::freqPanPct },
        { "HAS", "HAAS",   0.0f,    30.0f,   0.0f, &SmartEQ::Band::haasMs },
        { "PHS", "PHASE", -180.0f, 180.0f,   0.0f, &SmartEQ::Band::phaseOffsetDeg },
        { "DTH", "DTH",  -24.0f,     0.0f,  -6.0f, &SmartEQ::Band::driveThreshDb },
        { "DRV", "DAT",    0.0f,   100.0f,   0.0f, &SmartEQ::Band::driveAmountPct },
        { "HRM", "HAR", -100.0f,   100.0f,   0.0f, &SmartEQ::Band::harmonicsPct },
        { "CHR", "CHR",    0.0f,   100.0f,  50.0f, &SmartEQ::Band::characterPct },
        { "WRM", "WRM",    0.0f,   100.0f,  50.0f, &SmartEQ::Band::warmthPct },
        { "AIR", "AIR",    0.0f,   100.0f,  50.0f, &SmartEQ::Band::airPct },
        { "DEN", "DNS",    0.0f,   100.0f,  50.0f, &SmartEQ::Band::densityPct },
        { "RG",  "RG",     0.0f,   100.0f,   0.0f, &SmartEQ::Band::randomGainPct },
        { "RF",  "RF",     0.0f,   100.0f,   0.0f, &SmartEQ::Band::randomFreqPct },
        { "RQ",  "RQ",     0.0f,   100.0f,   0.0f, &SmartEQ::Band::randomQPct },
        { "RI",  "RI",     0.0f,   100.0f,  50.0f, &SmartEQ::Band::randomIntensityPct },
    };

    // One band toggle: its label and the Band bool it writes, looked up by a BandToggle value in
    // onToggleClicked and setToggleSilently.
    struct ToggleSpec
    {
        const char* text;
        bool SmartEQ::Band::* field;
    };

    // Indexed by BandToggle, so position i is toggle i. The first two entries share a label but
    // write linkStereo and linkStereo2; only linkStereo couples the gain faders in
    // onGainFaderChanged.
    const ToggleSpec toggleSpecs[SmartEQ::numBandToggles] = {
        { "Link Stereo", &SmartEQ::Band::linkStereo },
        { "Link Stereo", &SmartEQ::Band::linkStereo2 },
        { "Mid",         &SmartEQ::Band::midMode },
        { "Side",        &SmartEQ::Band::sideMode },
        { "Enable",      &SmartEQ::Band::enabled },
        { "Solo",        &SmartEQ::Band::solo },
        { "Dyn",         &SmartEQ::Band::dynamicOn },
        { "Motion",      &SmartEQ::Band::motionOn },
        { "BPM",         &SmartEQ::Band::syncBpm },
        { "Drive",       &SmartEQ::Band::driveOn },
        { "Soft",        &SmartEQ::Band::softClip },
        { "Tube",        &SmartEQ::Band::tubeMode },
        { "Lock B",      &SmartEQ::Band::lockBand },
        { "Lock F",      &SmartEQ::Band::lockFreq },
        { "Lock G",      &SmartEQ::Band::lockGain },
        { "Vocal",       &SmartEQ::Band::vocalMode },
        { "Drum",        &SmartEQ::Band::drumMode },
        { "Bass",        &SmartEQ::Band::bassMode },
    };

    // Indexed by MacroKnob; used as caption text, component name and hover key alike.
    const char* const macroCaptionTexts[SmartEQ::numMacroKnobs] = { "DYN", "SAT", "WID", "LFO" };

    // A band's starting filter type, frequency and ARGB colour.
    struct BandDefaults
    {
        std::int32_t type;
        float frequencyHz;
        juce::uint32 colour;
    };

    // One entry per band, in band order; the constructor copies these before any control exists.
    const BandDefaults bandDefaults[SmartEQ::numBands] = {
        { smarteq::lowCut,    48.0f,    0xffff00ff },
        { smarteq::bell,      120.0f,   0xff00ffff },
        { smarteq::bell,      450.0f,   0xffffff00 },
        { smarteq::bell,      1400.0f,  0xff00ff00 },
        { smarteq::bell,      4000.0f,  0xff0088ff },
        { smarteq::highShelf, 10000.0f, 0xffff8800 },
    };

    // Status label background; the group buttons use the same value, written inline.
    const juce::Colour statusBackground { 0xff87ceeb };

    // Which LED look each band knob takes (the macro knobs take LED 0 to 3).
    const int knobLedIndex[SmartEQ::numBandKnobs] = {
        4, 4, 4, 5, 5, 5, 5, 6, 6, 7, 7, 7, 7, 7, 8, 8, 8, 10, 10, 10, 10, 9, 9, 9, 9 };

    // One colour for each of the eleven ledLooks, set in the constructor; knobLedIndex and the
    // macro loop choose among those looks.
    const juce::uint32 ledColours[11] = {
        0xff0088ff, 0xff0088ff, 0xff0088ff, 0xff0088ff, 0xff00ff44, 0xffdd00ff,
        0xff00ffee, 0xffffff00, 0xffff4400, 0xffff00ff, 0xff00ff44 };

    // Copies a band's user settings and its stored coefficients into the plain struct the DSP side
    // reads; whatever the processor sees of a band passes through these assignments.
    smarteq::BandParams toParams (const SmartEQ::Band& b) noexcept
    {
        smarteq::BandParams p;
        p.enabled = b.enabled;
        p.filterType = b.filterType;
        p.frequencyHz = b.frequencyHz;
        p.gainLeftDb = b.gainLeftDb;
        p.gainRightDb = b.gainRightDb;
        p.q = b.q;
        p.mixPct = b.mixPct;
        p.dynamicOn = b.dynamicOn;
        p.thresholdDb = b.thresholdDb;
        p.ratio = b.ratio;
        p.attackMs = b.attackMs;
        p.releaseMs = b.releaseMs;
        p.saturationPct = b.saturationPct;
        p.driveOn = b.driveOn;
        p.softClip = b.softClip;
        p.tubeMode = b.tubeMode;
        p.driveThreshDb = b.driveThreshDb;
        p.driveAmountPct = b.driveAmountPct;
        p.harmonicsPct = b.harmonicsPct;
        p.widthPct = b.widthPct;
        p.motionOn = b.motionOn;
        p.syncBpm = b.syncBpm;
        p.motionRateHz = b.motionRateHz;
        p.motionDepthPct = b.motionDepthPct;
        p.motionRateWrites = b.motionRateWrites;
        p.warmthPct = b.warmthPct;
        p.airPct = b.airPct;
        p.densityPct = b.densityPct;
        p.midMode = b.midMode;
        p.sideMode = b.sideMode;
        p.solo = b.solo;
        p.vocalMode = b.vocalMode;
        p.drumMode = b.drumMode;
        p.bassMode = b.bassMode;
        // These are the coefficients updateFilters last stored, so an edit that skips
        // updateFilters publishes the previous coefficients.
        p.b0 = b.b0;
        p.b1 = b.b1;
        p.b2 = b.b2;
        p.a1 = b.a1;
        p.a2 = b.a2;
        return p;
    }

    // Keeps a band index inside 0..numBands-1 so the getters never index out of range; with six
    // bands, -1 maps to band 0 and 9 to band 5.
    int clampBand (int b) noexcept { return juce::jlimit (0, SmartEQ::numBands - 1, b); }
}

//==============================================================================
SmartEQ::SmartEQ()
{
    // 1000 / 120 is integer division, so the timer fires every 8 ms; each tick only runs
    // repaintMovingLights.
    startTimer (1000 / 120);

    // Defaults go into the records first, because buildBandControls reads filterType, frequencyHz
    // and colour to seed the combo box, the frequency slider and the toggle ticks.
    for (int b = 0; b < numBands; ++b)
    {
        band (b).filterType = bandDefaults[b].type;
        band (b).frequencyHz = bandDefaults[b].frequencyHz;
        band (b).colour = juce::Colour (bandDefaults[b].colour);
    }

    for (int b = 0; b < numBands; ++b)
        buildBandControls (b);

    // Runs over all eleven looks, matching ledColours and the 0..10 clamp in getLedLook.
    for (int i = 0; i < 11; ++i)
        ledLooks[(size_t) i].setLEDColour (juce::Colour (ledColours[i]));

    for (int b = 0; b < numBands; ++b)
    {
        // Group buttons and labels are stored flat at index b * 6 + g, the same formula
        // getGroupButton uses; band 2, group 3 is slot 15. They are added hidden.
        for (int g = 0; g < 6; ++g)
        {
            auto& button = groupButtons[(size_t) (b * 6 + g)];
            button.setButtonText (juce::String (g + 1));
            // b and g are captured by value, so each button opens the window for its own band and
            // group.
            button.onClick = [this, b, g] { openGroupWindow (b, g); };
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff87ceeb));
            button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff5fa8d3));
            button.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
            button.setColour (juce::TextButton::textColourOnId, juce::Colours::black);
            addChildComponent (button);

            auto& label = groupLabels[(size_t) (b * 6 + g)];
            label.setText ("Grp" + juce::String (g + 1), juce::dontSendNotification);
            label.setFont (juce::Font ("Times New Roman", 7.0f, juce::Font::bold | juce::Font::italic));
            label.setColour (juce::Label::textColourId, juce::Colours::black);
            label.setJustificationType (juce::Justification::centred);
            addChildComponent (label);
        }
    }

    buildGlobalControls();
    attachPaintCaches();

    {
        // This scope groups the six updateFilters calls; publish skips its hand-off whenever
        // batchDepth is above zero.
        const PublishBatch batch (*this);
        for (int b = 0; b < numBands; ++b)
            updateFilters (b);
    }

    // The audio side starts on the constructed set, so even a block that finds the lock
    // busy before its first copy runs on real settings. No audio thread runs yet.
    processor.prepare (processor.getSampleRate(), 512);

    // The panel starts hidden; repaintMovingLights also does nothing while the panel is not on
    // screen.
    setVisible (false);
}

SmartEQ::~SmartEQ()
{
    // Stopped first so no repaint tick runs while members are being torn down.
    stopTimer();

    for (auto& window : openWindows)
        delete window.getComponent();
    openWindows.clear();

    // The HUDs are released here, before the members they may refer to are destroyed.
    hud.reset();
    hud2.reset();

    // Direct children drop their look-and-feel pointers before the look members are destroyed;
    // JUCE checks that no component still uses a LookAndFeel when it is deleted.
    for (auto* child : getChildren())
        child->setLookAndFeel (nullptr);
}

//==============================================================================
void SmartEQ::KnobHoverListener::registerControl (juce::Component& control, int bandIndex, const juce::String& key)
{
    // operator[] replaces any earlier entry for this control. Removing before adding leaves
    // exactly one registration even when a control is registered again.
    entries[&control] = { (std::int32_t) bandIndex, key };
    control.removeMouseListener (this);
    control.addMouseListener (this, false);
}

SmartEQ::KnobHoverListener::~KnobHoverListener()
{
    // The controls are members of the panel and go after this listener, so they must forget it.
    for (auto& [control, entry] : entries)
        control->removeMouseListener (this);
}

// The faders register under fixed keys, the macro knobs under their captions and the band knobs
// under hoverKey; the fader keys match the names set in buildBandControls.
void SmartEQ::registerHoverControls (int b)
{
    auto& c = bandControls[(size_t) b];
    hoverListener.registerControl (c.gainLeftFader, b, "GAINL");
    hoverListener.registerControl (c.gainRightFader, b, "GAINR");
    for (int k = 0; k < numMacroKnobs; ++k)
        hoverListener.registerControl (c.macroKnobs[(size_t) k], b, macroCaptionTexts[k]);
    for (int k = 0; k < numBandKnobs; ++k)
        hoverListener.registerControl (c.knobs[(size_t) k], b, knobSpecs[k].hoverKey);
}

juce::TextButton& SmartEQ::getGroupButton (int b, int group)
{
    // Both indices are clamped, the group to 0..5, before the b * 6 + g lookup.
    return groupButtons[(size_t) (clampBand (b) * 6 + juce::jlimit (0, 5, group))];
}

juce::Label& SmartEQ::getNumberLabel (int b) { return bandControls[(size_t) clampBand (b)].numberLabel; }

juce::Label& SmartEQ::getKnobCaption (int b, BandKnob which)
{
    // Out-of-range knob values clamp to the first or last caption.
    return bandControls[(size_t) clampBand (b)].knobCaptions[(size_t) juce::jlimit (0, numBandKnobs - 1, (int) which)];
}

// Any index clamps into the eleven looks.
SmartEQ::ColoredLEDKnobLnF& SmartEQ::getLedLook (int index) { return ledLooks[(size_t) juce::jlimit (0, 10, index)]; }

//==============================================================================
void SmartEQ::buildBandControls (int b)
{
    // Every starting value here is set with dontSendNotification, so building a band never runs
    // updateFilters or publish.
    auto& c = bandControls[(size_t) b];
    auto& rec = band (b);

    c.numberLabel.setText (juce::String (b + 1), juce::dontSendNotification);
    c.numberLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    c.numberLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    c.numberLabel.setJustificationType (juce::Justification::centred);
    c.numberLabel.setLookAndFeel (&numberLabelLook);
    addAndMakeVisible (c.numberLabel);

    const char* typeNames[] = { "Bell", "LShv", "HShv", "LCut", "HCut", "Notch" };
    // Item ids are type + 1 because a ComboBox keeps id 0 for no selection; onChange subtracts the
    // one again.
    for (int t = 0; t < 6; ++t)
        c.typeBox.addItem (typeNames[t], t + 1);
    c.typeBox.setSelectedId (rec.filterType + 1, juce::dontSendNotification);
    c.typeBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xffc0c0c0));
    c.typeBox.setColour (juce::ComboBox::textColourId, juce::Colours::black);
    c.typeBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff808080));
    c.typeBox.onChange = [this, b]
    {
        const int id = bandControls[(size_t) b].typeBox.getSelectedId();
        // Id 0 (nothing selected) leaves the band's type unchanged.
        if (id > 0)
        {
            band (b).filterType = id - 1;
            updateFilters (b);
        }
    };
    addChildComponent (c.typeBox);

    // Shared style for numeric entry: inc/dec buttons that can also be dragged vertically, beside
    // an editable text box of the given width.
    auto styleEntrySlider = [] (juce::Slider& s, int textBoxWidth)
    {
        s.setSliderStyle (juce::Slider::IncDecButtons);
        s.setIncDecButtonsMode (juce::Slider::incDecButtonsDraggable_Vertical);
        s.setTextBoxStyle (juce::Slider::TextBoxLeft, false, textBoxWidth, 18);
        s.setColour (juce::Slider::textBoxTextColourId, juce::Colours::black);
        s.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xffe8e8e8));
        s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff808080));
    };

    styleEntrySlider (c.frequencySlider, 55);
    c.frequencySlider.setRange (20.0, 20000.0, 0.0);
    // Puts 1 kHz at the midpoint of travel, so 20 Hz to 1 kHz and 1 kHz to 20 kHz each take half
    // the slider.
    c.frequencySlider.setSkewFactorFromMidPoint (1000.0);
    c.frequencySlider.setValue (rec.frequencyHz, juce::dontSendNotification);
    c.frequencySlider.setTextValueSuffix (" Hz");
    c.frequencySlider.setNumDecimalPlacesToDisplay (0);
    // Frequency, Q, type and gain edits all recompute coefficients through updateFilters.
    c.frequencySlider.onValueChange = [this, b]
    {
        band (b).frequencyHz = (float) bandControls[(size_t) b].frequencySlider.getValue();
        updateFilters (b);
    };
    addChildComponent (c.frequencySlider);

    // Both faders share a ±15 dB range in 0.1 dB steps, start at 0 dB, and show a popup value for
    // 2000 ms.
    for (auto* fader : { &c.gainLeftFader, &c.gainRightFader })
    {
        fader->setSliderStyle (juce::Slider::LinearVertical);
        fader->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        fader->setRange (-15.0, 15.0, 0.1);
        fader->setValue (0.0, juce::dontSendNotification);
        fader->setTextValueSuffix (" dB");
        fader->setPopupDisplayEnabled (true, true, this, 2000);
        fader->setLookAndFeel (&verticalFaderLook);
        addAndMakeVisible (*fader);
    }
    // These names match the hover keys the faders are registered under.
    c.gainLeftFader.setName ("GAINL");
    c.gainRightFader.setName ("GAINR");
    c.gainLeftFader.onValueChange = [this, b] { onGainFaderChanged (b, false); };
    c.gainRightFader.onValueChange = [this, b] { onGainFaderChanged (b, true); };

    styleEntrySlider (c.qSlider, 40);
    c.qSlider.setRange (0.1, 18.0, 0.1);
    c.qSlider.setValue (rec.q, juce::dontSendNotification);
    c.qSlider.onValueChange = [this, b]
    {
        band (b).q = (float) bandControls[(size_t) b].qSlider.getValue();
        updateFilters (b);
    };
    addChildComponent (c.qSlider);

    // Each row is {min, max, start}: WID runs 0..200 from 100, and the other three run 0..100 from
    // 0. The start is set silently, so the Band fields follow a macro only once it is moved.
    const double macroRanges[numMacroKnobs][3] = { { 0, 100, 0 }, { 0, 100, 0 }, { 0, 200, 100 }, { 0, 100, 0 } };
    for (int k = 0; k < numMacroKnobs; ++k)
    {
        auto& knob = c.macroKnobs[(size_t) k];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (macroRanges[k][0], macroRanges[k][1], 1.0);
        knob.setValue (macroRanges[k][2], juce::dontSendNotification);
        knob.setName (macroCaptionTexts[k]);
        knob.setPopupDisplayEnabled (true, true, this, 2000);
        knob.onValueChange = [this, b, k] { onMacroKnobChanged (b, (MacroKnob) k); };
        // The macro knobs take LED looks 0 to 3, in MacroKnob order.
        knob.setLookAndFeel (&ledLooks[(size_t) k]);
        addAndMakeVisible (knob);

        auto& caption = c.macroCaptions[(size_t) k];
        caption.setText (macroCaptionTexts[k], juce::dontSendNotification);
        caption.setFont (juce::Font ("Times New Roman", 7.0f, juce::Font::bold | juce::Font::italic));
        caption.setColour (juce::Label::textColourId, juce::Colours::black);
        caption.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (caption);
    }

    for (int k = 0; k < numBandKnobs; ++k)
    {
        const auto& spec = knobSpecs[k];
        auto& knob = c.knobs[(size_t) k];
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Every band knob snaps to 0.01, whatever its range.
        knob.setRange (spec.minimum, spec.maximum, 0.01);
        knob.setValue (spec.defaultValue, juce::dontSendNotification);
        knob.setPopupDisplayEnabled (true, true, this, 2000);
        knob.setName (spec.caption);
        // Writes the knob's value into the field its spec names. SLP goes through updateFilters;
        // every other knob only publishes. MRT also counts the write and shows the new rate on the
        // processor.
        knob.onValueChange = [this, b, k]
        {
            const auto& s = knobSpecs[k];
            auto& rec2 = band (b);
            rec2.*(s.field) = (float) bandControls[(size_t) b].knobs[(size_t) k].getValue();

            if (k == motionRateKnob)
            {
                // toParams copies this counter, so each write to the rate changes the published
                // parameters even when the value repeats.
                ++rec2.motionRateWrites;
                processor.showMotionRate (b, rec2.motionRateHz);
            }

            if (k == slopeKnob)
                updateFilters (b);
            else
                publish();
        };
        // Each knob's look comes from knobLedIndex, which pairs with knobSpecs by position.
        knob.setLookAndFeel (&ledLooks[(size_t) knobLedIndex[k]]);
        addAndMakeVisible (knob);

        auto& caption = c.knobCaptions[(size_t) k];
        caption.setText (spec.caption, juce::dontSendNotification);
        caption.setFont (juce::Font ("Times New Roman", 6.0f, juce::Font::bold | juce::Font::italic));
        caption.setColour (juce::Label::textColourId, juce::Colours::black);
        caption.setJustificationType (juce::Justification::centred);
        // The caption is as wide as its knob: a label's usual side margins leave eight pixels,
        // too few for "WRM".
        caption.setBorderSize ({});
        addAndMakeVisible (caption);
    }

    for (int t = 0; t < numBandToggles; ++t)
    {
        auto& toggle = c.toggles[(size_t) t];
        toggle.setButtonText (toggleSpecs[t].text);
        toggle.setColour (juce::ToggleButton::textColourId, juce::Colours::black);
        toggle.setColour (juce::ToggleButton::tickColourId,
                          t == linkStereoToggle ? juce::Colour (0xff0088ff) : rec.colour);
        // The starting state is read from the record through the spec's member pointer.
        toggle.setToggleState (rec.*(toggleSpecs[t].field), juce::dontSendNotification);
        toggle.onClick = [this, b, t] { onToggleClicked (b, (BandToggle) t); };
        toggle.setLookAndFeel (&starLook);
        addAndMakeVisible (toggle);
    }

    // Registered last, once every control it names exists.
    registerHoverControls (b);
}

void SmartEQ::buildGlobalControls()
{
    // All five global buttons share one inscription look.
    for (auto* button : { &viewButton, &bypassButton, &hudButton, &hud2Button, &presetsButton })
        button->setLookAndFeel (&inscriptionLook);

    viewButton.onClick = [this] { openGraphWindow(); };
    addAndMakeVisible (viewButton);

    // Lettered red while on, as the finalizer's BYPASS is: the glass alone looks the same in
    // both states once the mouse has left it.
    bypassButton.setClickingTogglesState (true);
    bypassButton.setColour (juce::TextButton::textColourOnId, juce::Colour (bypassOnTextColour));
    // JUCE flips a toggling button's state before onClick runs, so this reads the new state.
    bypassButton.onClick = [this] { processor.setBypassed (bypassButton.getToggleState()); };
    addAndMakeVisible (bypassButton);

    hudButton.onClick = [this] { toggleHud(); };
    hud2Button.onClick = [this] { toggleHud2(); };
    addAndMakeVisible (hudButton);
    addAndMakeVisible (hud2Button);

    presetsButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible (presetsButton);

    // Output gain and global mix share a style; only their ranges and suffixes differ.
    for (auto* knob : { &outputGainKnob, &globalMixKnob })
    {
        knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, 45, 14);
        knob->setLookAndFeel (&eqKnobLook);
        // The value stands on the panel's pale blue: white there did not read.
        knob->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff5c5c5c));
    }
    outputGainKnob.setRange (-18.0, 18.0, 0.1);
    outputGainKnob.setValueSilently (0.0);
    outputGainKnob.setTextValueSuffix (" dB");
    globalMixKnob.setRange (0.0, 100.0, 1.0);
    globalMixKnob.setValueSilently (100.0);
    globalMixKnob.setTextValueSuffix (" %");
    // Every write to these controls, notifying or not, reaches the processor with the mirror.
    outputGainKnob.linkMirror (&processor.globalParameters.outputGainDb);
    globalMixKnob.linkMirror (&processor.globalParameters.globalMixPct);
    addAndMakeVisible (outputGainKnob);
    addAndMakeVisible (globalMixKnob);

    monoButton.setColour (juce::ToggleButton::textColourId, juce::Colours::black);
    monoButton.linkMirror (&processor.globalParameters.mono);
    addAndMakeVisible (monoButton);

    // The status label sits on statusBackground with black italic text.
    statusLabel.setColour (juce::Label::backgroundColourId, statusBackground);
    statusLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    statusLabel.setFont (juce::Font ("Times New Roman", 10.0f, juce::Font::italic));
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setText ("SmartEQ: 6-Band Parametric EQ", juce::dontSendNotification);
    addAndMakeVisible (statusLabel);
}

//==============================================================================
void SmartEQ::onGainFaderChanged (int b, bool rightSide)
{
    auto& c = bandControls[(size_t) b];
    auto& rec = band (b);
    // Remembers the side moved last (0 left, 1 right); onToggleClicked reads it when Link Stereo
    // is switched on.
    lastGainEdited[(size_t) b] = rightSide ? 1 : 0;

    if (rightSide)
    {
        rec.gainRightDb = (float) c.gainRightFader.getValue();
        // The other fader follows silently, so its own handler does not run and updateFilters runs
        // once for both sides.
        if (rec.linkStereo)
        {
            rec.gainLeftDb = rec.gainRightDb;
            c.gainLeftFader.setValue (rec.gainLeftDb, juce::dontSendNotification);
        }
    }
    else
    {
        rec.gainLeftDb = (float) c.gainLeftFader.getValue();
        if (rec.linkStereo)
        {
            rec.gainRightDb = rec.gainLeftDb;
            c.gainRightFader.setValue (rec.gainRightDb, juce::dontSendNotification);
        }
    }

    updateFilters (b);
}

// Maps a macro knob to band fields, then publishes. DYN: threshold -10 - 0.4x and ratio 1 + 0.05x,
// so x = 50 gives -30 dB and 3.5, while 0 turns dynamics off. LFO: depth x and rate 0.5 + 0.05x,
// so 100 gives 5.5 Hz. Only the record changes; the THR, MRT and MDP knobs keep their positions.
void SmartEQ::onMacroKnobChanged (int b, MacroKnob which)
{
    auto& rec = band (b);
    const float x = (float) bandControls[(size_t) b].macroKnobs[(size_t) which].getValue();

    switch (which)
    {
        case dynKnob:
            rec.dynamicOn = x > 0.0f;
            rec.thresholdDb = -10.0f - 0.4f * x;
            rec.ratio = 1.0f + 0.05f * x;
            break;
        case satKnob:
            rec.saturationPct = x;
            break;
        case widKnob:
            rec.widthPct = x;
            break;
        case lfoKnob:
            rec.motionOn = x > 0.0f;
            rec.motionDepthPct = x;
            rec.motionRateHz = 0.5f + 0.05f * x;
            ++rec.motionRateWrites;
            processor.showMotionRate (b, rec.motionRateHz);
            break;
        // Listed so that every enumerator of MacroKnob has a case.
        case numMacroKnobs:
        default:
            break;
    }

    publish();
}

// Applies one settings set to every band. Each value goes onto its knob silently and is read back,
// so the record gets the value after the slider clamps and snaps it; a threshold of -70 is stored
// as -60, the THR minimum.
void SmartEQ::applyMacroBandSettings (const MacroBandSettings& settings)
{
    const std::pair<BandKnob, float> values[] = {
        { thresholdKnob, settings.thresholdDb }, { attackKnob, settings.attackMs }, { releaseKnob, settings.releaseMs },
        { driveAmountKnob, settings.drivePct }, { airKnob, settings.airPct }, { densityKnob, settings.densityPct },
        { characterKnob, settings.characterPct }, { motionRateKnob, settings.motionRateHz },
        { motionDepthKnob, settings.motionDepthPct } };

    modifyAllBands ([&] (Band& rec, int b)
    {
        auto& c = bandControls[(size_t) b];

        // The DYN knob first: its own mapping would move the threshold, which the THR value
        // below then sets as asked.
        if (settings.dynamics)
        {
            auto& dyn = c.macroKnobs[(size_t) dynKnob];
            dyn.setValue (50.0, juce::dontSendNotification);
            // Reads the snapped value back, so x is 50 and the ratio becomes 1 + 0.05 * 50 = 3.5.
            const auto x = (float) dyn.getValue();
            rec.dynamicOn = true;
            rec.ratio = 1.0f + 0.05f * x;
        }

        // Silent setValue skips the knob handler, so the record is written here instead.
        for (const auto& [k, value] : values)
        {
            auto& knob = c.knobs[(size_t) k];
            knob.setValue (value, juce::dontSendNotification);
            rec.*(knobSpecs[k].field) = (float) knob.getValue();
        }
    });

    // The silent writes never reached the MRT handler, so the rate display is refreshed here for
    // every band.
    for (int b = 0; b < numBands; ++b)
        processor.showMotionRate (b, band (b).motionRateHz);
}

// Writes the record and the button without notification, so onToggleClicked is not re-entered and
// nothing is published; callers publish afterwards.
void SmartEQ::setToggleSilently (int b, BandToggle which, bool state)
{
    band (b).*(toggleSpecs[which].field) = state;
    bandControls[(size_t) b].toggles[(size_t) which].setToggleState (state, juce::dontSendNotification);
}

void SmartEQ::onToggleClicked (int b, BandToggle which)
{
    auto& c = bandControls[(size_t) b];
    auto& rec = band (b);
    // A click has already flipped the button, so this is the new state.
    const bool on = c.toggles[(size_t) which].getToggleState();
    rec.*(toggleSpecs[which].field) = on;

    // Switching a toggle off only writes its field; the exclusivity rules below act only when a
    // toggle is switched on.
    if (on)
    {
        switch (which)
        {
            case linkStereoToggle:
                // The fader moved last is the source: with L at +3 dB, R at -2 dB and R moved
                // last, both end at -2 dB.
                if (lastGainEdited[(size_t) b] == 0)
                {
                    rec.gainRightDb = rec.gainLeftDb;
                    c.gainRightFader.setValue (rec.gainRightDb, juce::dontSendNotification);
                }
                else
                {
                    rec.gainLeftDb = rec.gainRightDb;
                    c.gainLeftFader.setValue (rec.gainLeftDb, juce::dontSendNotification);
                }
                updateFilters (b);
                // updateFilters already publishes, so the publish at the end is skipped.
                return;

            // Mid and Side exclude each other within a band, as do Soft and Tube.
            case midToggle:   setToggleSilently (b, sideToggle, false); break;
            case sideToggle:  setToggleSilently (b, midToggle, false); break;
            case softToggle:  setToggleSilently (b, tubeToggle, false); break;
            case tubeToggle:  setToggleSilently (b, softToggle, false); break;

            case soloToggle:
                // Solo excludes across bands: turning it on clears it on every other band, so
                // clicks leave at most one band soloed.
                for (int other = 0; other < numBands; ++other)
                    if (other != b)
                        setToggleSilently (other, soloToggle, false);
                break;

            // Vocal, Drum and Bass exclude one another within a band.
            case vocalToggle:
                setToggleSilently (b, drumToggle, false);
                setToggleSilently (b, bassToggle, false);
                break;
            case drumToggle:
                setToggleSilently (b, vocalToggle, false);
                setToggleSilently (b, bassToggle, false);
                break;
            case bassToggle:
                setToggleSilently (b, vocalToggle, false);
                setToggleSilently (b, drumToggle, false);
                break;

            case linkStereo2Toggle: case enableToggle: case dynToggle: case motionToggle:
            case bpmToggle: case driveToggle: case lockBandToggle: case lockFreqToggle:
            case lockGainToggle: case numBandToggles:
            default:
                break;
        }
    }

    publish();
}

//==============================================================================
void SmartEQ::prepare (double newSampleRate)
{
    // The block size is fixed at 512 whatever the host uses.
    processor.prepare (newSampleRate, 512);

    // New sample rate, new coefficients: every band is recomputed inside one batch.
    const PublishBatch batch (*this);
    for (int b = 0; b < numBands; ++b)
        updateFilters (b);
}

void SmartEQ::updateFilters (int b)
{
    // Out-of-range bands are ignored here, while the getters clamp them.
    if (b < 0 || b >= numBands)
        return;

    auto& rec = band (b);
    auto params = toParams (rec);
    // Fills b0..a2 for the processor's current sample rate. Storing them back in the record lets
    // later publish calls, from non-filter edits, carry them.
    smarteq::computeCoefficients (params, processor.getSampleRate());
    rec.b0 = params.b0;
    rec.b1 = params.b1;
    rec.b2 = params.b2;
    rec.a1 = params.a1;
    rec.a2 = params.a2;

    publish();
}

// Sends every band each time, not only the one that changed, so the processor always gets a
// complete set.
void SmartEQ::publish()
{
    if (batchDepth > 0)
        return;

    SmartEQProcessor::Bands next;
    for (int b = 0; b < numBands; ++b)
        next[(size_t) b] = toParams (bands[(size_t) b]);

    processor.publishBands (next);
}

//==============================================================================
void SmartEQ::setBypassed (bool shouldBeBypassed)
{
    // Set silently so the button matches the processor without acting as a click.
    bypassButton.setToggleState (shouldBeBypassed, juce::dontSendNotification);
    processor.setBypassed (shouldBeBypassed);
}

bool SmartEQ::isBandEnabled (int b) const
{
    return bands[(size_t) clampBand (b)].enabled;
}

void SmartEQ::setBandEnabled (int b, bool shouldBeEnabled)
{
    // The band is clamped here rather than ignored. The flag is published without recomputing
    // coefficients, and the Enable toggle's button is left as it is.
    band (clampBand (b)).enabled = shouldBeEnabled;
    publish();
}

const SmartEQ::Band& SmartEQ::getBand (int b) const
{
    return bands[(size_t) clampBand (b)];
}

juce::Slider& SmartEQ::getMacroKnob (int b, MacroKnob which)
{
    return bandControls[(size_t) clampBand (b)].macroKnobs[(size_t) juce::jlimit (0, numMacroKnobs - 1, (int) which)];
}

juce::Slider& SmartEQ::getBandKnob (int b, BandKnob which)
{
    return bandControls[(size_t) clampBand (b)].knobs[(size_t) juce::jlimit (0, numBandKnobs - 1, (int) which)];
}

juce::ToggleButton& SmartEQ::getBandToggle (int b, BandToggle which)
{
    return bandControls[(size_t) clampBand (b)].toggles[(size_t) juce::jlimit (0, numBandToggles - 1, (int) which)];
}

juce::Slider& SmartEQ::getGainFader (int b, bool rightSide)
{
    auto& c = bandControls[(size_t) clampBand (b)];
    return rightSide ? c.gainRightFader : c.gainLeftFader;
}

juce::Slider& SmartEQ::getFrequencySlider (int b) { return bandControls[(size_t) clampBand (b)].frequencySlider; }
juce::Slider& SmartEQ::getQSlider (int b)         { return bandControls[(size_t) clampBand (b)].qSlider; }
juce::ComboBox& SmartEQ::getTypeBox (int b)       { return bandControls[(size_t) clampBand (b)].typeBox; }

// Approximates the display curve. Each enabled band adds a Gaussian in octaves, sharpened by q and
// scaled by the mean of its two gains; the filter type is ignored. A band at 1 kHz with q 1 and +6
// dB on both sides gives 6 * exp(-0.5), about 3.6 dB, at 2 kHz.
float SmartEQ::getDisplayResponseDb (float frequencyHz) const
{
    float sum = 0.0f;
    for (const auto& rec : bands)
    {
        if (! rec.enabled)
            continue;

        // A request for 0 Hz gives -infinity here, and the exp term then drops that band's share
        // to zero.
        const float octaves = std::log2 (frequencyHz / rec.frequencyHz);
        sum += std::exp (-0.5f * rec.q * octaves * octaves) * (rec.gainLeftDb + rec.gainRightDb) / 2.0f;
    }
    // The total is clamped to ±24 dB, whatever the number of bands.
    return juce::jlimit (-24.0f, 24.0f, sum);
}

//==============================================================================
void SmartEQ::timerCallback()
{
    // This 8 ms tick is the only driver of the LED animation.
    repaintMovingLights();
}

void SmartEQ::findMovingLights()
{
    // The list is built once, on the first on-screen tick; a knob added later appears only if the
    // list is emptied again.
    movingLights.clear();
    for (auto& c : bandControls)
        for (auto* fader : { &c.gainLeftFader, &c.gainRightFader })
            movingLights.push_back ({ fader, true, 0, {}, 0, {} });

    // A std::function, so the lambda can call itself for nested children.
    std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            // Any rotary slider whose look is a ColoredLEDKnobLnF, or derives from it, counts as
            // an LED knob.
            if (auto* knob = dynamic_cast<juce::Slider*> (child))
                if (knob->isRotary() && dynamic_cast<ColoredLEDKnobLnF*> (&knob->getLookAndFeel()) != nullptr)
                    movingLights.push_back ({ knob, false, 0, {}, 0, {} });
            visit (*child);
        }
    };
    visit (*this);
}

void SmartEQ::repaintMovingLights()
{
    // Off screen nothing is measured or repainted.
    if (! controls::isOnScreen (*this))
        return;

    if (movingLights.empty())
        findMovingLights();

    // One clock read per tick, so every light is judged at the same moment.
    const auto now = paintClockMs();
    // Sibling layouts are fingerprinted once per parent and tick, so the cache from the previous
    // tick is dropped.
    frameLayouts.clear();
    for (auto& light : movingLights)
    {
        auto& s = *light.control;
        PaintInputs shown;
        if (light.fader)
        {
            const auto v = s.getValue();
            // The LED's pixels follow its colours, which step with the brightness: a frame
            // whose brightness rounds to the same colours draws nothing new.
            const auto b = faderLedBrightness (v, s.getMinimum(), s.getMaximum(), now);
            shown.add (faderLedColours (faderLedColour (v), b).fingerprint());
        }
        else
        {
            // A knob's LED depends only on its position (0..1) and the time, so its lit state and
            // brightness are its fingerprint.
            const auto led = ledKnobState ((float) s.valueToProportionOfLength (s.getValue()), now);
            shown.add (led.lit).add (led.brightness);
        }

        // The drawn state is unchanged, so this light needs no repaint this tick.
        if (shown.value() == light.shown)
            continue;

        light.shown = shown.value();
        // For a fader only the LED rows its look reports are repainted; knobs, and faders with no
        // rows, fall back to their whole bounds.
        const auto rows = light.fader ? verticalFaderLook.ledRows (s) : juce::Rectangle<int>();
        repaintWithOverlaps (light, rows.isEmpty() ? s.getLocalBounds() : rows);
    }
}

void SmartEQ::repaintWithOverlaps (MovingLight& light, juce::Rectangle<int> area)
{
    // A shape drawn through a narrower clip can come out a shade different at the clip's edge,
    // so a sibling that reaches into the area is repainted whole, as a full paint clips it, and
    // so in turn is whatever reaches into that. The siblings rarely move: what they cover is
    // worked out again only when they did.
    auto& control = *light.control;
    // A light with no parent has no siblings and no place to repaint, so it is skipped.
    auto* parent = control.getParentComponent();
    if (parent == nullptr)
        return;

    // One look at the siblings' places per parent and frame, whichever lights changed.
    auto found = std::find_if (frameLayouts.begin(), frameLayouts.end(), [parent] (const auto& p) { return p.first == parent; });
    if (found == frameLayouts.end())
    {
        PaintInputs places;
        for (auto* sibling : parent->getChildren())
        {
            const auto b = sibling->getBounds();
            places.add (b.getX()).add (b.getY()).add (b.getWidth()).add (b.getHeight()).add (sibling->isVisible());
        }
        frameLayouts.emplace_back (parent, places.value());
        found = frameLayouts.end() - 1;
    }
    // Stands for the position, size and visibility of every sibling under this parent.
    const auto layout = found->second;

    // Same area and same sibling layout as last time: the stored region is still right and is
    // repainted as it is.
    if (area == light.area && layout == light.layout)
    {
        for (const auto& r : light.region)
            parent->repaint (r);
        return;
    }

    light.area = area;
    light.layout = layout;
    auto& region = light.region;
    // The region starts as the light's area, moved into the parent's coordinates.
    region = juce::RectangleList<int> (area + control.getPosition());
    // Repeats until a pass adds nothing: a visible sibling that overlaps the region without lying
    // inside it is added whole. Once added it lies inside, so the loop ends. LED rows under a
    // caption that overlaps a knob bring in both.
    for (bool grew = true; grew;)
    {
        grew = false;
        for (auto* sibling : parent->getChildren())
        {
            const auto b = sibling->getBounds();
            // The light itself and hidden siblings are never added.
            if (sibling != &control && sibling->isVisible() && region.intersects (b) && ! region.containsRectangle (b))
            {
                region.add (b);
                grew = true;
            }
        }
    }

    // Each rectangle in the region is repainted through the parent, so the overlapping siblings
    // redraw with it.
    for (const auto& r : region)
        parent->repaint (r);
}

