#pragma once

#include "controls/StepTimer.h"
#include "knobs/KnobFace.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

/** The MasterPro macro knob: a stepped level 0..19 instead of a slider value. Its face is a
    small universe in a disc (nebula, stars, sun, worlds, shooting stars, a spiral) whose parts
    appear one after another as the level rises. */
class MasterControlKnob : public juce::Component,
                          public controls::StepTimer
{
public:
    MasterControlKnob();
    ~MasterControlKnob() override;

    /** Fired with the stored level by setLevel. */
    std::function<void (int)> onLevelChange;

    /** Fired by a right-button press; the knob starts no drag then. */
    std::function<void()> onRightClick;

    juce::Label titleLabel, valueLabel;

    /** Stores the level clamped to 0..19, updates both labels, fires onLevelChange, repaints. */
    void setLevel (int newLevel);
    int getLevel() const noexcept { return level; }

    /** The level for readers on other threads (the audio thread's automation). */
    const std::atomic<int>& atomicLevel() const noexcept { return levelMirror; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int maxLevel = 19;

    struct Star  { float posX, posY, size, brightness, twinkleRate; };
    struct World { float orbit, speed, size, phase; juce::Colour lightColour, darkColour; bool hasRing; };

    /** The 48-bit linear congruential generator the star field is built from (seed 42). */
    struct Generator
    {
        std::uint64_t state = 42;
        double next() noexcept;
    };

    /** Lattice noise in 0..1 (hash on 32-bit unsigned wrap-around, smooth trilinear blend). */
    static float noise3 (float x, float y, float z) noexcept;

    const std::vector<Star>& getStars() const noexcept   { return stars; }
    const std::vector<World>& getWorlds() const noexcept { return worlds; }
    float getTimePhase() const noexcept { return timePhase; }

private:
    void updateTitle();

    void paintNebula (juce::Graphics& g, float cx, float cy, float R, float a) const;
    void paintStars (juce::Graphics& g, float cx, float cy, float R, float a) const;
    void paintWorlds (juce::Graphics& g, float cx, float cy, float R, float a) const;
    void paintShootingStarsAndSpiral (juce::Graphics& g, float cx, float cy, float R, float a) const;

    int level = 0;
    std::atomic<int> levelMirror { 0 };
    float timePhase = 0.0f, twinklePhase = 0.0f, driftPhase = 0.0f;
    knobface::FrameGate frameGate;
    std::vector<Star> stars;
    std::vector<World> worlds;
    float lastY = 0.0f;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterControlKnob)
};
