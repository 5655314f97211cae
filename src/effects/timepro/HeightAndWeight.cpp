/*
 * Builds the TIMEPRO panel: a grid of mode buttons, the knobs for every mode and per-mode toggles,
 * all driven by one static table of mode descriptions. Choosing a mode stores it in the shared
 * parameters and hides every section control. It then shows only the knobs and toggle that the
 * table lists for that mode and lays them out again. The knobs mirror the parameter block, and a
 * timer refreshes the heads-up display and the hover line from whichever knob is hovered. Audio is
 * handed straight to the processor.
 */
#include "effects/timepro/HeightAndWeight.h"

#include <initializer_list>

namespace
{
    using P = HeightAndWeightParameters;

    /** Which toggle a mode shows beside its knobs. */
    enum class Extra { none, freeze, tape, trigger };

    // Holds one mode's button text, button colour, hover-line description, heads-up name, the knob
    // parameter indices it shows and the toggle it adds.
    struct ModeInfo
    {
        const char* button;
        juce::uint32 colour;
        const char* description;
        const char* hudName;
        std::initializer_list<int> knobs;   // in their order on screen, left to right
        Extra extra;
    };

    // The mode index is used unchecked here; hudModeName, setMode and resized test it with
    // isPositiveAndBelow first, and the other callers loop below numModes.
    const ModeInfo& modeInfo (int mode)
    {
        static const ModeInfo modes[HeightAndWeight::numModes] = {
            { "MICRO-PITCH", 0xff5588aa, "Micro-Pitch: Stereo widening via detuning", "MICRO-PITCH",
              { P::microDetune, P::microDelay, P::microWidth, P::microChar, P::microMix }, Extra::none },
            { "GRANULAR", 0xff5588aa, "Granular: Texture and pitch manipulation", "GRANULAR",
              { P::grainSize, P::grainDensity, P::grainPitch, P::grainMotion, P::grainMix }, Extra::freeze },
            { "HALF-TIME", 0xff5588aa, "Half-Time: Time stretch and slow-down", "HALF-TIME",
              { P::halfTime, P::halfSmooth, P::halfTrans, P::halfChar, P::halfMix }, Extra::tape },
            { "REPEAT", 0xff5588aa, "Repeat: Momentary stutter/loop juggle", "REPEAT",
              { P::repeatLength, P::repeatRate, P::repeatFade, P::repeatDecay, P::repeatMix }, Extra::trigger },
            { "GATE", 0xff5588aa, "Gate: Rhythmic chopping", "GATE",
              { P::gatePattern, P::gateRate, P::gateAttack, P::gateRelease, P::gateMix }, Extra::none },
            { "REVERSE", 0xff5588aa, "Reverse: Backward juggling", "REVERSE",
              { P::reverseLength, P::reverseFade, P::reverseSpeed, P::reverseRepeats, P::reverseMix }, Extra::trigger },
            { "STRETCH", 0xff5588aa, "Stretch: Time manipulation", "STRETCH",
              { P::stretchFactor, P::stretchGrain, P::stretchOverlap, P::stretchSmooth, P::stretchMix }, Extra::trigger },
            { "TAPE", 0xff6688aa, "Tape Stop: Classic tape slowdown effect", "",
              { P::halfTime, P::halfSmooth, P::halfMix }, Extra::trigger },
            { "VINYL", 0xff6688aa, "Vinyl Brake: Record stop with exponential decay", "",
              { P::halfTime, P::halfSmooth, P::halfMix }, Extra::trigger },
            { "SLICER", 0xff6688aa, "Slicer: Beat-synced slice rearrangement", "",
              { P::repeatLength, P::repeatRate, P::repeatMix }, Extra::trigger },
            { "STUTTER", 0xff6688aa, "Stutter Ramp: Accelerating/decelerating stutter", "",
              { P::repeatLength, P::repeatRate, P::repeatDecay, P::repeatMix }, Extra::trigger },
            { "SPIN", 0xff6688aa, "Backspin: DJ-style reverse scratch", "",
              { P::halfTime, P::halfSmooth, P::halfMix }, Extra::trigger },
        };
        return modes[mode];
    }

