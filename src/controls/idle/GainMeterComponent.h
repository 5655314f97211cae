#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A two-channel level meter with peak hold over a dark 20-segment scale. Any thread may feed it
    (levels and peaks are atomics); its 30 Hz timer smooths the levels, holds the peaks and is
    the only thing that repaints it. Nothing in the application places one yet. */
class GainMeterComponent : public juce::Component,
                           public juce::Timer
{
public:
    static constexpr int ticksPerSecond = 30;
    static constexpr float holdSeconds = 2.0f;
    static constexpr float decay = 0.95f;
    static constexpr int numSegments = 20;

    GainMeterComponent();
    ~GainMeterComponent() override;

    /** Current levels on a 0..1 scale; any thread. Out-of-range values are held to the scale
        and non-finite ones read as 0. */
    void setLevels (float left, float right) noexcept;

    /** Raises the peaks to at least these values (0..1); any thread. The meter holds what
        arrives in its first two seconds; its hold clock is never restarted, so from then on
        every tick clears the peaks. */
    void pushPeaks (float left, float right) noexcept;

    float getDisplayLevelLeft() const noexcept   { return displayLevelLeft; }
    float getDisplayLevelRight() const noexcept  { return displayLevelRight; }
    float getHeldPeakLeft() const noexcept       { return heldPeakLeft; }
    float getHeldPeakRight() const noexcept      { return heldPeakRight; }

    /** One tick of the meter: 1/30 s. */
    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** The colour of a lit bar, and of a dark scale segment, as drawn. */
    static juce::Colour barColourFor (float level) noexcept;
    static juce::Colour segmentColourFor (int index) noexcept;

private:
    std::atomic<float> levelLeft { 0.0f }, levelRight { 0.0f };
    std::atomic<float> peakLeft { 0.0f }, peakRight { 0.0f };
    float displayLevelLeft = 0.0f, displayLevelRight = 0.0f;
    float heldPeakLeft = 0.0f, heldPeakRight = 0.0f;
    float peakHoldSeconds = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainMeterComponent)
};
