#pragma once

#include "effects/core/NewestJobWorker.h"
#include "effects/dictionary/WordTokenizer.h"

#include <cstdint>
#include <functional>
#include <memory>

/** The reader's text work away from the message thread: splitting a text into words, which
    takes seconds for a text of many megabytes, and freeing word lists that have been replaced
    (each holds its text and an offset per word, tens of megabytes for a long document).

    One job at a time, newest first: a text handed in while another is being split replaces it,
    and the older one is stopped within about a thousand tokens. Each finished job goes to
    `deliver` on the worker thread with the number it was handed in with; the owner posts it
    to the message thread (with a SafePointer) and keeps only the newest.

    Threads: submit, cancelUpTo and dispose on the message thread; `deliver` on the worker.
    The destructor stops the thread and waits for it; the owner destroys the worker before the
    tokenizer it was given. */
class ReaderTextWorker
{
public:
    using Result = WordTokenizer::Result;
    using Delivery = std::function<void (std::shared_ptr<Result>, std::uint64_t generation)>;

    ReaderTextWorker (const WordTokenizer& tokenizerToUse, Delivery deliverOnWorker);

    /** Splits `text` on the worker; `generation` must grow from call to call. */
    void submit (const juce::String& text, std::uint64_t generation) { worker.submit (text, generation); }

    /** Drops the waiting job and stops the running one if they are older than `generation`. */
    void cancelUpTo (std::uint64_t generation) { worker.cancelUpTo (generation); }

    /** Frees the words on the worker rather than on the caller's thread. */
    void dispose (ReaderWordList&& words);

private:
    NewestJobWorker<juce::String, Result, ReaderWordList> worker;

    JUCE_DECLARE_NON_COPYABLE (ReaderTextWorker)
};
