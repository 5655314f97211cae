#include <gtest/gtest.h>

#include "platform/KeyState.h"
#include "support/HeldKeys.h"

#include <map>
#include <vector>

namespace key_releases_test
{

// Where the X server sends a held key's repeats as a release and a press with one time stamp,
// the releases wait a settle time: a repeat's press comes within a millisecond of its release
// and keeps the note, while a hand's re-strike, 20 ms or more after its release, is a new note
// and the release before it a note-off of its own.

namespace
{
    /** One note key with its owner, in scripted milliseconds: the owner asks on every key
        event, and again exactly when the releases ask to be called back. */
    class ScriptedKey
    {
    public:
        static constexpr int code = 'Q';

        ScriptedKey() : releases ({}, [this] { return std::chrono::steady_clock::time_point (std::chrono::milliseconds (now)); })
        {
            platform::setReleaseSettleTime (platform::keyRepeatSettleTime);
        }

        ~ScriptedKey() { platform::setReleaseSettleTime (std::chrono::milliseconds (0)); }

        /** Runs the key events (at their milliseconds: true down, false up) and the call-backs
            they lead to, until `endMs`. */
        void run (const std::multimap<int, bool>& events, int endMs)
        {
            for (now = 0; now <= endMs; ++now)
            {
                for (auto [at, end] = events.equal_range (now); at != end; ++at)
                    at->second ? press() : lift();

                if (askAt == now)
                    ask();
            }
        }

        int notesStarted = 0;
        std::vector<int> noteOffs;   // when each note-off came
        std::vector<int> askedIn;    // the wait asked for after each key seen up

    private:
        void press()
        {
            keyboard.down (code);
            if (! held)
            {
                held = true;
                ++notesStarted;
            }
            ask();
        }

        void lift()
        {
            keyboard.up (code);
            ask();
            askedIn.push_back ((int) releases.untilAskedAgain().count());
        }

        void ask()
        {
            askAt = -1;
            if (! held)
                return;

            if (releases.isReleased (code))
            {
                held = false;
                noteOffs.push_back (now);
            }
            else if (releases.isSettling())
            {
                askAt = now + (int) releases.untilAskedAgain().count();
            }
        }

        HeldKeys keyboard;
        int now = 0, askAt = -1;
        bool held = false;
        platform::KeyReleases releases;
    };
}

TEST (KeyReleases, RepeatsKeepTheNoteAndReStrikesAfterTwentyMillisecondsStartANewOne)
{
    const int settle = (int) platform::keyRepeatSettleTime.count();
    ASSERT_GE (settle, 5) << "a repeat's press may come a few milliseconds after its release";
    ASSERT_LE (settle, 15) << "a quick re-strike would merge into the held note";

    // Pressed at 0, lifted at 100, then (unless -1) down again `gap` ms later, lifted for good
    // at 300.
    struct Case { const char* name; int gap; int notes; std::vector<int> noteOffs; };
    const Case cases[] = {
        { "a repeat's release and press together", 0, 1, { 300 + settle } },
        { "a repeat's press a millisecond late", 1, 1, { 300 + settle } },
        { "a repeat's press three milliseconds late", 3, 1, { 300 + settle } },
        { "a re-strike after 20 ms", 20, 2, { 100 + settle, 300 + settle } },
        { "a re-strike after 35 ms", 35, 2, { 100 + settle, 300 + settle } },
        { "one release alone", -1, 1, { 100 + settle } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::multimap<int, bool> events { { 0, true }, { 100, false } };
        if (c.gap >= 0)
            events.insert ({ { 100 + c.gap, true }, { 300, false } });

        ScriptedKey key;
        key.run (events, 400);

        EXPECT_EQ (key.notesStarted, c.notes);
        EXPECT_EQ (key.noteOffs, c.noteOffs);

        // The owner is called back when the settle time ends, not a tick later.
        for (const int wait : key.askedIn)
            EXPECT_EQ (wait, settle);
    }
}

TEST (KeyReleases, TheCallBackComesWhenTheEarliestKeySettles)
{
    // Two keys lifted 5 ms apart: called back for the first when its wait ends, the second's
    // wait counts on from there.
    std::chrono::steady_clock::time_point now {};
    HeldKeys keyboard;
    platform::setReleaseSettleTime (std::chrono::milliseconds (12));
    platform::KeyReleases releases ({}, [&] { return now; });

    EXPECT_EQ (releases.untilAskedAgain().count(), 0);
    EXPECT_FALSE (releases.isReleased ('A'));
    now += std::chrono::microseconds (5200);
    EXPECT_FALSE (releases.isReleased ('S'));
    EXPECT_EQ (releases.untilAskedAgain().count(), 7);   // 6.8 ms rounded up

    now += std::chrono::microseconds (6800);
    EXPECT_TRUE (releases.isReleased ('A'));
    EXPECT_FALSE (releases.isReleased ('S'));
    EXPECT_EQ (releases.untilAskedAgain().count(), 6);   // 5.2 ms rounded up

    now += std::chrono::milliseconds (6);
    EXPECT_TRUE (releases.isReleased ('S'));
    EXPECT_FALSE (releases.isSettling());

    platform::setReleaseSettleTime (std::chrono::milliseconds (0));
}
}  // namespace key_releases_test
