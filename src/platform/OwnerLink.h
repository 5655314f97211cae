#pragma once

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <utility>

namespace platform
{
    /** What an owner on the message thread shares with the threads that work for it: a job
        posts its result only while the owner is alive, and the post reaches the owner only if
        it is still alive when it runs. The owner cuts the link before it goes; a job let go of
        may outlive it, holding the link alone. Owners extend it with what else their jobs share.

        Threads: cut() and the posted calls on the message thread, post() on a job's thread. */
    struct OwnerLink
    {
        std::mutex lock;     // held while a job posts, so that none posts once the owner is gone
        bool alive = true;   // written on the message thread under the lock

        /** The owner goes: no job posts from now on, and no post already made reaches it. */
        void cut()
        {
            const std::lock_guard<std::mutex> hold (lock);
            alive = false;
        }

        /** Posts `deliver (link)` to the message thread while the owner is alive; it runs there
            only if the owner still is, and `whenGone` runs in its place otherwise. False, and
            nothing posted, when the owner was gone already. */
        template <typename Link, typename Deliver, typename WhenGone>
        static bool post (const std::shared_ptr<Link>& link, Deliver deliver, WhenGone whenGone)
        {
            const std::lock_guard<std::mutex> hold (link->lock);

            if (! link->alive)
                return false;

            // The owner cuts the link on the message thread, so it cannot go while this runs there.
            juce::MessageManager::callAsync ([link, deliver = std::move (deliver), whenGone = std::move (whenGone)]() mutable
            {
                if (link->alive)
                    deliver (*link);
                else
                    whenGone();
            });
            return true;
        }

        template <typename Link, typename Deliver>
        static bool post (const std::shared_ptr<Link>& link, Deliver deliver)
        {
            return post (link, std::move (deliver), [] {});
        }
    };
}
