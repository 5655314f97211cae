#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A text button that toggles on click and whose state the audio thread may read: every
    change of the toggle state, by click or by code, with or without a notification (REVERT
    switches panels' stages off silently), is stored into its own atomic and into the linked
    one, if any. */
class MirroredTextToggle : public juce::TextButton
{
public:
    explicit MirroredTextToggle (const juce::String& text) : juce::TextButton (text)
    {
        setClickingTogglesState (true);
    }

    /** Message thread; the target must outlive the button. Stores the current state at once. */
    void linkMirror (std::atomic<bool>* target) noexcept
    {
        linked = target;
        store();
    }

    bool getAtomicState() const noexcept { return mirror.load (std::memory_order_relaxed); }
    const std::atomic<bool>& atomicState() const noexcept { return mirror; }

    void setToggleStateAndMirror (bool shouldBeOn, juce::NotificationType notification)
    {
        setToggleState (shouldBeOn, notification);
        store();
    }

protected:
    // A click that toggles runs the click callbacks before the state notification, so the
    // mirror is stored here too: an onClick that reads the parameter sees the new state.
    void clicked() override
    {
        store();
        juce::TextButton::clicked();
    }

    void buttonStateChanged() override
    {
        juce::TextButton::buttonStateChanged();
        store();
    }

private:
    void store() noexcept
    {
        const bool on = getToggleState();
        mirror.store (on, std::memory_order_relaxed);
        if (linked != nullptr)
            linked->store (on, std::memory_order_relaxed);
    }

    std::atomic<bool> mirror { false };
    std::atomic<bool>* linked = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MirroredTextToggle)
};
