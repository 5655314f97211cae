/*
 * Turns levels and peaks that any thread hands in into a two-channel meter drawn on the message
 * thread. Feeders write only the four atomics, clamped to 0..1 by onScale. Each timer tick reads
 * them, smooths the levels into the display fields, copies or clears the peaks into the held
 * fields, then repaints. paint reads only those plain fields, never the atomics. The timer starts
 * in the constructor and is stopped in the destructor.
 */
#include "controls/idle/GainMeterComponent.h"

#include "main/Colours.h"

#include <cmath>

namespace
{
    float onScale (float value) noexcept
    {
        // NaN and infinities read as 0; finite values are clamped, so 1.5 gives 1 and -0.2 gives
        // 0.
        return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : 0.0f;
    }

    void raiseTo (std::atomic<float>& peak, float value) noexcept
    {
        // Two feeders may raise the same peak at once: only a larger value replaces it.
        float current = peak.load (std::memory_order_relaxed);
        // On failure compare_exchange_weak reloads current with the stored value, so the loop ends
        // once the stored peak is at least value; a spurious failure just retries.
        while (value > current && ! peak.compare_exchange_weak (current, value, std::memory_order_relaxed))
        {
        }
    }

    float smoothed (float displayed, float level) noexcept
    {
        // Rises jump straight to the new level; falls keep 95% of the shown value each tick. From
        // 1.0 with the level at 0, the bar reads 0.95 after one tick and about 0.21 after 30
        // ticks.
        return level > displayed ? level : displayed * GainMeterComponent::decay + level * (1.0f - GainMeterComponent::decay);
    }
}

GainMeterComponent::GainMeterComponent()
{
    startTimerHz (ticksPerSecond);
}

GainMeterComponent::~GainMeterComponent()
{
    stopTimer();
}

void GainMeterComponent::setLevels (float left, float right) noexcept
{
    levelLeft.store (onScale (left), std::memory_order_relaxed);
    levelRight.store (onScale (right), std::memory_order_relaxed);
}

void GainMeterComponent::pushPeaks (float left, float right) noexcept
{
    raiseTo (peakLeft, onScale (left));
    raiseTo (peakRight, onScale (right));
}

void GainMeterComponent::timerCallback()
{
    displayLevelLeft = smoothed (displayLevelLeft, levelLeft.load (std::memory_order_relaxed));
    displayLevelRight = smoothed (displayLevelRight, levelRight.load (std::memory_order_relaxed));

    peakHoldSeconds += 1.0f / (float) ticksPerSecond;

    if (peakHoldSeconds > holdSeconds)
    {
        // The atomics are zeroed as well as the held copies, so a peak shows again only if it is
        // pushed again.
        peakLeft.exchange (0.0f);
        peakRight.exchange (0.0f);
        heldPeakLeft = heldPeakRight = 0.0f;
    }
    else
    {
        // Copies into plain fields so paint and the getters never read the atomics.
        heldPeakLeft = peakLeft.load (std::memory_order_relaxed);
        heldPeakRight = peakRight.load (std::memory_order_relaxed);
    }

    repaint();
}

juce::Colour GainMeterComponent::barColourFor (float level) noexcept
{
    return juce::Colour (level < 0.6f ? 0xff00ff00 : level < 0.85f ? 0xffffff00 : 0xffff0000);
}

juce::Colour GainMeterComponent::segmentColourFor (int index) noexcept
{
    // Segment i takes the colour of level i/20, dimmed: segment 12 maps to 0.6 and takes the
    // middle colour.
    return barColourFor ((float) index / (float) numSegments).withBrightness (0.3f);
}

void GainMeterComponent::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    // a is the scale's height and b its width, leaving 10 pixels above and below and 5 at each
    // side; with h = 220 each of the 20 segments is 10 tall.
    const int a = h - 20;
    const int b = w - 10;

    g.fillAll (juce::Colour (TavroColours::background));
    g.setColour (juce::Colour (TavroColours::frame));
    g.drawRect (0, 0, w, h, 1);

    const float segment = (float) a / (float) numSegments;
    for (int i = 0; i < numSegments; ++i)
    {
        g.setColour (segmentColourFor (i));
        g.fillRect (5, 10 + (int) ((float) i * segment), b, (int) segment);
    }

    // With w = 50, b = 40: the left bar covers x 5 to 23 and the right 26 to 44, a 2-pixel gutter
    // between.
    const int barWidth = b / 2 - 1;
    const struct { int x; float level, peak; } sides[] = {
        { 5, displayLevelLeft, heldPeakLeft },
        { b / 2 + 6, displayLevelRight, heldPeakRight },
    };

    for (const auto& side : sides)
    {
        // Bars grow up from y = h - 10; level 0.5 with a = 200 gives a 100-pixel bar starting at y
        // 110.
        const float barHeight = side.level * (float) a;
        if (barHeight > 0.0f)
        {
            g.setColour (barColourFor (side.level));
            g.fillRect (side.x, a - (int) barHeight + 10, barWidth, (int) barHeight);
        }

        if (side.peak > 0.01f)
        {
            g.setColour (juce::Colour (TavroColours::titleText));
            g.fillRect (side.x, (int) ((float) (h - 10) - (float) a * side.peak) - 1, barWidth, 2);
        }
    }

    // The labels start three pixels before the right edge and run past it.
    g.setColour (juce::Colour (TavroColours::secondaryText));
    g.setFont (juce::Font (8.0f));
    g.drawText ("0", w - 3, h - 18, 20, 10, juce::Justification::left, true);
    g.drawText ("-6", w - 3, a / 2 + 6, 20, 10, juce::Justification::left, true);
    g.drawText ("-12", w - 3, 14, 20, 10, juce::Justification::left, true);
}
