#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

/** A call into a sound server's library that may never return, made with a bound.

    The call runs on a thread of its own; the caller waits for it at most `waitMs`. A call that
    has not returned by then is left to finish on its own: what it returns is dropped there,
    on its thread (a stream it opened is closed there), and the caller goes on without it.
    Nothing the call uses may belong to the caller: it takes what it needs by value. */
namespace boundedcall
{
    /** Calls left running past their bound that have not returned yet (any thread). */
    inline std::atomic<int>& stillRunning()
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    /** Calls that hold, right now, a client or stream of ours inside a sound server's library:
        one they opened and have not let go of yet, or one they are closing (any thread). The
        end of the process waits for these, within its bound: let go of, they leave the server
        cleanly, while a process that ended in the middle of a JACK client's close left the
        server refusing the next client for a moment. A call still inside the library holding
        nothing of ours (a client open that never came back) is not waited for. */
    inline std::atomic<int>& holdingOurs()
    {
        static std::atomic<int> count { 0 };
        return count;
    }

    /** Marks, for its life, that the calling thread holds a client or stream of ours. */
    class Holding
    {
    public:
        Holding() noexcept { holdingOurs().fetch_add (1); }
        ~Holding() { holdingOurs().fetch_sub (1); }
        Holding (const Holding&) = delete;
        Holding& operator= (const Holding&) = delete;
    };

    template <typename Result>
    std::optional<Result> run (std::function<Result()> call, int waitMs)
    {
        struct Shared
        {
            std::mutex lock;
            std::condition_variable answered;
            std::optional<Result> result;
            bool done = false, abandoned = false;
        };

        auto shared = std::make_shared<Shared>();

        std::thread ([shared, call = std::move (call)]
        {
            std::optional<Result> result (call());
            std::optional<Result> dropped;

            {
                const std::lock_guard<std::mutex> held (shared->lock);
                shared->done = true;

                if (shared->abandoned)
                    dropped = std::move (result);
                else
                    shared->result = std::move (result);
            }

            shared->answered.notify_all();

            if (dropped.has_value())
            {
                dropped.reset();   // outside the lock: letting go may wait on the server too
                stillRunning().fetch_sub (1);
            }
        }).detach();

        std::unique_lock<std::mutex> held (shared->lock);

        if (shared->answered.wait_for (held, std::chrono::milliseconds (waitMs), [&] { return shared->done; }))
            return std::move (shared->result);

        shared->abandoned = true;
        stillRunning().fetch_add (1);
        return std::nullopt;
    }
}
