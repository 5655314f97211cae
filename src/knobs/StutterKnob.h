#pragma once

#include "controls/StepTimer.h"
#include "knobs/KnobFace.h"

#include <atomic>
#include <functional>

/** The STUTTER knob: a value 0..100 choosing a tempo-synced division of the beat, whose note
    length the value label shows at the current tempo. The main window builds it and keeps its
    tempo up to date but never shows it. */
class StutterKnob : public juce::Component,
                    public controls::StepTimer
{
public:
    StutterKnob();
    ~StutterKnob() override;

    std::function<void (float)> onValueChange;
    std::function<void()> onRightClick;

    juce::Slider slider;
    juce::Label titleLabel, valueLabel;

    /** Rewrites the value label: the amount and the division's note length. The title stays. */
    void updateTitle();

    /** Row of the division table for the current value; a boundary value belongs to the higher row. */
    int getDivisionIndex() const noexcept;
    juce::String getDivisionName() const;
    /** Length of the division at `tempoBpm`, in milliseconds. */
    double getNoteTimeMs() const noexcept;

    /** Row for a value, its name and its length in beats. */
    static int divisionIndexFor (float value) noexcept;
    static juce::String divisionName (float value);
    static double divisionBeats (float value) noexcept;

    /** Number of ring segments and how many of them are lit, for the current value. */
    int getSegmentCount() const noexcept;
    int getLitSegmentCount() const noexcept;

    // Written by the prepare step and the tempo setter; the label keeps the old length until
    // the value next changes.
    std::atomic<float> tempoBpm { 120.0f };

    /** Stutter mode 0..5, written by the stutter menu's results; the knob itself never reads it. */
    int stutterMode = 0;

    float getPhase() const noexcept { return phase; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

private:
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StutterKnob)
};
