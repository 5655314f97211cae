#pragma once

#include "knobs/KnobFace.h"
#include "knobs/MacroSliderKnob.h"

#include <vector>

/** The TexturePro macro knob: its value (0..100) drives the randomiser's TimePro group. Its
    face is a beating, swaying heart crossed by stitched threads, with sparks rising around it;
    the heart beats faster, larger and redder as the value rises. */
class TextureProKnob : public MacroSliderKnob
{
public:
    TextureProKnob();

    struct Spark { float angle, height, speed, size, brightness; };

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The heartbeat's size factor (1 at rest) at a point 0..1 of the beat cycle. */
    static float pulseAt (float cycle) noexcept;

    /** The beat's position 0..1 in its cycle at the current value and phase. */
    float beatCycle() const noexcept;

    float getBeatPhase() const noexcept { return beatPhase; }
    float getSwayPhase() const noexcept { return swayPhase; }
    float getSparkPhase() const noexcept { return sparkPhase; }
    const std::vector<Spark>& getSparks() const noexcept { return sparks; }

    /** The heart outline of size k centred on (x, y). */
    static juce::Path heart (float x, float y, float k);

private:
    /** Where the heart stands and how far it has swollen, as paint() draws it. */
    struct Heart { float cx, cy, R, s, S, q, hx, hy; };
    Heart heartNow (float v) const noexcept;

    /** Marks what a frame of this tick would show; whether it differs visibly from the last. */
    bool frameShowsChange (float v);

    void paintThreads (juce::Graphics& g, float hx, float hy, float S) const;
    void paintSparks (juce::Graphics& g, float cx, float cy, float R, float v) const;

    float beatPhase = 0.0f, swayPhase = 0.0f, sparkPhase = 0.0f;
    std::vector<Spark> sparks;
    knobface::FrameGate frameGate;

    // Paths kept between frames: the threads, their stitches and every stroke are built in place
    // rather than in new paths at each frame.
    mutable knobface::ShapeScratch scratch;
    mutable juce::Path thread, stitches;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextureProKnob)
};
