#include "platform/AudioFileLoader.h"

#include "platform/AudioFormats.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace audiofile
{
    Loader::Loader (Delivery delivery)
        : onLoaded (std::move (delivery)), link (std::make_shared<Link>())
    {
        link->owner = this;
    }

    Loader::~Loader()
    {
        {
            const std::lock_guard<std::mutex> hold (link->lock);
            link->owner = nullptr;
        }

        for (auto& worker : workers)
            worker->requestStop();

        // Each decode ends within a chunk; one held by a stalled disk is let go of.
        for (auto& worker : workers)
            worker->stop();
    }

    void Loader::load (const juce::File& file, std::int64_t maxFrames)
    {
        cancel();
        reapFinished();

        loading = true;
        loadingFile = file;

        const auto number = generation;
        auto opener = openFile;
        auto channel = link;
        const auto frames = maxFrames;

        workers.push_back (std::make_unique<platform::LetGoThread> (
            [file, number, opener, channel, frames] (const std::atomic<bool>& shouldStop)
            {
                auto outcome = std::make_shared<Outcome>();
                outcome->file = file;
                outcome->result.failure = classifyPath (file);

                if (outcome->result.failure == LoadFailure::none)
                {
                    OpenedFile opened;

                    if (opener)
                    {
                        opened = opener (file);
                    }
                    else
                    {
                        juce::AudioFormatManager formats;
                        platform::registerAudioFormats (formats);
                        opened = open (formats, file);
                    }

                    outcome->result = decode (std::move (opened), frames,
                                              [&shouldStop] { return shouldStop.load (std::memory_order_relaxed); });
                }

                // A stopped load is dropped here, on its own thread, memory and all.
                if (shouldStop.load (std::memory_order_relaxed))
                    return;

                const std::lock_guard<std::mutex> hold (channel->lock);

                if (channel->owner == nullptr)
                    return;

                juce::MessageManager::callAsync ([channel, number, outcome]
                {
                    // The loader is destroyed on this thread, so it cannot go while this runs.
                    Loader* owner = nullptr;
                    {
                        const std::lock_guard<std::mutex> inner (channel->lock);
                        owner = channel->owner;
                    }

                    if (owner != nullptr)
                        owner->deliver (number, std::move (*outcome));
                });
            }));
    }

    void Loader::cancel()
    {
        ++generation;
        loading = false;

        for (auto& worker : workers)
            worker->requestStop();
    }

    void Loader::deliver (std::uint32_t number, Outcome outcome)
    {
        reapFinished();

        if (number != generation || ! loading)
            return;

        loading = false;

        if (onLoaded)
            onLoaded (std::move (outcome));
    }

    void Loader::reapFinished()
    {
        workers.erase (std::remove_if (workers.begin(), workers.end(),
                                       [] (const auto& w) { return w->isDone() && w->stop (0); }),
                       workers.end());
    }

    bool Loader::waitUntilDelivered (int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (loading)
        {
            if (juce::Time::getMillisecondCounterHiRes() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return true;
    }
}
