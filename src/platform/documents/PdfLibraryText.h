#pragma once

#include <cstddef>
#include <string>

/** The PDF library's reading of a document's pages, with nothing around it: no framework, no
    limits. It runs inside the tavro-pdf-text program, which the reader starts with limits of
    its own (PdfTextProcess.h), and in the fuzz target. A hostile document can keep the library
    busy for hours or take gigabytes here; only the program's process bounds that. */
namespace pdflibrary
{
    enum class Opening { notOpened, locked, opened };

    /** Appends the text of every page in reading order to `text`, line and page ends as spaces,
        and stops once `text` holds more than `maxTextBytes`. `notOpened` when the library cannot
        read the bytes as a PDF at all. Throws std::bad_alloc when memory runs out. */
    Opening readText (const void* data, std::size_t size, std::string& text, std::size_t maxTextBytes);
}
