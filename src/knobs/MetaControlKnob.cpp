/*
 * Holds everything about the MetaControl knob except the face drawing. The constructor seeds the
 * nodes, waves and particles. Each timer tick advances the animation, decays the energy, cycles
 * the readout and latches the overload, then repaints only when frameShowsChange reports a visible
 * difference. The owner writes energy and coupling from outside; this file only decays the energy
 * or clears it from the menu. The right-click menu sets the display mode, which the readout alone
 * uses.
 */
#include "knobs/MetaControlKnob.h"
#include "dsp/CommonMath.h"

#include <algorithm>
#include <cmath>

namespace
{
    using dsp::twoPi;
    // Every tick counts as this many clock units, whatever the real interval: the readout flips on
    // the 16th tick, at 0.528.
    constexpr float frameSeconds = 0.033f;

    // The tendrils turn by 0.01 and the rays by 0.02 radians per unit of swirl, so both repeat
    // every 200 pi of it: wrapping there changes no frame, and keeps a float from losing the
    // per-tick step after days of running.
    constexpr float swirlPeriod = 100.0f * twoPi;

    float knobRandom01()
    {
        return juce::Random::getSystemRandom().nextFloat();
    }

    /** A readout level as a whole per cent, truncated toward zero; 0 for a value that is not a number. */
    int wholePercent (float level)
    {
        // Clamping before the cast keeps huge levels inside int range; 42.9 gives 42 and -3.7
        // gives -3.
        return std::isfinite (level) ? (int) juce::jlimit (-1.0e6f, 1.0e6f, level) : 0;
    }

    // Both tables hold numModes entries, indexed by mode; the lookups below reject anything
    // outside 0..7.
    const char* const modeNames[] = { "MORPH", "XMOD", "MUSICK", "DIST", "FEEDBACK", "DAMP", "DECAY", "SPEC" };

    const char* const modeItems[] = { "Morphing Speed", "Cross-Modulation", "Musical Constraint", "Distribution Curve",
                                      "Feedback Gain", "Coherence Damping", "Temporal Decay", "Spectral Alignment" };

    // One colour per wave, indexed by the wave number; numWaves must not exceed its four entries.
    const juce::uint32 waveColours[] = { 0xff00ffff, 0xffff00ff, 0xffffff00, 0xff00ff88 };
}

MetaControlKnob::MetaControlKnob()
    : MacroSliderKnob (Look ("MetaControl", juce::Colour (0xff424242), juce::Colour (0xff00ccff), juce::Colour (0xff00ccff))
                           .withBoldValue()
                           .withSliderGestures()
                           .withOwnRightButton())
{
    // placeCrossPoints always makes eight points, so later placements need no new allocation.
    crossPoints.reserve (8);
    // Runs while energy is still 0, so every particle takes the lowest band's colour.
    makeNodesWavesAndParticles();
}

juce::String MetaControlKnob::getModeName (int m)
{
    return juce::isPositiveAndBelow (m, numModes) ? juce::String (modeNames[m]) : juce::String ("???");
}

juce::String MetaControlKnob::getModeItemText (int m)
{
    return juce::isPositiveAndBelow (m, numModes) ? juce::String (modeItems[m]) : juce::String();
}

juce::Colour MetaControlKnob::energyColour (float level)
{
    // The bands are below 30, 30 to under 60, 60 to under 90, and the rest: 45 gives the second
    // band. NaN fails every test and gets the last colour.
    if (level < 30.0f) return juce::Colour (0xff00ffcc);
    if (level < 60.0f) return juce::Colour (0xffffff00);
    if (level < 90.0f) return juce::Colour (0xffff8800);
    return juce::Colour (0xffff0055);
}

