#include "platform/AudioFileLoader.h"

#include "platform/AudioFormats.h"

#include <juce_events/juce_events.h>

namespace audiofile
{
    Loader::Loader (Delivery delivery)
        : onLoaded (std::move (delivery)),
          // No wait when the loader goes: a decode touches only what its job holds.
          worker (&Loader::run,
                  [this] (std::shared_ptr<Outcome> outcome, std::uint64_t number) { deliver (number, std::move (*outcome)); },
                  0)
    {
    }

    Loader::~Loader() = default;

    Loader::Outcome Loader::run (Request& request, const platform::StopCheck& shouldStop)
    {
        Outcome outcome;
        outcome.file = request.file;
        outcome.result.failure = classifyPath (request.file);

        if (outcome.result.failure != LoadFailure::none)
            return outcome;

        OpenedFile opened;

        if (request.opener)
        {
            opened = request.opener (request.file, shouldStop);
        }
        else
        {
            juce::AudioFormatManager formats;
            platform::registerAudioFormats (formats);
            opened = open (formats, request.file, shouldStop);
        }

        outcome.result = decode (std::move (opened), request.maxFrames, shouldStop);
        return outcome;
    }

    void Loader::load (const juce::File& file, std::int64_t maxFrames)
    {
        loading = true;
        loadingFile = file;
        worker.submit ({ file, maxFrames, openFile }, ++generation);
    }

    void Loader::cancel()
    {
        loading = false;
        worker.cancelUpTo (++generation);
    }

    void Loader::deliver (std::uint64_t number, Outcome outcome)
    {
        if (number != generation || ! loading)
            return;

        loading = false;

        if (onLoaded)
            onLoaded (std::move (outcome));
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
