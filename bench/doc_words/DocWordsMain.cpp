// Prints the reader's word list for each document named on the command line, as LOAD FILE
// would make it: the text taken by its extension, split by the reader's tokenizer, one
// lower-cased word a line. tools/doc_agreement.py compares these lists with the words the
// distribution's converters find. A line "# <file> <seconds> <words>" precedes each list; the
// seconds are those of the text extraction alone.
#include "platform/documents/DocumentText.h"
#include "effects/dictionary/WordTokenizer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <document>...\n", argv[0]);
        return 2;
    }

    // PDFs are read by this build's program, as the app reads them, unless the caller chose one.
    ::setenv ("TAVRO_PDF_TEXT", TAVRO_PDF_TEXT_PATH, 0);

    const WordTokenizer tokenizer;
    for (int i = 1; i < argc; ++i)
    {
        const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[i])));
        const auto start = std::chrono::steady_clock::now();
        const auto text = documenttext::extractText (file);
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        const auto words = tokenizer.tokenize (text).words;
        std::printf ("# %s %.4f %zu\n", argv[i], seconds, words.size());
        for (const auto& word : words)
            if (word.normalized.isNotEmpty())
                std::printf ("%s\n", word.normalized.toRawUTF8());
    }
    return 0;
}
