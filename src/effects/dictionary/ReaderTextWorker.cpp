#include "effects/dictionary/ReaderTextWorker.h"

ReaderTextWorker::ReaderTextWorker (const WordTokenizer& tokenizerToUse, Delivery deliverOnWorker)
    : juce::Thread ("Reader text"), tokenizer (tokenizerToUse), deliver (std::move (deliverOnWorker))
{
}

ReaderTextWorker::~ReaderTextWorker()
{
    // A job in progress asks threadShouldExit every thousand tokens or so, which is well under
    // a second even for one-letter words; the wait is a bound, not an expected time.
    signalThreadShouldExit();
    notify();
    stopThread (30000);
}

void ReaderTextWorker::ensureRunning()
{
    if (! isThreadRunning())
        startThread();
}

void ReaderTextWorker::submit (const juce::String& text, std::uint64_t generation)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        pendingText = text;
        pendingGeneration = generation;
        hasPending = true;
    }

    newestGeneration.store (generation, std::memory_order_release);
    ensureRunning();
    notify();
}

void ReaderTextWorker::cancelUpTo (std::uint64_t generation)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (hasPending && pendingGeneration < generation)
        {
            hasPending = false;
            pendingText = {};
        }
    }

    newestGeneration.store (generation, std::memory_order_release);
}

void ReaderTextWorker::dispose (ReaderWordList&& words)
{
    if (words.empty())
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);
        toFree.push_back (std::move (words));
    }

    ensureRunning();
    notify();
}

bool ReaderTextWorker::takeJob (juce::String& text, std::uint64_t& generation,
                                std::vector<ReaderWordList>& garbage)
{
    const std::lock_guard<std::mutex> guard (lock);
    garbage.swap (toFree);

    if (! hasPending)
        return false;

    text = std::exchange (pendingText, {});
    generation = pendingGeneration;
    hasPending = false;
    return true;
}

void ReaderTextWorker::run()
{
    while (! threadShouldExit())
    {
        juce::String text;
        std::uint64_t generation = 0;
        std::vector<ReaderWordList> garbage;
        const bool hasJob = takeJob (text, generation, garbage);

        garbage.clear();

        if (! hasJob)
        {
            wait (-1);
            continue;
        }

        const auto superseded = [this, generation]
        {
            return threadShouldExit() || newestGeneration.load (std::memory_order_acquire) != generation;
        };

        auto result = std::make_shared<Result> (tokenizer.tokenize (text, superseded));
        text = {};

        if (! superseded())
            deliver (std::move (result), generation);
    }
}
