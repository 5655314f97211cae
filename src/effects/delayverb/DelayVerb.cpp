/*
 * Builds the DelayVerb panel: it sets up the knobs and header buttons, mirrors each control into
 * the processor's parameter atomics, links the pan pad to the delayPan and pingPong atomics, and
 * taps the processor's output to feed the spectrum analyser. SYNC decides whether the time knob or
 * the note and type knobs are shown and laid out. A 33 ms timer refreshes the heads-up display and
 * the hover label and repaints what changed. The destructor undoes the tap, the mirrors and the
 * look-and-feels in turn.
 */
#include "effects/delayverb/DelayVerb.h"

#include "effects/delayverb/DelayVerbLayout.h"

#include "controls/ShownState.h"

DelayVerb::DelayVerb (GreenHeadsUpDisplay* hudToFeed)
    : hud (hudToFeed)
{
    setLookAndFeel (&silverLookAndFeel);
    startTimer (33);

    panPad.setOpaque (false);
    // The pad draws from the same atomics its onChange writes, so anything else that stores into
    // them moves the puck too, once the timer repaints.
    panPad.showPosition (&delayPan, &pingPong);
    panPad.onChange = [this] (float x, float y)
    {
        delayPan.store (x, std::memory_order_relaxed);
        pingPong.store (y, std::memory_order_relaxed);
    };
    addAndMakeVisible (panPad);

    panelknobs::setUpHoverLabel (*this, hoverLabel, "Hover over a knob to see its value");

    const auto& table = knobTable();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        panelknobs::setUp (*this, knobs[i], table[i], DelayVerbParameters::knobInterval (table[i]), knobInfo);
        // Each knob stores its value into the parameter at the same index, so the knob table must
        // keep the parameters' order.
        knobs[i].linkMirror (&parameters.knobs[i]);
    }

    for (auto* mix : { &delayLeftKnob, &delayRightKnob, &reverbLeftKnob, &reverbRightKnob })
        mix->setLookAndFeel (&neonGreenLookAndFeel);

    setUpButtons();

    panelknobs::setUp (*this, noteKnob, DelayVerbParameters::noteSpec(), 1.0, knobInfo);
    panelknobs::setUp (*this, typeKnob, DelayVerbParameters::typeSpec(), 1.0, knobInfo);
    noteKnob.linkMirror (&parameters.note);
    typeKnob.linkMirror (&parameters.type);

    spectrumAnalyzer.activate();
    addAndMakeVisible (spectrumAnalyzer);
    // From here the processor's output reaches outputBlock, which passes it to the analyser.
    processor.setOutputTap (this);

    updateSyncVisibility();
}

DelayVerb::~DelayVerb()
{
    // The tap is removed first, so that no more output is handed to a panel that is being torn
    // down.
    processor.setOutputTap (nullptr);
    stopTimer();

    // Once unlinked, the knobs no longer write into the parameters while they are destroyed.
    for (auto& knob : knobs)
        knob.linkMirror (nullptr);
    noteKnob.linkMirror (nullptr);
    typeKnob.linkMirror (nullptr);

    // JUCE needs a component to drop its look-and-feel before that look-and-feel is destroyed, so
    // each one set in the constructor is cleared here.
    for (auto* mix : { &delayLeftKnob, &delayRightKnob, &reverbLeftKnob, &reverbRightKnob })
        mix->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void DelayVerb::setUpButtons()
{
    panelknobs::setUpHeaderButtons (*this, bypassButton, hudButton, syncButton, bypassed, syncEnabled, hud,
                                    [this] { updateSyncVisibility(); });

    panelknobs::setButtonColours (bypassButton, 0xff1a1a22, 0xff442222, 0xffffffff, 0xffff6644);
    panelknobs::setButtonColours (syncButton, 0xff1a1a22, 0xff224422, 0xffffffff, 0xff66ff66);
    hudButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffc0c0c0));
    hudButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
}

void DelayVerb::updateSyncVisibility()
{
    const bool synced = syncEnabled.load (std::memory_order_relaxed);
    // Only one way of setting the time is visible; resized then lays the visible ones out in the
    // first row.
    timeKnob.setVisible (! synced);
    noteKnob.setVisible (synced);
    typeKnob.setVisible (synced);
    resized();
    repaint();
}

