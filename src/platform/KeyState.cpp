#include "platform/KeyState.h"

#include <juce_gui_basics/juce_gui_basics.h>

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

        constexpr int askAgainMilliseconds = 10;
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
    KeyReleases::KeyReleases (std::function<void()> again) : askAgain (std::move (again)) {}

    KeyReleases::~KeyReleases() { stopTimer(); }

    bool KeyReleases::isReleased (int keyCode)
    {
        if (isKeyDown (keyCode))
        {
            upSince.erase (keyCode);
            return false;
        }

        const auto settle = releaseSettleTime();
        const auto now = std::chrono::steady_clock::now();
        auto& seenUp = upSince.emplace (keyCode, SeenUp { now, true }).first->second;
        seenUp.askedAgain = true;

        if (settle.count() <= 0 || now - seenUp.since >= settle)
        {
            upSince.erase (keyCode);
            return true;
        }

        if (! isTimerRunning())
            startTimer (askAgainMilliseconds);
        return false;
    }

    void KeyReleases::timerCallback()
    {
        // Asking again restarts the timer for a key still settling. A key the owner no longer
        // asks about (no longer held) is forgotten, so it never starts a later wait half done.
        stopTimer();
        for (auto& entry : upSince)
            entry.second.askedAgain = false;

        if (askAgain)
            askAgain();

        for (auto it = upSince.begin(); it != upSince.end();)
            it = it->second.askedAgain ? std::next (it) : upSince.erase (it);
    }
}
