#include "effects/dictionary/ReaderTextWorker.h"

ReaderTextWorker::ReaderTextWorker (const WordTokenizer& tokenizerToUse, Delivery deliverOnWorker)
    : worker ("Reader text",
              // A split asks whether it has been superseded every thousand tokens or so, which is
              // well under a second even for one-letter words.
              [&tokenizerToUse] (juce::String& text, const std::function<bool()>& superseded)
              { return tokenizerToUse.tokenize (text, superseded); },
              std::move (deliverOnWorker))
{
}

void ReaderTextWorker::dispose (ReaderWordList&& words)
{
    if (! words.empty())
        worker.dispose (std::move (words));
}
