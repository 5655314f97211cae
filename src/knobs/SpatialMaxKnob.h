#pragma once

#include "knobs/KnobFace.h"
#include "knobs/MacroSliderKnob.h"

/** The SpatialMax macro knob: its value (0..100) drives the randomiser's space group, and its
    menu switches an overdrive flag that it reports to its owner. Its face is an eye in a dark
    sphere that opens, glows and, high up, draws lightning as the value rises. */
class SpatialMaxKnob : public MacroSliderKnob
{
public:
    SpatialMaxKnob();

    /** Fired with the overdrive flag when the knob's menu toggles it. */
    std::function<void (bool)> onOverdriveChange;

    /** The overdrive flag that the owner's menu toggles; reported through onOverdriveChange. */
    bool isOverdrive() const noexcept { return overdrive; }
    void setOverdrive (bool shouldBeOn);

    void resized() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The glow colour ramp, dark blue through green, yellow and red to white (x in 0..1). */
    static juce::Colour heatColour (float x) noexcept;

    /** The label colour for a value 0..1 at an animation phase. */
    static juce::Colour labelColour (float a, float phase) noexcept;

    /** Where both pupils sit at the current value and phase (for the limit the face keeps). */
    struct PupilPlacement { juce::Point<float> centre, pupil[2]; float limit, squash; };
    PupilPlacement placePupils() const noexcept;

    float getPhase() const noexcept { return phase; }
    void setPhase (float p) noexcept { phase = p; }

private:
    struct Geometry;
    Geometry geometry() const noexcept;

    /** Marks what a frame of this tick would show; whether it differs visibly from the last. */
    bool frameShowsChange();

    void paintLightning (juce::Graphics& g, const Geometry& k) const;
    void paintSphereAndEye (juce::Graphics& g, const Geometry& k) const;
    void paintPupils (juce::Graphics& g, const Geometry& k) const;

    bool overdrive = false;
    float phase = 0.0f;

    // Kept between frames: the face's fifty-odd shapes a frame are built in place rather than in
    // new paths.
    mutable knobface::ShapeScratch scratch;
    knobface::FrameGate frameGate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialMaxKnob)
};
