#pragma once

#include "knobs/MacroSliderKnob.h"

/** The ToneMax macro knob: its value (0..100) couples the EQ group, the engines and the
    panels. Its face is a small pixel globe that turns faster as the value rises. The globe is
    computed one pixel at a time, so it is kept in an image and recomputed only when the
    rotation, the cloud drift or the size has changed. */
class OblivionKnob : public MacroSliderKnob
{
public:
    OblivionKnob();

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Draws every globe pixel as its own 1 x 1 rectangle, bypassing the cached image. */
    void paintDirect (juce::Graphics& g) const;

    float getRotation() const noexcept   { return rotation; }
    float getCloudDrift() const noexcept { return cloudDrift; }

    /** Side of the square globe and its left edge for a component of the given size. */
    static int globeSize (int w, int h) noexcept;
    static int globeLeft (int w, int h) noexcept { return (w - globeSize (w, h)) / 2; }
    static constexpr int globeTop = 16;

    /** Hash of three numbers (low 8 bits of each truncated value) and a key, in 0..0.999. */
    static float texture (double p, double q, double r = 0.0, int k = 0) noexcept;

    /** Whether a longitude (turns) and shifted latitude (0..1) lie on a continent. */
    static bool isLand (double lambda, double beta) noexcept;

    /** The globe's colour at row i, column j of an n x n globe; transparent outside the disc. */
    static juce::PixelARGB pixelAt (int i, int j, int n, float rotation, float cloudDrift) noexcept;

private:
    void refreshGlobe();

    float rotation = 0.0f, cloudDrift = 0.0f;

    juce::Image globe;
    float globeRotation = -1.0f, globeDrift = -1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OblivionKnob)
};
