#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>

// Whether a computer-keyboard key is still held, asked when a note key may have been
// released. Tests replace the query to script key states.
namespace platform
{
    using KeyDownQuery = std::function<bool (int keyCode)>;

    /** Asks the windowing system (X11) by key code. */
    bool isKeyDown (int keyCode);

    /** Replaces the query; an empty function restores the windowing system's. */
    void setKeyDownQuery (KeyDownQuery query);

    /** Which of Shift, Ctrl and Alt the X server has held down now, asked on the framework's
        own connection; nothing before it has one. Message thread. */
    std::optional<juce::ModifierKeys> heldModifierKeys();

    /** A held key's auto-repeat reaches a window as a release and a press of that key with one
        time stamp. The framework drops such a release only when the press has already come in
        as it handles it, so some get through as real ones. This asks the X server (on the
        framework's own connection, so after the first window exists) to send a held key's
        repeats as presses alone; a release is then always the key's real one. Sets the release
        settle time to none when the server agrees, else to `keyRepeatSettleTime`. True when it
        agreed. Message thread. */
    bool askForRepeatsWithoutReleases();

    /** How long a key seen up must stay up before it counts as released. */
    std::chrono::milliseconds releaseSettleTime();
    void setReleaseSettleTime (std::chrono::milliseconds settle);

    /** Where repeats may still come with their releases: the server sends a repeat's release
        and its press together (one time stamp, one read of the connection), so the press
        follows within a millisecond; a hand's re-strike of the same key takes 20 ms or more.
        A key still up after this was released. It bounds how late a note-off is, and any
        re-strike quicker than it merges into the held note. */
    inline constexpr std::chrono::milliseconds keyRepeatSettleTime { 12 };

    /** Calls its owner back every few milliseconds while keys are held. A key let go while
        another of the program's windows holds the keyboard focus (an open menu, a dialog)
        sends the owner's window no key event, yet the key's state follows it: asking again
        meanwhile ends the key's note when the key comes up, wherever the focus went, and
        leaves no key counted as held that is not. Message thread. */
    class HeldKeyPoll : private juce::Timer
    {
    public:
        static constexpr int intervalMs = 10;

        explicit HeldKeyPoll (std::function<void()> askAgain) : ask (std::move (askAgain)) {}
        ~HeldKeyPoll() override { stopTimer(); }

        /** Runs while `anyHeld`; stops (and costs nothing) otherwise. */
        void watch (bool anyHeld)
        {
            if (anyHeld && ! isTimerRunning())
                startTimer (intervalMs);
            else if (! anyHeld && isTimerRunning())
                stopTimer();
        }

        bool isWatching() const noexcept { return isTimerRunning(); }

    private:
        void timerCallback() override
        {
            if (ask)
                ask();
        }

        std::function<void()> ask;

        HeldKeyPoll (const HeldKeyPoll&) = delete;
        HeldKeyPoll& operator= (const HeldKeyPoll&) = delete;
    };

    /** The releases of held keys, told from the release half of a key repeat: a key seen up
        counts as released once it has stayed up for the settle time (at once without one), and
        a key seen down again in the meantime was only repeating. While a key waits out the
        settle time the owner is called back when the earliest one's wait ends, to ask again.
        Message thread. */
    class KeyReleases : private juce::Timer
    {
    public:
        using Clock = std::function<std::chrono::steady_clock::time_point()>;

        /** `clock` stands in for the steady clock when given (tests script the times). */
        explicit KeyReleases (std::function<void()> askAgain, Clock clock = {});
        ~KeyReleases() override;

        /** Whether the held key counts as released now. */
        bool isReleased (int keyCode);

        /** Whether a key seen up is still waiting out the settle time. */
        bool isSettling() const noexcept { return ! upSince.empty(); }

        /** How long until the earliest settling key has waited out the settle time, in whole
            milliseconds rounded up (at least 1): when the owner is called back. Zero while no
            key settles. */
        std::chrono::milliseconds untilAskedAgain() const;

    private:
        void timerCallback() override;
        std::chrono::steady_clock::time_point now() const;
        void scheduleAskAgain();

        struct SeenUp
        {
            std::chrono::steady_clock::time_point since;
            bool askedAgain = true;
        };

        std::function<void()> askAgain;
        Clock clock;
        std::map<int, SeenUp> upSince;

        KeyReleases (const KeyReleases&) = delete;
        KeyReleases& operator= (const KeyReleases&) = delete;
    };
}
