#pragma once

#include <juce_events/juce_events.h>

#include <memory>

namespace juce
{
class Component;
class VBlankAttachment;
}

namespace controls
{
/** A message-thread timer that ticks together with every other StepTimer of the same period: all
    of them hang off one framework timer per period, which calls each in turn.

    Why not one framework timer each: the framework's timer thread is woken once for every timer
    it calls (and then posts a further message when it finds the next one due), so a dozen 30 Hz
    timers falling due together cost a dozen wakes of that thread each frame, and some of the
    window's thread. Here they cost one.

    The calls mirror juce::Timer's. A timer started during a round of its period is first called
    at the next round, less than a period later; starting a running timer at its own period
    leaves it where it is. Message thread only. */
class StepTimer
{
public:
    StepTimer() = default;
    virtual ~StepTimer();

    virtual void timerCallback() = 0;

    /** Joins the round of `periodMs` (at least 1), leaving any other. */
    void startTimer (int periodMs);

    /** startTimer (1000 / hz); 0 or less stops the timer. */
    void startTimerHz (int hz);

    /** Leaves its round; one under way does not call it again. */
    void stopTimer();

    bool isTimerRunning() const noexcept  { return periodMs > 0; }
    int getTimerInterval() const noexcept { return periodMs; }

private:
    int periodMs = 0;

    JUCE_DECLARE_NON_COPYABLE (StepTimer)
};

/** While one lives, every round ticks at the display's frames, in the framework's own frame call
    for the window given, instead of at a framework timer of its own: the frames come anyway, so
    the rounds then cost the timer thread and the window's thread no wake at all. A round ticks at
    the frame nearest to when it falls due, and keeps its period on average (on a 100 Hz display
    a 33 ms round ticks after 30 or 40 ms, and an 8 ms round once or twice a frame). Once the last
    carrier has gone, the rounds go back to their own timers. Message thread only. */
class FrameCarrier
{
public:
    explicit FrameCarrier (juce::Component& window);
    ~FrameCarrier();

private:
    std::unique_ptr<juce::VBlankAttachment> frames;

    JUCE_DECLARE_NON_COPYABLE (FrameCarrier)
};

/** What a carrier does at each of its window's frames, at the time given (the framework's
    millisecond counter): ticks every round that has come due. Tests call it to drive the rounds
    by a clock of their own, with a carrier on a window never shown. */
void framePassed (double nowMs);
}
