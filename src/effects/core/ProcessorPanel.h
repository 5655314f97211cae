#pragma once

#include "controls/StepTimer.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include "controls/OnScreen.h"

/** What every effect panel that owns its processor does the same way: it holds the processor
    as a base, so the processor exists before any of the panel's own fields that refer into its
    parameters; it forwards prepare, the activity test and the rate; and it runs the panel's
    refresh timer from construction to destruction, stopped while the panel is closed unless the
    panel asks for its ticks then too (`hiddenPeriodMs`, as controls::ShownTicks takes it). The
    panel keeps its own process() (the callers differ in how they hand samples over) and its
    timerCallback. */
template <typename Processor>
class ProcessorPanel : public juce::Component,
                       private controls::StepTimer
{
public:
    ~ProcessorPanel() override { stopTimer(); }

    void prepare (double newSampleRate) { processor.prepare (newSampleRate, 0); }

    Processor& getProcessor() noexcept { return processor; }

    /** The chain's activity test, answered by the processor. */
    bool isActive() const noexcept { return processor.isActive(); }

    double getSampleRate() const noexcept { return processor.getSampleRate(); }

protected:
    explicit ProcessorPanel (int timerIntervalMs, int hiddenPeriodMs = 0)
        : shownTicks (*this, *this, timerIntervalMs, hiddenPeriodMs)
    {
        startTimer (timerIntervalMs);
    }

    Processor processor;
    controls::ShownTicks shownTicks;

private:
    JUCE_DECLARE_NON_COPYABLE (ProcessorPanel)
};
