/*
 * Answers whether a key is held, either through a test's replacement query or the framework, and
 * keeps a process-wide release settle time that both free functions and KeyReleases read.
 * KeyReleases remembers when each key was first seen up and reports it released only after it has
 * stayed up for the settle time. While a key is still waiting, a timer calls the owner back when
 * the earliest wait ends. During that callback the owner's isReleased calls mark which keys it
 * still cares about, and the timer then forgets the rest.
 */
#include "platform/KeyState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>

namespace platform
{
    namespace
    {
        KeyDownQuery& overrideQuery()
        {
            static KeyDownQuery query;
            return query;
        }

        std::atomic<long long>& settleMilliseconds()
        {
            static std::atomic<long long> settle { 0 };
            return settle;
        }
    }

    bool isKeyDown (int keyCode)
    {
        if (auto& query = overrideQuery())
            return query (keyCode);

        return juce::KeyPress::isKeyCurrentlyDown (keyCode);
    }

    void setKeyDownQuery (KeyDownQuery query) { overrideQuery() = std::move (query); }

    std::chrono::milliseconds releaseSettleTime() { return std::chrono::milliseconds (settleMilliseconds().load()); }

    void setReleaseSettleTime (std::chrono::milliseconds settle) { settleMilliseconds() = settle.count(); }

    //==============================================================================
    KeyReleases::KeyReleases (std::function<void()> again, Clock c) : askAgain (std::move (again)), clock (std::move (c)) {}

    KeyReleases::~KeyReleases() { stopTimer(); }

    std::chrono::steady_clock::time_point KeyReleases::now() const
    {
        return clock ? clock() : std::chrono::steady_clock::now();
    }

    bool KeyReleases::isReleased (int keyCode)
    {
        if (isKeyDown (keyCode))
        {
            upSince.erase (keyCode);
            return false;
        }

        const auto settle = releaseSettleTime();
        const auto time = now();
        // emplace leaves an existing entry alone, so the wait counts from the first time the key
        // was seen up. With a 12 ms settle, a key seen up at 0 and asked again at 5 is not yet
        // released and the timer is set for 7 ms; asked at 12, it is released.
        auto& seenUp = upSince.emplace (keyCode, SeenUp { time, true }).first->second;
        seenUp.askedAgain = true;

        if (settle.count() <= 0 || time - seenUp.since >= settle)
        {
            upSince.erase (keyCode);
            return true;
        }

        // A timer already running is due for an earlier key, or for this one.
        if (! isTimerRunning())
            scheduleAskAgain();
        return false;
    }

    std::chrono::milliseconds KeyReleases::untilAskedAgain() const
    {
        using namespace std::chrono;

        if (upSince.empty())
            return milliseconds (0);

        auto earliest = upSince.begin()->second.since;
        for (const auto& entry : upSince)
            earliest = std::min (earliest, entry.second.since);

        // Rounded up: a call back a fraction early would find the key still settling and wait
        // a further tick.
        const auto left = earliest + releaseSettleTime() - now();
        // A key already past its wait gives a zero or negative remainder; clamping it to 1 ms
        // still calls the owner back soon.
        return std::max (milliseconds (1), ceil<milliseconds> (left));
    }

    void KeyReleases::scheduleAskAgain()
    {
        if (upSince.empty())
            stopTimer();
        else
            startTimer ((int) untilAskedAgain().count());
    }

    void KeyReleases::timerCallback()
    {
        // A key the owner no longer asks about (no longer held) is forgotten, so it never starts
        // a later wait half done.
        stopTimer();
        // Only keys that the owner's callback asks about through isReleased get their flag set
        // again; the loop below erases the others.
        for (auto& entry : upSince)
            entry.second.askedAgain = false;

        if (askAgain)
            askAgain();

        for (auto it = upSince.begin(); it != upSince.end();)
            it = it->second.askedAgain ? std::next (it) : upSince.erase (it);

        // Restarts the timer for the keys that remain, or stops it when none are left.
        scheduleAskAgain();
    }
}