    constexpr juce::uint32 currentModeColour = 0xff87ceeb;
    // Knob slots start 15 pixels in and sit 50 apart, which leaves 8 pixels between 42-pixel
    // knobs.
    constexpr int knobSize = 42, firstKnobX = 15, knobPitch = 50;
    // The painted name's place at the left of the hover line's strip.
    constexpr int titleWidth = 72;

    void colourButton (juce::TextButton& b, juce::uint32 off, juce::uint32 on, juce::uint32 textOff, juce::uint32 textOn)
    {
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (off));
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (on));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (textOff));
        b.setColour (juce::TextButton::textColourOnId, juce::Colour (textOn));
    }

    /** A row button in its cell, one pixel in from either side. */
    void placeInCell (juce::Component& c, juce::Rectangle<int> cell)
    {
        // jmax keeps the width from going negative when a cell is narrower than two pixels.
        c.setBounds (cell.getX() + 1, cell.getY(), juce::jmax (0, cell.getWidth() - 2), cell.getHeight());
    }
}

juce::String HeightAndWeight::hudModeName (int mode)
{
    // An out-of-range mode gets an empty String rather than an index into the table.
    return juce::isPositiveAndBelow (mode, numModes) ? juce::String (modeInfo (mode).hudName) : juce::String();
}

HeightAndWeight::HeightAndWeight (MagentaHeadsUpDisplay* hudToFeed)
    : ProcessorPanel (33), hud (hudToFeed)
{
    // The panel and its children draw with the silver look unless a knob sets its own.
    setLookAndFeel (&silverLookAndFeel);
    panelknobs::setUpHoverLabel (*this, hoverLabel, "Select effect type...");

    for (int i = 0; i < numModes; ++i)
    {
        auto& button = modeButtons[(size_t) i];
        button.setButtonText (modeInfo (i).button);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (modeInfo (i).colour));
        button.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
        // Each button captures its own index, so a click selects that mode through setMode.
        button.onClick = [this, i] { setMode (i); };
        addAndMakeVisible (button);
    }

    setUpButtons();

    const auto& table = knobTable();
    // Knob i takes entry i of the knob table for its spec and is linked to the mirror at the same
    // index in the parameters, so the knob array, the table and the parameter knobs must stay in
    // one order.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        panelknobs::setUp (*this, knobs[i], table[i].spec, panelknobs::wideRangeInterval (table[i].spec), knobInfo);
        knobs[i].linkMirror (&parameters.knobs[i]);
    }

    // Every mode's mix knob and the global mix get the green look.
    for (auto index : { P::microMix, P::grainMix, P::halfMix, P::repeatMix, P::gateMix, P::reverseMix, P::stretchMix, P::globalMix })
        knobs[(size_t) index].setLookAndFeel (&neonGreenLookAndFeel);

    // After construction only the last knob is visible; no mode's knobs or toggles show until
    // setMode runs.
    hideSectionControls();
}

HeightAndWeight::~HeightAndWeight()
{
    // Mirror links and look-and-feel pointers are cleared on every knob and then on the panel
    // itself, so nothing here still refers to them once they are destroyed.
    for (auto& knob : knobs)
    {
        knob.linkMirror (nullptr);
        knob.setLookAndFeel (nullptr);
    }
    setLookAndFeel (nullptr);
}

void HeightAndWeight::setUpButtons()
{
    panelknobs::setUpHeaderButtons (*this, bypassButton, hudButton, syncButton, bypassed, tempoSyncEnabled, hud);
    colourButton (bypassButton, 0xff333333, 0xffff4444, 0xffffffff, 0xffffffff);
    colourButton (syncButton, 0xff87ceeb, 0xff6ec6e6, 0xff000000, 0xffffff00);
    hudButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffc0c0c0));
    hudButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);

    // The toggles are dark grey with light text when off, and their own colour with white text
    // when on.
    colourButton (triggerButton, 0xff404040, 0xff00aa00, 0xffd3d3d3, 0xffffffff);
    colourButton (latchButton, 0xff404040, 0xffaa8800, 0xffd3d3d3, 0xffffffff);
    colourButton (tapeButton, 0xff404040, 0xff804080, 0xffd3d3d3, 0xffffffff);
    colourButton (freezeButton, 0xff404040, 0xff4080c0, 0xffd3d3d3, 0xffffffff);

    // The trigger's state is the processor's: the button only shows it.
    triggerButton.setClickingTogglesState (true);
    // A click flips the button's state first; the handler then overwrites that state with the one
    // toggleTrigger returns.
    triggerButton.onClick = [this]
    {
        triggerButton.setToggleState (parameters.toggleTrigger(), juce::dontSendNotification);
    };
    latchButton.setClickingTogglesState (true);
    latchButton.onClick = [this] { latched = latchButton.getToggleState(); };
    tapeButton.setClickingTogglesState (true);
    tapeButton.onClick = [this] { tapeMode = tapeButton.getToggleState(); };
    freezeButton.setClickingTogglesState (true);
    freezeButton.onClick = [this] { frozen = freezeButton.getToggleState(); };

    // The toggles start hidden; setMode shows the one that the mode's table entry asks for.
    for (auto* b : { &triggerButton, &latchButton, &tapeButton, &freezeButton })
        addChildComponent (*b);
}

