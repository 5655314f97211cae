#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/** The text of the documents the dictionary reader opens: plain text, Word files (".docx" as
    a zip package, ".doc" as a Word 97 compound file) and PDF files (through the system's PDF
    library, run in the tavro-pdf-text program with limits: PdfTextProcess.h). What these
    readers cannot open is scanned for what looks like text instead: the first zip entry named
    like a document part, printable byte runs, the strings of a PDF's text blocks. Without the
    program, PDFs are only scanned. All of it never throws, refuses a file or zip entry larger
    than `maxDocumentBytes` before holding it in memory, and gives no text longer than
    `maxTextBytes` of UTF-8. Callable from any thread. */
namespace documenttext
{
    inline constexpr std::size_t maxDocumentBytes = (std::size_t) 64 * 1024 * 1024;

    /** Every text is cut here, on a character boundary, before the reader splits it: a small
        document can hold far more text than bytes (deflated streams, UTF-16, Windows-1252). */
    inline constexpr std::size_t maxTextBytes = (std::size_t) 64 * 1024 * 1024;

    /** Asked now and then during a long read; true ends it (the text is then of no use). */
    using StopCheck = std::function<bool()>;

    /** The zip entry is read in pieces of this size, so a lying size field costs one piece. */
    inline constexpr std::size_t entryChunkBytes = 64 * 1024;

    inline const char* const wordFailureText = "Could not extract text from Word document";
    inline const char* const pdfFailureText = "Could not extract text from PDF";

    /** The text of a file by its extension (".txt" and any other, or none, as text); empty
        when a text file is empty, unreadable, not a plain file or too large. */
    juce::String extractText (const juce::File& file);

    /** The same, ending a PDF's reading within a poll interval once `stopped` answers true,
        and a Word package's between two inflated pieces or within a few thousand tags. */
    juce::String extractText (const juce::File& file, const StopCheck& stopped);

    /** Never empty: the Word failure text when nothing could be taken or when stopped. */
    juce::String extractWordDocumentText (const juce::File& file);
    juce::String extractWordDocumentText (const juce::File& file, const StopCheck& stopped);

    /** Never empty: the PDF failure text when nothing could be taken. */
    juce::String extractPdfText (const juce::File& file);
    juce::String extractPdfText (const juce::File& file, const StopCheck& stopped);

    //==============================================================================
    // The extractors on bytes already in memory.

    /** A byte-order mark picks UTF-16 (a surrogate without its partner becoming U+FFFD);
        otherwise UTF-8 up to the first zero byte. Bytes shaped like UTF-8 but not well-formed
        (overlong forms, surrogates) keep their well-formed characters, each ill-formed stretch
        becoming U+FFFD; any other bytes that are not UTF-8 are read as Windows-1252. The text
        is always well-formed. */
    juce::String plainText (const void* data, std::size_t size);

    /** The text of the package's main document part (named by its relationships, else
        word/document.xml); without one, the w:t runs of the first entry whose name contains
        "document.xml". Empty if none, and when `stopped` has answered true. */
    juce::String docxText (const void* data, std::size_t size);
    juce::String docxText (const void* data, std::size_t size, const StopCheck& stopped);

    /** A Word 97 document's text; for other bytes, their printable runs of more than four
        characters. Empty if none, or when the document is encrypted. */
    juce::String docText (const void* data, std::size_t size);

    /** The pages' text when the PDF library opens the bytes (the failure text for a locked
        document, or one without text or text block strings, or when the program fails, hits a
        limit or runs out of time); otherwise the text block strings, else the printable runs.
        Never empty (the PDF failure text). */
    juce::String pdfText (const void* data, std::size_t size);
    juce::String pdfText (const void* data, std::size_t size, const StopCheck& stopped);

    /** pdfText with the library in this process, unbounded: for the fuzz target, the tests and
        the benchmarks only. Defined in PdfTextInProcess.cpp, which is built into a library of
        its own (TavroPdfInProcess) that the app does not link: the app never loads the PDF
        library itself. */
    juce::String pdfTextInProcess (const void* data, std::size_t size);

    /** The strings of the BT..ET blocks before the first zero byte, each followed by a space,
        as bytes (escapes resolved). */
    std::string pdfStrings (const void* data, std::size_t size);

    /** The w:t runs of an XML text, each followed by a space; empty when stopped. */
    std::string wordRunsOf (const std::string& xml);
    std::string wordRunsOf (const std::string& xml, const StopCheck& stopped);

    /** Where UTF-8 text of `size` bytes is cut to at most `cap`: at the start of the character
        that would cross it. */
    std::size_t textCutPoint (const char* utf8, std::size_t size, std::size_t cap) noexcept;

    /** The bytes as well-formed UTF-8, at most `maxBytes` of it: each ill-formed stretch (a
        stray continuation byte, an overlong form, a surrogate, a code above U+10FFFF, a
        sequence cut short) becomes one U+FFFD, the longest stretch that could still have begun
        a character counting as one; a zero byte, which would end the text, becomes a space.
        For text from outside this process (the PDF program's). */
    std::string wellFormedUtf8 (std::string_view bytes, std::size_t maxBytes);

    /** The text cut at maxTextBytes of UTF-8. */
    juce::String capText (const juce::String& text);

    /** Reads the whole stream into `out` in pieces of `chunk` bytes; false, with `out` no
        longer than limit + chunk, as soon as more than `limit` bytes have come; false, with
        `out` empty, when `stopped` (asked before each piece) answers true. `expected`: the
        size the source declares, if any, room for which (up to the limit) is made at once. */
    bool readBounded (juce::InputStream& in, std::size_t limit, std::size_t chunk, juce::MemoryBlock& out,
                      const StopCheck& stopped = {}, std::size_t expected = 0);
}
