#include "platform/LetGoThread.h"

#include <chrono>

namespace platform
{
    namespace
    {
        std::atomic<int> letGoRunning { 0 };
    }

    LetGoThread::LetGoThread (std::function<void (const std::atomic<bool>&)> work)
        : state (std::make_shared<State>())
    {
        thread = std::thread ([s = state, work = std::move (work)]
        {
            work (s->shouldStop);

            const std::lock_guard<std::mutex> hold (s->lock);
            s->done = true;

            if (s->letGo)
                letGoRunning.fetch_sub (1, std::memory_order_relaxed);

            s->ended.notify_all();
        });
    }

    LetGoThread::~LetGoThread()
    {
        stop();
    }

    bool LetGoThread::stop (int waitMs)
    {
        if (! thread.joinable())
            return isDone();

        state->shouldStop.store (true, std::memory_order_relaxed);

        std::unique_lock<std::mutex> hold (state->lock);
        const bool ended = state->ended.wait_for (hold, std::chrono::milliseconds (waitMs), [this] { return state->done; });

        if (! ended)
        {
            state->letGo = true;
            letGoRunning.fetch_add (1, std::memory_order_relaxed);
        }

        hold.unlock();

        if (ended)
            thread.join();
        else
            thread.detach();

        return ended;
    }

    bool LetGoThread::isDone() const
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        return state->done;
    }

    int LetGoThread::getLetGoRunning() noexcept
    {
        return letGoRunning.load (std::memory_order_relaxed);
    }
}
