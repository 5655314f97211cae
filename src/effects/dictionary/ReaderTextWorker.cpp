#include "effects/dictionary/ReaderTextWorker.h"

ReaderTextWorker::ReaderTextWorker (const WordTokenizer& tokenizerToUse, Delivery deliverOnMessageThread)
    : worker (// A split asks whether it has been superseded every thousand tokens or so, which is
              // well under a second even for one-letter words.
              [tokenizer = std::make_shared<const WordTokenizer> (tokenizerToUse)]
              (juce::String& text, const std::function<bool()>& superseded)
              { return tokenizer->tokenize (text, superseded); },
              std::move (deliverOnMessageThread))
{
}

void ReaderTextWorker::dispose (ReaderWordList&& words)
{
    if (! words.empty())
        worker.dispose (std::move (words));
}
