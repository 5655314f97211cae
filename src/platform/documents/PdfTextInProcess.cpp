#include "platform/documents/DocumentText.h"

#include "platform/documents/PdfLibraryText.h"
#include "platform/documents/PdfTextProcess.h"

#include <new>

// Kept out of the app's own library: linking it would load the PDF library into every start of
// the app, for a road only the fuzz target, the tests and the benchmarks take.
namespace documenttext
{
juce::String pdfTextInProcess (const void* data, std::size_t size)
{
    try
    {
        ChildText library;
        switch (pdflibrary::readText (data, size, library.text, maxTextBytes))
        {
            case pdflibrary::Opening::notOpened: library.outcome = ChildText::Outcome::notOpened; break;
            case pdflibrary::Opening::locked:    library.outcome = ChildText::Outcome::locked; break;
            case pdflibrary::Opening::opened:    library.outcome = ChildText::Outcome::text; break;
        }
        return pdfTextFrom (library, data, size);
    }
    catch (const std::bad_alloc&)
    {
        return pdfFailureText;
    }
}
}
