#pragma once

#include "controls/StepTimer.h"
#include "knobs/DragValueKnob.h"

#include <functional>

/** An engine's amount knob, 0..100 shown and reported in steps of 10, with the engine's name
    under the dial ("[OFF]" after it while the engine is off) and a lamp in the centre that
    pulses faster the higher the amount. */
class EngineAmountKnob : public DragValueKnob,
                         public controls::StepTimer
{
public:
    ~EngineAmountKnob() override;

    std::function<void (float)> onValueChange;
    std::function<void()> onRightClick;

    /** Asked by the face whether the engine is on; empty counts as off. */
    std::function<bool()> isActive;

    /** Stores the value clamped to 0..100 and its nearest multiple of 10 (halves away from
        zero); fires nothing. */
    void setValue (float newValue);

    /** The value the knob shows and reports: a multiple of 10. */
    float getValue() const noexcept        { return steppedValue; }
    /** The value before stepping: slow drags accumulate here until the step moves. */
    float getRawValue() const noexcept     { return value; }
    /** The stepped value in tens, 0..10. */
    int getLevel() const noexcept          { return (int) std::round (steppedValue / 10.0f); }
    float getPulsePhase() const noexcept   { return pulsePhase; }
    bool isHovered() const noexcept        { return hovered; }
    bool isDragging() const noexcept       { return drag.dragging; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

public:
    /** The colours that tell one engine's knob from the other's. */
    struct Palette
    {
        juce::Colour scaleLow, scaleMid, scaleHigh;
        juce::Colour pointer, pointerHighlight;
        juce::Colour captionOn;
        juce::Colour rimTop, rimBottom;
        juce::Colour faceTop, faceBottom, faceStop1, faceStop2;
        juce::Colour gloss, centreRing;
        juce::Colour lampHousing, lampOff, lampGlow, lampTop, lampBottom, hotSpot;
        juce::Colour bubbleFill, bubbleOutline, bubbleFirst, bubbleSecond;
    };

protected:
    EngineAmountKnob (const juce::String& caption, const Palette& palette);

    /** The dial's place in the component, as every simple knob measures it. */
    struct Geometry
    {
        float x0, y0, size, cx, cy, r;
        juce::Point<float> at (float t, float radius) const noexcept;
    };
    Geometry geometry() const noexcept;

    /** Called after every store of the value, before the repaint. */
    virtual void valueStored() {}

    /** Pulse step of one tick, when the stepped value is above 0. */
    virtual void advancePulse() noexcept;

    void setPulsePhase (float p) noexcept { pulsePhase = p; }

    /** Shared face pieces. */
    static void drawShadowAndCaption (juce::Graphics& g, const Geometry& geo, const juce::String& text,
                                      juce::Colour colour, bool on);
    static void drawPointer (juce::Graphics& g, const Geometry& geo, float t, juce::Colour wide, juce::Colour thin);
    /** The eleven scale ticks, lit up to `level`, each in `colourAt (t)` for t = 0, 0.1 ... 1. */
    static void drawTicks (juce::Graphics& g, const Geometry& geo, int level, const Palette& p,
                           juce::Colour (*colourAt) (float t, const Palette& p));
    /** Drop shadow, rim, face, gloss (fading to `glossEnd`) and centre ring. */
    static void drawBody (juce::Graphics& g, const Geometry& geo, const Palette& p, juce::Colour glossEnd);
    static void drawBubbleBox (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour fill, juce::Colour outline);
    static juce::Colour withAlpha (juce::Colour c, float fraction) noexcept;

    void changeByUser (float newValue) override;

private:
    float valueToMove() const noexcept override { return value; }

    const juce::String caption;
    const Palette palette;
    float value = 0.0f;
    float steppedValue = 0.0f;
    float pulsePhase = 0.0f;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineAmountKnob)
};