void HeightAndWeight::process (float* left, float* right, int numSamples) noexcept
{
    processStereoPointers (processor, left, right, numSamples);
}

//==============================================================================
void HeightAndWeight::hideSectionControls()
{
    // The i + 1 bound stops before the last knob, which stays visible.
    for (size_t i = 0; i + 1 < knobs.size(); ++i)
        knobs[i].setVisible (false);

    for (auto* b : { &tapeButton, &freezeButton, &triggerButton, &latchButton })
        b->setVisible (false);
}

void HeightAndWeight::setMode (int newMode)
{
    // A relaxed store publishes only the mode value itself, with no ordering against other writes.
    parameters.mode.store (newMode, std::memory_order_relaxed);
    hideSectionControls();

    for (int i = 0; i < numModes; ++i)
        modeButtons[(size_t) i].setColour (juce::TextButton::buttonColourId,
                                           juce::Colour (i == newMode ? currentModeColour : modeInfo (i).colour));

    // An out-of-range mode leaves every section control hidden and the hover text unchanged.
    if (juce::isPositiveAndBelow (newMode, numModes))
    {
        const auto& info = modeInfo (newMode);
        for (auto index : info.knobs)
            knobs[(size_t) index].setVisible (true);

        freezeButton.setVisible (info.extra == Extra::freeze);
        tapeButton.setVisible (info.extra == Extra::tape);
        triggerButton.setVisible (info.extra == Extra::trigger);
        latchButton.setVisible (info.extra == Extra::trigger);
        hoverLabel.setText (info.description, juce::dontSendNotification);
    }

    outputKnob.setVisible (true);
    // resized places only the knobs that are now visible, so it must follow the visibility
    // changes.
    resized();
    repaint();
}

void HeightAndWeight::resetToNeutral()
{
    const auto& table = knobTable();
    // With async notification the knob listeners run later on the message thread rather than
    // inside this loop.
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i].setValue (table[i].neutral, juce::sendNotificationAsync);

    // Turning the trigger off restarts nothing, so it needs no request.
    triggered = false;
    latched = false;
    triggerButton.setToggleState (false, juce::dontSendNotification);
    latchButton.setToggleState (false, juce::dontSendNotification);
}

// The last knob is left out of this list, so hover lookups never report it.
std::array<HeightAndWeight::Knob*, HeightAndWeight::numKnobs - 1> HeightAndWeight::getAllKnobs() noexcept
{
    return panelknobs::firstKnobs<numKnobs - 1> (knobs);
}

//==============================================================================
void HeightAndWeight::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e8e8), 0.0f, 0.0f,
                                             juce::Colour (0xffb8b8b8), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (juce::Colour (0xccffffff));
    g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 2.0f), 6.0f, 1.0f);
    g.setColour (juce::Colour (0xff808080));
    g.drawRoundedRectangle (2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f), 5.0f, 1.0f);

    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ("Times New Roman", 12.0f, juce::Font::bold | juce::Font::italic));
    // Left of the hover line, which would cover it anywhere in its strip.
    const auto title = getLocalBounds().reduced (5).removeFromTop (18).removeFromLeft (titleWidth);
    g.drawFittedText ("TIMEPRO", title.withTrimmedLeft (5), juce::Justification::centredLeft, 1, 0.8f);
}