//==============================================================================
void DelayVerb::prepare (double newSampleRate)
{
    // The block size passed is 0; the analyser gets the same rate.
    processor.prepare (newSampleRate, 0);
    spectrumAnalyzer.setSampleRate (newSampleRate);
}

void DelayVerb::process (juce::AudioBuffer<float>& buffer) noexcept
{
    processor.process (buffer, 0, buffer.getNumSamples());
}

void DelayVerb::outputBlock (const float* left, const float* right, int numSamples) noexcept
{
    spectrumAnalyzer.pushSamples (left, right, numSamples);
}

std::array<DelayVerb::Knob*, DelayVerb::numKnobs> DelayVerb::getAllKnobs() noexcept
{
    return panelknobs::firstKnobs<numKnobs> (knobs);
}

DelayVerb::Knob* DelayVerb::findKnob (const juce::String& caption) noexcept
{
    // NOTE and TYPE sit outside the knobs array, so their captions are matched here before the
    // array is searched.
    if (caption == "NOTE") return &noteKnob;
    if (caption == "TYPE") return &typeKnob;
    return panelknobs::findByCaption (knobs, caption);
}

//==============================================================================
void DelayVerb::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e8e8), 0.0f, 0.0f,
                                             juce::Colour (0xffb8b8b8), 0.0f, (float) h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f);

    g.setColour (juce::Colour (0xff666666));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) w - 2.0f, (float) h - 2.0f, 4.0f, 1.5f);

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ("Times New Roman", 9.0f, juce::Font::bold));
    g.drawFittedText ("DELAY\nVERB", 4, 4, juce::jmax (0, juce::jmin (w, 50) - 8), juce::jmax (0, h - 8),
                      juce::Justification::centred, 2, 0.0f);

    if (bypassed.load (std::memory_order_relaxed))
    {
        g.setColour (juce::Colour (0x88ff4444));
        g.fillRoundedRectangle (2.0f, 2.0f, (float) w - 4.0f, (float) h - 4.0f, 3.0f);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font ("Times New Roman", 14.0f, juce::Font::bold | juce::Font::italic));
        g.drawText ("BYPASSED", getLocalBounds(), juce::Justification::centred, true);
    }
}

void DelayVerb::resized()
{
    const auto l = DelayVerbLayout::compute (getWidth(), getHeight());

    hoverLabel.setBounds (l.hoverLabel);
    spectrumAnalyzer.setBounds (l.spectrum);
    panPad.setBounds (l.pad);
    delayLeftKnob.setBounds (l.delayLeft);
    delayRightKnob.setBounds (l.delayRight);
    reverbLeftKnob.setBounds (l.reverbLeft);
    reverbRightKnob.setBounds (l.reverbRight);
    syncButton.setBounds (l.sync);
    hudButton.setBounds (l.hud);
    bypassButton.setBounds (l.bypass);

    using P = DelayVerbParameters;
    const bool synced = syncEnabled.load (std::memory_order_relaxed);
    size_t cell = 0;
    // Row 0 starts with NOTE and TYPE when synced, or TIME otherwise, and the seven delay knobs
    // follow, so the layout's first row needs room for nine cells.
    if (synced)
    {
        noteKnob.setBounds (l.rows[0][cell++]);
        typeKnob.setBounds (l.rows[0][cell++]);
    }
    else
    {
        timeKnob.setBounds (l.rows[0][cell++]);
    }

    for (auto k : { P::feedback, P::delayLowpass, P::delayHighpass, P::stereo, P::delayMod, P::delayRate, P::delayDuck })
        knobs[(size_t) k].setBounds (l.rows[0][cell++]);

    // The two reverb rows take six knobs each, in rows 1 and 2 of the layout.
    const P::Knob rows[2][6] = { { P::preDelay, P::decay, P::size, P::damp, P::reverbLow, P::reverbHigh },
                                 { P::early, P::late, P::width, P::reverbMod, P::reverbRate, P::reverbDuck } };
    for (size_t r = 0; r < 2; ++r)
        for (size_t i = 0; i < 6; ++i)
            knobs[(size_t) rows[r][i]].setBounds (l.rows[r + 1][i]);
}

