#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A text button that toggles when clicked and keeps its state in an atomic as well, so the
    audio thread can read the switch without touching the component. Every change of state,
    by click or by code, reaches the atomic. */
class MirroredTextToggle : public juce::TextButton
{
public:
    explicit MirroredTextToggle (const juce::String& text) : juce::TextButton (text)
    {
        setClickingTogglesState (true);
    }

    bool getAtomicState() const noexcept { return mirror.load (std::memory_order_relaxed); }
    const std::atomic<bool>& atomicState() const noexcept { return mirror; }

    void setToggleStateAndMirror (bool shouldBeOn, juce::NotificationType notification)
    {
        mirror.store (shouldBeOn, std::memory_order_relaxed);
        setToggleState (shouldBeOn, notification);
    }

protected:
    void clicked() override
    {
        juce::TextButton::clicked();
        mirror.store (getToggleState(), std::memory_order_relaxed);
    }

    void buttonStateChanged() override
    {
        juce::TextButton::buttonStateChanged();
        mirror.store (getToggleState(), std::memory_order_relaxed);
    }

private:
    std::atomic<bool> mirror { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirroredTextToggle)
};
