/*
 * Turns a document file into plain text for the dictionary reader, choosing the route by
 * extension: .docx and .doc go to the Word extractors, .pdf to the PDF extractor, and anything
 * else is decoded as text. Every route first reads the whole file through readDocument, which
 * passes maxDocumentBytes as the limit and turns an allocation failure into no bytes. The Word and
 * PDF routes fall back to their fixed failure text when they recover nothing, while plain files
 * come back empty. The helpers work on raw bytes and std::string and convert to juce::String only
 * at the end.
 */
#include "effects/dictionary/DocumentText.h"

#include "platform/FileNames.h"
#include "platform/SafeFiles.h"

#include <limits>
#include <new>
#include <optional>
#include <string_view>

namespace documenttext
{
namespace
{
    // An allocation failure while reading becomes an empty optional, so callers treat it like an
    // unreadable file.
    std::optional<juce::MemoryBlock> readDocument (const juce::File& file)
    {
        try
        {
            return platform::readSmallFile (file, maxDocumentBytes);
        }
        catch (const std::bad_alloc&)
        {
            return std::nullopt;
        }
    }

    // Printable ASCII, space through tilde; tab, newline and the other control bytes are handled
    // by the callers.
    bool isPrintable (std::uint8_t b) noexcept { return b >= 0x20 && b <= 0x7e; }