void MetaControlKnob::makeNodesWavesAndParticles()
{
    nodes.clear();
    for (int i = 0; i < numNodes; ++i)
    {
        Node n;
        // Roots sit an eighth of a turn apart.
        n.angle = (float) i * twoPi / (float) numNodes;
        n.radius = 0.7f + 0.3f * knobRandom01();
        n.brightness = 0.3f + 0.7f * knobRandom01();
        n.jitter = 0.0f;
        nodes.push_back (n);
    }

    waves.clear();
    for (int i = 0; i < numWaves; ++i)
    {
        Wave w;
        // Wave phases start a quarter turn apart.
        w.phase = (float) i * twoPi / (float) numWaves;
        w.speed = 0.5f + 1.5f * knobRandom01();
        w.amplitude = 0.1f + 0.3f * knobRandom01();
        w.colour = juce::Colour (waveColours[i]);
        waves.push_back (w);
    }

    // The colour is the energy's at this moment, and stays.
    particles.clear();
    for (int i = 0; i < numParticles; ++i)
    {
        Particle p;
        p.angle = knobRandom01();
        p.angularSpeed = 2.0f * (knobRandom01() - 0.5f);
        p.age = 0.0f;
        p.life = 0.5f + 1.5f * knobRandom01();
        p.colour = energyColour (energy);
        p.size = 1.0f + 2.0f * knobRandom01();
        particles.push_back (p);
    }
}

//==============================================================================
void MetaControlKnob::timerCallback()
{
    stepAnimation();
    // stepAnimation reads this tick's energy for brightness and amplitude before stepEnergy decays
    // it.
    stepEnergy();

    // At rest the face is dark and still but for the readout, which changes twice a second.
    if (frameShowsChange())
        repaintFrame();
}

bool MetaControlKnob::frameShowsChange()
{
    frameGate.begin (*this);
    // The value is always marked, so turning the knob repaints even a dormant face.
    frameGate.mark ((float) slider.getValue(), 0.0f);

    // Awake (paint's own test), the core pulses and its nodes flicker at every tick.
    const auto v = (float) (slider.getValue() / 100.0);
    // animTime grows on every tick, so an awake face repaints on every tick.
    if (! (v < 0.01f && energy < 5.0f))
        frameGate.mark (animTime, 0.0f);

    // The dormant face draws nothing that moves; the readout shows the mode, the coupling or
    // the energy.
    const auto readout = readoutColour();
    frameGate.mark ((float) readoutIndex, 0.0f);
    frameGate.mark ((float) mode, 0.0f);
    // Whole percents only: an energy decaying from 50.9 to 50.1 on a dormant face causes no
    // repaint.
    frameGate.mark ((float) wholePercent (coupling), 0.0f);
    frameGate.mark ((float) wholePercent (energy), 0.0f);
    // The channels are marked because the readout's colour bands change with coupling and energy;
    // the alpha is fixed.
    frameGate.mark ((float) readout.getRed(), 0.0f);
    frameGate.mark ((float) readout.getGreen(), 0.0f);
    frameGate.mark ((float) readout.getBlue(), 0.0f);

    return frameGate.changed();
}

void MetaControlKnob::stepAnimation()
{
    animTime += frameSeconds;

    // A step of 0.08 wraps the pulse after 79 ticks.
    pulsePhase += 0.08f;
    if (pulsePhase > twoPi)
        pulsePhase -= twoPi;

    swirl += 1.5f;
    if (swirl >= swirlPeriod)
        swirl -= swirlPeriod;

    for (auto& n : nodes)
    {
        // A leaky random walk: each tick adds up to 0.075 either way, then shrinks by 0.9, so it
        // stays within 0.675.
        n.jitter = 0.9f * (n.jitter + 0.15f * (knobRandom01() - 0.5f));
        // This replaces the random brightness from construction on the first tick; it ranges from
        // -0.2 to 1.0, and with no energy it falls under the tendrils' 0.1 cut whenever the sine
        // is below -0.25.
        n.brightness = 0.2f + 0.4f * std::sin (n.angle + pulsePhase) + 0.4f * energy / 100.0f;
    }

    for (auto& w : waves)
    {
        w.phase += w.speed * 0.05f;
        // After the first tick all waves share one amplitude, replacing their random starting
        // ones.
        w.amplitude = 0.1f + 0.3f * energy / 100.0f;
    }

    for (auto& p : particles)
    {
        p.age += frameSeconds;
        p.angle += p.angularSpeed * frameSeconds;

        // Only age and life restart; the particle keeps its angle and drift.
        if (p.age > p.life)
        {
            p.age = 0.0f;
            p.life = 0.5f + 1.5f * knobRandom01();
        }
    }
}

