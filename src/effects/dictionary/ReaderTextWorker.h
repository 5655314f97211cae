#pragma once

#include "platform/NewestJobWorker.h"
#include "effects/dictionary/WordTokenizer.h"

#include <cstdint>
#include <functional>
#include <memory>

/** The reader's text work away from the message thread: splitting a text into words, which
    takes seconds for a text of many megabytes, and freeing word lists that have been replaced
    (each holds its text and an offset per word, tens of megabytes for a long document).

    Newest first, on the shared newest-job worker: a text handed in while another is being split
    replaces it, and the older one is stopped within about a thousand tokens. The newest
    finished job goes to `deliver` on the message thread with the number it was handed in with,
    while the worker exists.

    Threads: everything on the message thread. A split works on its own copy of the tokenizer,
    so nothing it touches goes with the owner. */
class ReaderTextWorker
{
public:
    using Result = WordTokenizer::Result;
    using Delivery = std::function<void (std::shared_ptr<Result>, std::uint64_t generation)>;

    ReaderTextWorker (const WordTokenizer& tokenizerToUse, Delivery deliverOnMessageThread);

    /** Splits `text` on the worker; `generation` must grow from call to call. */
    void submit (const juce::String& text, std::uint64_t generation) { worker.submit (text, generation); }

    /** Drops the waiting job and stops the running one if they are older than `generation`. */
    void cancelUpTo (std::uint64_t generation) { worker.cancelUpTo (generation); }

    /** Frees the words on a thread of their own rather than on the caller's thread. */
    void dispose (ReaderWordList&& words);

private:
    platform::NewestJobWorker<juce::String, Result> worker;

    JUCE_DECLARE_NON_COPYABLE (ReaderTextWorker)
};