    /** Latin-1: each byte becomes the character of the same code. */
    juce::String fromBytes (const std::string& bytes)
    {
        // Each char converts to char32_t with its sign, so a byte 0xE9 held in a signed char would
        // arrive as 0xFFFFFFE9; the loop keeps only its low eight bits.
        std::u32string wide (bytes.begin(), bytes.end());
        for (auto& c : wide)
            c = (char32_t) (std::uint8_t) c;
        // The UTF-32 pointer reads up to a zero, so one is appended; the bytes the callers pass
        // contain none.
        wide.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (wide.data())));
    }

    // Replaces every non-overlapping occurrence left to right into a fresh string that is then
    // swapped in: "a\nb\n" with "\n" and " " becomes "a b ".
    void replaceAll (std::string& s, const char* from, const char* to)
    {
        const std::string f (from), t (to);
        std::string out;
        out.reserve (s.size());
        std::size_t p = 0;
        for (auto hit = s.find (f); hit != std::string::npos; hit = s.find (f, p))
        {
            out.append (s, p, hit - p).append (t);
            p = hit + f.size();
        }
        out.append (s, p, std::string::npos);
        s.swap (out);
    }

    // True for an empty string as well, which is how pdfText sees a PDF with no text blocks.
    bool isBlank (const std::string& s) noexcept
    {
        for (char c : s)
            if (! (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'))
                return false;
        return true;
    }

    /** The strings of one BT..ET block, each followed by a space. A "(" without a ")" after
        it ends the block: no later "(" can find one either. */
    void appendBlockStrings (std::string_view block, std::string& result)
    {
        for (std::size_t q = 0;;)
        {
            const auto open = block.find ('(', q);
            if (open == std::string_view::npos)
                return;
            const auto close = block.find (')', open);
            if (close == std::string_view::npos)
                return;

            // The text between the parentheses, with the two-character escapes \n, \r and \t
            // turned into spaces and \( and \) into bare parentheses.
            std::string s (block.substr (open + 1, close - open - 1));
            replaceAll (s, "\\n", " ");
            replaceAll (s, "\\r", " ");
            replaceAll (s, "\\t", " ");
            replaceAll (s, "\\(", "(");
            replaceAll (s, "\\)", ")");
            result.append (s).push_back (' ');
            q = close;
        }
    }
}

//==============================================================================
bool readBounded (juce::InputStream& in, std::size_t limit, std::size_t chunk, juce::MemoryBlock& out)
{
    // Cleared first so the block holds only this stream's bytes.
    out.reset();
    std::size_t total = 0;
    juce::HeapBlock<char> piece (chunk);

    for (;;)
    {
        // A read of zero or less ends the loop and counts as success, so whatever was read before
        // it is kept.
        const int got = in.read (piece.get(), (int) chunk);
        if (got <= 0)
            return true;

        out.append (piece.get(), (std::size_t) got);
        total += (std::size_t) got;
        // Checked after appending, so up to one chunk past the limit is held before the block is
        // dropped; exactly `limit` bytes are accepted.
        if (total > limit)
        {
            out.reset();
            return false;
        }
    }
}

// Collects the text of each w:t run by plain searching, not XML parsing, each followed by a space:
// "<w:t>Hi</w:t><w:tab/><w:t xml:space="preserve">there</w:t>" gives "Hi there ".
std::string wordRunsOf (const std::string& xml)
{
    std::string result;
    std::size_t p = 0;
    for (;;)
    {
        // "<w:t" opens a run only when its name ends there: w:tab, w:tbl, w:tc... are passed over.
        auto start = xml.find ("<w:t", p);
        while (start != std::string::npos && start + 4 < xml.size()
               && ! (xml[start + 4] == '>' || xml[start + 4] == ' ' || xml[start + 4] == '\t'
                     || xml[start + 4] == '\n' || xml[start + 4] == '\r'))
            start = xml.find ("<w:t", start + 1);
        // Also stops when "<w:t" sits in the last four characters, where nothing can follow the
        // name.
        if (start == std::string::npos || start + 4 >= xml.size())
            return result;

        const auto gt = xml.find ('>', start + 4);
        if (gt == std::string::npos)
            return result;

        // Without a closing tag after this one there is none after any later start either.
        const auto close = xml.find ("</w:t>", gt + 1);
        if (close == std::string::npos)
            return result;

        result.append (xml, gt + 1, close - gt - 1).push_back (' ');
        // Resuming at the closing tag, which "<w:t" cannot match, keeps runs from overlapping.
        p = close;
    }
}

juce::String plainText (const void* data, std::size_t size)
{
    // Null or empty input gives an empty string without reaching the decoder.
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    // A UTF-16 mark in either byte order; such text is not cut at zero bytes, which are part of
    // its characters.
    const bool utf16 = size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));

    // The text ends at its first zero byte anyway; cutting there keeps the decoder from reading
    // a broken sequence past the end.
    if (! utf16)
    {
        std::size_t length = 0;
        while (length < size && bytes[length] != 0)
            ++length;
        size = length;

        // The framework's decoder skips one mark and then reads a byte past an empty rest, so
        // the marks are skipped here (any number of them: each is an invisible character).
        while (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            bytes += 3;
            size -= 3;
        }

        // For EF BB BF EF BB BF 68 69 both marks are dropped and the two bytes "hi" are decoded; a
        // file of marks alone ends here empty.
        if (size == 0)
            return {};
    }

    // The length passed on is clamped to the int range the framework takes.
    return juce::String::createStringFromData (bytes, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));
}

// Opens the bytes as a zip archive in place and reads the first entry whose name contains
// "document.xml"; any failure, a missing entry or running out of memory gives an empty string.
juce::String docxText (const void* data, std::size_t size)
{
    try
    {
        juce::MemoryInputStream stream (data, size, false);
        juce::ZipFile zip (&stream, false);

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            if (entry == nullptr || ! entry->filename.contains ("document.xml"))
                continue;

            // The first such entry is the one read, whatever it holds.
            if (entry->uncompressedSize > (juce::int64) maxDocumentBytes)
                return {};
            // readBounded enforces the same limit on the bytes actually read, whatever the entry
            // declares.
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));
            if (in == nullptr)
                return {};

            juce::MemoryBlock xml;
            if (! readBounded (*in, maxDocumentBytes, entryChunkBytes, xml))
                return {};

            // The XML is decoded like a plain text file, run extraction works on its UTF-8 form,
            // and the result is read back as UTF-8.
            const auto text = plainText (xml.getData(), xml.getSize()).toStdString();
            return juce::String::fromUTF8 (wordRunsOf (text).c_str());
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    return {};
}