void MetaControlKnob::stepEnergy()
{
    // About 910 ticks after lastActivityTime; from then on, an energy of 100 falls below 5 and
    // snaps to 0 after 59 ticks.
    if (animTime - lastActivityTime > 30.0f)
    {
        energy *= 0.95f;
        if (energy < 5.0f)
            energy = 0.0f;
    }
    else
    {
        // The gentle decay: 0.98 per tick unless energyDecay is changed.
        energy *= energyDecay;
    }

    readoutClock += frameSeconds;
    if (readoutClock > 0.5f)
    {
        readoutClock = 0.0f;
        // Cycles mode, coupling, energy, back to mode.
        readoutIndex = (readoutIndex + 1) % 3;
    }

    if (energy > 96.0f)
    {
        // The overload ramps from 0 at 96 to 1 at 100: an energy of 98 gives 0.5.
        overload = std::min ((energy - 96.0f) * 0.25f, 1.0f);

        // Places the marks once for each crossing above 96; the latch clears at 96 or below, so
        // the next crossing places them again.
        if (! overloadLatched)
        {
            overloadLatched = true;
            placeCrossPoints();
        }
    }
    else
    {
        overloadLatched = false;
        overload = 0.0f;
    }
}

void MetaControlKnob::placeCrossPoints()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    crossPoints.clear();

    for (int i = 0; i < 8; ++i)
    {
        const float a = (float) i * twoPi / 8.0f;
        // Eight points on a circle around the component's centre, with a radius of 0.15 of the
        // height even on a wide component: h = 100 gives 15 px.
        crossPoints.emplace_back (w / 2.0f + std::cos (a) * 0.15f * h, h / 2.0f + std::sin (a) * 0.15f * h);
    }
}

void MetaControlKnob::resized()
{
    MacroSliderKnob::resized();

    // Marks placed for the old size would sit off the face.
    if (! crossPoints.empty())
        placeCrossPoints();
}

//==============================================================================
juce::String MetaControlKnob::readoutText() const
{
    switch (readoutIndex)
    {
        case 0:  return getModeName (mode);
        case 1:  return "COUPLED: " + juce::String (wholePercent (coupling)) + "%";
        // Index 2 and any unexpected index show the energy.
        default: return "ENERGY: " + juce::String (wholePercent (energy)) + "%";
    }
}

juce::Colour MetaControlKnob::readoutColour() const
{
    juce::Colour colour;

    switch (readoutIndex)
    {
        case 0:  colour = juce::Colour (0xff00ff88); break;
        // The coupling bands are below 30, 30 to under 70, and the rest.
        case 1:  colour = coupling < 30.0f ? juce::Colour (0xff888888)
                        : coupling < 70.0f ? juce::Colour (0xff00ff88)
                                           : juce::Colour (0xffff00ff);
                 break;
        default: colour = energyColour (energy); break;
    }

    // One fixed alpha for all three readout colours, which is why frameShowsChange marks only red,
    // green and blue.
    return colour.withAlpha ((juce::uint8) 0xb2);
}

//==============================================================================
juce::PopupMenu MetaControlKnob::buildMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("METACONTROL");
    menu.addItem (showHudId, "Show HUD");
    menu.addSeparator();
    menu.addSectionHeader ("Modes");

    for (int m = 0; m < numModes; ++m)
        menu.addItem (firstModeId + m, getModeItemText (m), true, mode == m);

    menu.addSeparator();
    menu.addItem (resetEnergyId, "Reset Energy");
    return menu;
}

void MetaControlKnob::handleMenuResult (int id)
{
    // "Show HUD" has nothing to show: the knob has no display beyond its face.
    if (id >= firstModeId && id < firstModeId + numModes)
    {
        // Id 10 gives mode 0, id 17 gives mode 7.
        mode = id - firstModeId;
    }
    else if (id == resetEnergyId)
    {
        energy = 0.0f;
        // The overload value itself clears on the next tick, since 0 is below 96.
        overloadLatched = false;
    }
}

void MetaControlKnob::rightButtonPressed()
{
    // The menu runs asynchronously, so the knob may be gone before a choice arrives; the
    // SafePointer turns that case into nothing.
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                               [safe = juce::Component::SafePointer<MetaControlKnob> (this)] (int id)
                               {
                                   if (safe != nullptr)
                                       safe->handleMenuResult (id);
                               });
}