void HeightAndWeight::resized()
{
    auto area = getLocalBounds().reduced (5);
    const int contentWidth = area.getWidth();

    auto strip = area.removeFromTop (18);
    strip.removeFromLeft (titleWidth);
    hoverLabel.setBounds (strip);
    area.removeFromTop (3);

    auto row = area.removeFromTop (20);
    // With 400 pixels of content, for example, modes 0 to 2 take 100 pixels each, sync 36, HUD 30
    // and bypass the remaining 134.
    for (int i = 0; i < 3; ++i)
        placeInCell (modeButtons[(size_t) i], row.removeFromLeft (contentWidth / 4));
    placeInCell (syncButton, row.removeFromLeft (36));
    placeInCell (hudButton, row.removeFromLeft (30));
    placeInCell (bypassButton, row);
    area.removeFromTop (2);

    row = area.removeFromTop (20);
    for (int i = 3; i < 7; ++i)
        placeInCell (modeButtons[(size_t) i], row.removeFromLeft (contentWidth / 4));
    area.removeFromTop (2);

    row = area.removeFromTop (18);
    // The later modes share a shorter row at a fifth of the width each.
    for (int i = 7; i < numModes; ++i)
        placeInCell (modeButtons[(size_t) i], row.removeFromLeft (contentWidth / 5));

    area.removeFromTop (3);
    const int y = area.getY() + 5;

    const int mode = getMode();
    if (juce::isPositiveAndBelow (mode, numModes))
    {
        // The mode's knobs fill slots 50 pixels apart; its toggle takes the slot after the last.
        const auto& info = modeInfo (mode);
        // Slots advance whether or not the knob is visible; with five knobs the toggle lands at x
        // 265, with three knobs at 165.
        int x = firstKnobX;
        for (auto index : info.knobs)
        {
            auto& knob = knobs[(size_t) index];
            if (knob.isVisible())
                knob.setBounds (x, y, knobSize, knobSize);
            x += knobPitch;
        }

        if (info.extra == Extra::freeze)
            freezeButton.setBounds (x, y + 10, 50, 22);
        else if (info.extra == Extra::tape)
            tapeButton.setBounds (x, y + 10, 50, 22);
        else if (info.extra == Extra::trigger)
        {
            triggerButton.setBounds (x, y + 5, 55, 20);
            latchButton.setBounds (x, y + 27, 55, 20);
        }
    }

    // Mix and output keep fixed places 52 pixels apart at the right edge, whatever the mode.
    mixKnob.setBounds (contentWidth - 99, y, knobSize, knobSize);
    outputKnob.setBounds (contentWidth - 47, y, knobSize, knobSize);
}

//==============================================================================
void HeightAndWeight::timerCallback()
{
    // The HUD is updated first, then the hover line; each looks up the hovered knob on its own.
    updateHud();
    updateHoverLabel();

    // Drawn again where something it shows moved, the mode (which the macro knobs write) included.
    frames.frame (*this, {}, [this] (PaintInputs& more) { more.add (getMode()); });
}

HeightAndWeight::Knob* HeightAndWeight::hoveredKnob()
{
    // The first knob in panel order that counts as hovered wins.
    for (auto* knob : getAllKnobs())
        if (panelknobs::countsAsHovered (*knob, isHovered))
            return knob;
    return nullptr;
}

void HeightAndWeight::updateHud()
{
    // Without a HUD only the hover line is kept up to date.
    if (hud == nullptr)
        return;

    const auto modeName = hudModeName (getMode());
    auto* knob = hoveredKnob();
    if (knob == nullptr)
    {
        hud->setInfo ("TIMEPRO", modeName, {}, "Hover a knob for details");
        return;
    }

    const auto info = knobInfo.find (knob);
    // A knob with no info entry leaves the HUD showing whatever it showed before.
    if (info == knobInfo.end())
        return;

    hud->setInfo ("TIMEPRO", modeName + " - " + info->second.name,
                  juce::String (knob->getValue(), 1) + " " + info->second.unit, info->second.description);
}

void HeightAndWeight::updateHoverLabel()
{
    auto* knob = hoveredKnob();
    // With nothing hovered the label keeps its last text: the mode description set by setMode, or
    // the last knob's reading.
    if (knob == nullptr)
        return;

    const auto info = knobInfo.find (knob);
    if (info == knobInfo.end())
        return;

    // The value is shown to one decimal place, followed by the knob's unit.
    hoverLabel.setText (info->second.name + ": " + juce::String (knob->getValue(), 1) + " " + info->second.unit,
                        juce::dontSendNotification);
}