// Pulls printable ASCII runs out of the binary format: tab is kept, newline and carriage return
// become spaces, any other byte ends the run, and only runs longer than four characters survive,
// so "ab\0hello\0" gives "hello ".
juce::String docText (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    std::string result, run;
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto b = bytes[i];
        if (isPrintable (b) || b == '\t')
            run.push_back ((char) b);
        else if (b == '\n' || b == '\r')
            run.push_back (' ');
        else
        {
            if (run.size() > 4)
                result.append (run).push_back (' ');
            run.clear();
        }
    }
    // The last run gets no trailing space.
    if (run.size() > 4)
        result.append (run);
    return juce::String (result.c_str());
}

// Scans only the bytes before the first zero byte and gathers the parenthesised strings of each
// BT..ET block in order.
std::string pdfStrings (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    std::size_t length = 0;
    while (length < size && bytes[length] != 0)
        ++length;
    const std::string_view text (bytes, length);

    // A "BT" without an "ET" after it ends the scan: no later "BT" can find one either.
    std::string result;
    for (std::size_t p = 0;;)
    {
        const auto bt = text.find ("BT", p);
        if (bt == std::string_view::npos)
            return result;
        const auto et = text.find ("ET", bt);
        if (et == std::string_view::npos)
            return result;
        appendBlockStrings (text.substr (bt + 2, et - bt - 2), result);
        // The next "BT" is sought from this "ET", so blocks never overlap.
        p = et;
    }
}

// Prefers the strings of the text blocks; when those are missing or only whitespace, printable
// runs of four or more characters over every byte are appended, and only an empty result gives the
// failure text. The bytes are read as Latin-1.
juce::String pdfText (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    auto result = pdfStrings (data, size);

    if (isBlank (result))
    {
        // No text blocks: the printable runs of the whole file, zero bytes and all.
        std::string run;
        for (std::size_t i = 0; i < size; ++i)
        {
            const auto b = bytes[i];
            if (isPrintable (b))
                run.push_back ((char) b);
            else if (b == '\n' || b == '\r')
                run.push_back (' ');
            else
            {
                // Four characters are enough here, one fewer than docText asks for, and tab ends a
                // run.
                if (run.size() >= 4)
                    result.append (run).push_back (' ');
                run.clear();
            }
        }
    }

    return result.empty() ? juce::String (pdfFailureText) : fromBytes (result);
}

//==============================================================================
juce::String extractWordDocumentText (const juce::File& file)
{
    // An unreadable file, an extension other than the two Word ones or an empty extraction all end
    // in the Word failure text.
    juce::String text;
    const auto extension = platform::extensionOf (file.getFullPathName());
    if (extension == ".docx" || extension == ".doc")
        if (const auto bytes = readDocument (file))
            text = extension == ".docx" ? docxText (bytes->getData(), bytes->getSize())
                                        : docText (bytes->getData(), bytes->getSize());

    return text.isEmpty() ? juce::String (wordFailureText) : text;
}

juce::String extractPdfText (const juce::File& file)
{
    const auto bytes = readDocument (file);
    // An unreadable file gives the PDF failure text directly.
    return bytes ? pdfText (bytes->getData(), bytes->getSize()) : juce::String (pdfFailureText);
}

juce::String extractText (const juce::File& file)
{
    // Any other extension is treated as plain text; an unreadable file there gives an empty string
    // rather than a failure text.
    const auto extension = platform::extensionOf (file.getFullPathName());
    if (extension == ".doc" || extension == ".docx")
        return extractWordDocumentText (file);
    if (extension == ".pdf")
        return extractPdfText (file);

    const auto bytes = readDocument (file);
    return bytes ? plainText (bytes->getData(), bytes->getSize()) : juce::String();
}
}
