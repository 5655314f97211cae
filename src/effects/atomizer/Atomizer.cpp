/*
 * Atomizer is a panel of knobs and header buttons whose audio work is handed to its processor. The
 * constructor builds each knob from the knob table, gives it its tooltip and links it to the
 * matching parameter mirror; the destructor undoes those links and look-and-feels. resized places
 * every control from one AtomizerLayout computation, and paint draws the title into that layout's
 * title box. A timer refreshes the head-up display and hover label from whichever knob is hovered,
 * then redraws where needed.
 */
#include "effects/atomizer/Atomizer.h"

#include "controls/ShownState.h"

#include "effects/atomizer/AtomizerLayout.h"

Atomizer::Atomizer (OrangeHeadsUpDisplay* hudToFeed)
    : ProcessorPanel (33), hud (hudToFeed)
{
    setLookAndFeel (&silverLookAndFeel);

    panelknobs::setUpHoverLabel (*this, hoverLabel, "Hover over a knob...");

    const auto& table = knobTable();
    const auto& tooltips = AtomizerParameters::tooltips();
    // knobs, the knob table, the tooltips and parameters.knobs are indexed alike, so each must
    // hold at least knobs.size() entries in the same order.
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        panelknobs::setUp (*this, knobs[i], table[i], 0.0, knobInfo);
        knobs[i].setTooltip (tooltips[i]);
        knobs[i].linkMirror (&parameters.knobs[i]);
    }

    for (auto* mix : { &leftMixKnob, &rightMixKnob })
        mix->setLookAndFeel (&neonGreenLookAndFeel);

    setUpButtons();
}

Atomizer::~Atomizer()
{
    // Mirror links are cleared first, so no knob still points at a parameter while the panel is
    // torn down.
    for (auto& knob : knobs)
        knob.linkMirror (nullptr);

    // JUCE expects no component to still use a LookAndFeel when that LookAndFeel is destroyed, so
    // every one set in the constructor is reset here.
    for (auto* mix : { &leftMixKnob, &rightMixKnob })
        mix->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void Atomizer::setUpButtons()
{
    panelknobs::setUpHeaderButtons (*this, bypassButton, hudButton, syncButton, bypassed, sync, hud);

    panelknobs::setButtonColours (bypassButton, 0xff333333, 0xffff4444, 0xffffffff, 0xffffffff);
    panelknobs::setButtonColours (syncButton, 0xff87ceeb, 0xff6ec6e6, 0xff000000, 0xffffff00);
    hudButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffc0c0c0));
    hudButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
}

void Atomizer::process (float* left, float* right, int numSamples) noexcept
{
    // No sound work happens in the panel; both channels go to the processor as they are.
    processStereoPointers (processor, left, right, numSamples);
}

std::array<Atomizer::Knob*, Atomizer::numKnobs> Atomizer::getAllKnobs() noexcept
{
    return panelknobs::firstKnobs<numKnobs> (knobs);
}

Atomizer::Knob* Atomizer::findKnob (const juce::String& caption) noexcept
{
    return panelknobs::findByCaption (knobs, caption);
}

//==============================================================================
void Atomizer::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Clamps the inset outline sizes at zero, so a panel narrower or shorter than 4 pixels never
    // asks for a negative rectangle.
    const auto max0 = [] (float v) { return juce::jmax (0.0f, v); };

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffe8e8e8), 0.0f, 0.0f,
                                             juce::Colour (0xffb8b8b8), 0.0f, h, false));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.drawRoundedRectangle (1.0f, 1.0f, max0 (w - 2.0f), max0 (h - 2.0f), 6.0f, 1.0f);

    g.setColour (juce::Colour (0xff808080));
    g.drawRoundedRectangle (2.0f, 2.0f, max0 (w - 4.0f), max0 (h - 4.0f), 5.0f, 1.0f);

    // In the margin left of the knobs: the hover label covers the top strip.
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font ("Times New Roman", 11.0f, juce::Font::bold | juce::Font::italic));
    g.drawFittedText ("ATOMIZER", AtomizerLayout::compute (getWidth(), getHeight()).title,
                      juce::Justification::centred, 1, 0.7f);
}

void Atomizer::resized()
{
    using P = AtomizerParameters;
    const auto l = AtomizerLayout::compute (getWidth(), getHeight());

    hoverLabel.setBounds (l.hoverLabel);
    leftMixKnob.setBounds (l.leftMix);
    rightMixKnob.setBounds (l.rightMix);
    syncButton.setBounds (l.sync);
    hudButton.setBounds (l.hud);
    bypassButton.setBounds (l.bypass);

    // P::numKnobs marks an empty cell: the first two rows fill five of the columns, the third
    // fills all of them, so crossover lands in l.rows[2][5].
    static constexpr P::Knob rows[3][AtomizerLayout::columns] = {
        { P::intensity, P::focus, P::excite, P::character, P::rate, P::numKnobs },
        { P::depth, P::feedback, P::stereoOffset, P::tone, P::output, P::numKnobs },
        { P::sub, P::dynamics, P::scoop, P::air, P::comp, P::crossover },
    };

    for (size_t r = 0; r < 3; ++r)
        for (size_t c = 0; c < (size_t) AtomizerLayout::columns; ++c)
            if (rows[r][c] != P::numKnobs)
                knobs[(size_t) rows[r][c]].setBounds (l.rows[r][c]);
}

//==============================================================================
void Atomizer::timerCallback()
{
    updateHud();
    updateHoverLabel();

    // Drawn again where something it shows moved.
    frames.frame (*this);
}

Atomizer::Knob* Atomizer::hoveredKnob() noexcept
{
    // The first hovered knob in getAllKnobs order wins; nullptr when none counts as hovered.
    for (auto* knob : getAllKnobs())
        if (panelknobs::countsAsHovered (*knob, isHovered))
            return knob;
    return nullptr;
}

void Atomizer::updateHud()
{
    if (hud == nullptr)
        return;

    // With no knob hovered the display is left as it was, still showing the last knob.
    if (auto* knob = hoveredKnob())
    {
        // A caption the table does not know gets no description (a plain look-up, no entry added).
        const auto found = knobInfo.find (knob);
        const auto description = found != knobInfo.end() ? found->second.description : juce::String();
        hud->setInfo ("ATOMIZER", knob->getName(), juce::String (knob->getValue(), 1), description);
    }
}

void Atomizer::updateHoverLabel()
{
    // The value is shown to two places and the maximum rounded, e.g. 3.14159 of 10.0 reads "name:
    // 3.14 / 10"; with nothing hovered the old text stays.
    if (auto* knob = hoveredKnob())
        hoverLabel.setText (knob->getName() + ": " + juce::String (knob->getValue(), 2) + " / "
                                + juce::String (juce::roundToInt (knob->getMaximum())),
                            juce::dontSendNotification);
}