//==============================================================================
void DelayVerb::timerCallback()
{
    updateHud();
    updateHoverLabel();

    // Drawn again where something it shows moved, the bypass and the pad's position (which
    // presets, the randomiser and the macro knobs write unannounced) included; the analyser
    // draws its own frames.
    frames.frame (*this, [this] (const juce::Component& c) { return &c == &spectrumAnalyzer; }, [this] (PaintInputs& more)
    {
        more.add (bypassed.load (std::memory_order_relaxed)).add (delayPan.load (std::memory_order_relaxed))
            .add (pingPong.load (std::memory_order_relaxed));
    });
}

bool DelayVerb::hovered (const juce::Component& c) const
{
    return panelknobs::countsAsHovered (c, isHovered);
}

void DelayVerb::updateHud()
{
    if (hud == nullptr)
        return;

    // The first hovered knob wins; NOTE and TYPE are checked only when none of the main knobs is
    // hovered, and with nothing hovered the display is left as it was.
    for (auto* knob : getAllKnobs())
    {
        if (hovered (*knob))
        {
            const auto& info = knobInfo[knob];
            hud->setInfo ("DELAYVERB", info.name, juce::String (knob->getValue(), 1) + info.unit, info.description);
            return;
        }
    }

    if (hovered (noteKnob))
        hud->setInfo ("DELAYVERB", "NOTE DIVISION", delayverb::noteName ((float) noteKnob.getValue()), "BPM-synced delay time");
    else if (hovered (typeKnob))
        hud->setInfo ("DELAYVERB", "NOTE TYPE", delayverb::typeName ((float) typeKnob.getValue()),
                      "Normal/Dotted/Triplet modifier");
}

juce::String DelayVerb::noteReadout() const
{
    const auto* name = delayverb::noteName ((float) noteKnob.getValue());
    juce::String text = juce::String ("NOTE: ") + name;
    const auto tempo = bpm.load (std::memory_order_relaxed);
    // A tempo that is zero, negative or not a number shows only the note's name.
    if (! (tempo > 0.0f))
        return text;

    // A note longer than the line plays at the line's longest; the readout says what plays.
    const float synced = processor.getSyncedDelayMs();
    const float played = processor.getPlayedSyncedDelayMs();
    const auto atTempo = "ms @ " + juce::String (tempo, 1) + " BPM";

    // Example: if the note comes to 2500 ms at the tempo but the line holds 2000 ms, the readout
    // gives the 2000.0 ms that plays and names the 2500.0 ms the note asks for.
    if (played < synced)
        return text + " (" + juce::String (played, 1) + "ms, the longest the line holds; the note is "
               + juce::String (synced, 1) + atTempo + ")";

    return text + " (" + juce::String (synced, 1) + atTempo + ")";
}

void DelayVerb::updateHoverLabel()
{
    juce::String text;
    bool showsNote = false;

    if (hovered (noteKnob))
    {
        text = noteReadout();
        showsNote = true;
    }
    else if (hovered (typeKnob))
    {
        static const char* const typeTexts[] = { "Normal", "Dotted (1.5x)", "Triplet (2/3x)" };
        text = juce::String ("TYPE: ") + typeTexts[delayverb::typeIndex ((float) typeKnob.getValue())];
    }
    else
    {
        for (auto* knob : getAllKnobs())
        {
            if (hovered (*knob))
            {
                const auto& info = knobInfo[knob];
                // Reads as the name, the value to two places with its unit, a slash, then the
                // knob's maximum with the unit again.
                text = info.name + ": " + juce::String (knob->getValue(), 2) + info.unit + " / "
                       + juce::String (knob->getMaximum()) + info.unit;
                break;
            }
        }
    }

    // The note's readout, left on the label after the mouse moved on, follows the tempo and
    // the note while SYNC plays them.
    if (text.isEmpty() && labelShowsNote && syncEnabled.load (std::memory_order_relaxed))
    {
        text = noteReadout();
        showsNote = true;
    }

    // An empty text leaves the label as it was, so the last value stays shown after the mouse
    // leaves; labelShowsNote records whether that text is the note's readout, which the block
    // above keeps refreshing.
    if (text.isNotEmpty())
    {
        labelShowsNote = showsNote;
        if (text != hoverLabel.getText())
            hoverLabel.setText (text, juce::dontSendNotification);
    }
}
