/*
 * Extends MainComponentTestAccess with accessors that hand tests references to MainComponent's
 * engines, knobs, effect panels and atomics. It also has forwarders that call the component's
 * change handlers, menu handlers, macro application and timer callback directly. Constructing it
 * stops the component's timer, so periodic work runs only when a test calls tick. Tests stage
 * state through the returned references, call a forwarder, then read the results back through the
 * same accessors.
 */
#pragma once

#include "main/MainComponentTestAccess.h"

// Reaches what the macro knobs change inside MainComponent: the randomiser, the engines, the
// panels' coupling fields and knobs, the pan gains and the handlers the knobs and menus call.
class MainComponentMacroAccess : public MainComponentTestAccess
{
public:
    // Stopping the timer keeps the periodic callback from firing between a test's steps; tests run
    // it on demand through tick() instead.
    explicit MainComponentMacroAccess (MainComponent& c) : MainComponentTestAccess (c) { mc.stopTimer(); }

    KorruptEngine& korruptEngine()          { return mc.korruptEngine; }
    MashEngine& mashEngine()                { return mc.mashEngine; }
    KorruptKnob& korruptKnob()              { return mc.korruptKnob; }
    MashKnob& mashKnob()                    { return mc.mashKnob; }
    PandoraKnob& pandoraKnob()              { return mc.pandoraKnob; }

    PitchKnob& pitchKnob()                  { return mc.pitchKnob; }
    PanKnob& panKnob()                      { return mc.panKnob; }
    juce::TextButton& presetButton()        { return mc.presetButton; }

    DistortionSuite& distortionSuite()      { return mc.distortionSuite; }
    StereoUtilityMax& stereoUtilityMax()    { return mc.stereoUtilityMax; }
    DelayVerb& delayVerb()                  { return mc.delayVerb; }
    Atomizer& atomizer()                    { return mc.atomizer; }
    HeightAndWeight& timePro()              { return mc.timePro; }
    SmartEQ& smartEq()                      { return mc.smartEq; }

    // The gains are atomics; load() returns plain floats that tests can compare exactly against
    // expected pan gains.
    float outputGainLeft() const            { return mc.outputGainLeft.load(); }
    float outputGainRight() const           { return mc.outputGainRight.load(); }
    // Plain assignment stores into each atomic, so tests can seed both gains before an application
    // overwrites them.
    void setOutputGains (float l, float r)  { mc.outputGainLeft = l; mc.outputGainRight = r; }
    // The atomic itself is returned so a test can store any tempo, NaN or zero included, before
    // applying targets.
    std::atomic<float>& bpm()               { return mc.bpm; }
    bool pitchReactiveMacro() const         { return mc.pitchReactiveMacro; }
    float toneMaxCouplingAmount() const     { return mc.toneMaxCouplingAmount; }
    float lastSpatialMaxValue() const       { return mc.lastSpatialMaxValue; }

    void toneMax (float v)                  { mc.toneMaxChanged (v); }
    void spatialMax (float v)               { mc.spatialMaxChanged (v); }
    void textureProValue (float v)          { mc.textureProChanged (v); }
    void metaControl (float v)              { mc.metaControlChanged (v); }
    void pitchReleased()                    { mc.pitchReleased(); }
    void textureProMenu (int id)            { mc.handleTextureProMenuResult (id); }
    void masterControlMenu (int id)         { mc.handleMasterControlMenuResult (id); }
    // ToneMax menu results go to the Oblivion handler, as the component names it.
    void toneMaxMenu (int id)               { mc.handleOblivionMenuResult (id); }
    void applyMacroTargets()                { mc.applyMacroTargets(); }
    void toggleFreeze()                     { mc.toggleFreeze(); }
    // Runs one timer pass synchronously, the only way it runs once the constructor has stopped the
    // timer.
    void tick()                             { mc.timerCallback(); }
};
