#include "platform/documents/DocumentText.h"

#include "platform/FileNames.h"
#include "platform/SafeFiles.h"
#include "platform/Utf8.h"
#include "platform/documents/PdfTextProcess.h"
#include "platform/documents/Word97Text.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace documenttext
{
namespace
{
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

    /** The caller's stop check as the package reader asks it: at once before each inflated
        piece, and every few thousand steps of a scan, whose steps take nanoseconds each. Once
        it has answered true it stays stopped without asking again. */
    class StopPoll
    {
    public:
        explicit StopPoll (const StopCheck& c) : check (c) {}

        bool now()
        {
            if (! stopped && check)
                stopped = check();
            return stopped;
        }

        bool step()
        {
            return (++steps % stepsPerAsk) == 0 ? now() : stopped;
        }

        bool isStopped() const noexcept { return stopped; }

    private:
        static constexpr unsigned stepsPerAsk = 4096;
        const StopCheck& check;
        unsigned steps = 0;
        bool stopped = false;
    };

    bool isPrintable (std::uint8_t b) noexcept { return b >= 0x20 && b <= 0x7e; }

    /** UTF-8 text as a string, cut at the text cap. */
    juce::String fromUtf8Capped (const std::string& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), (int) textCutPoint (utf8.data(), utf8.size(), maxTextBytes));
    }

    /** UTF-16 after its mark, in the mark's byte order, up to a zero unit. The framework's
        reading pairs no surrogates: a character past U+FFFF came out as two surrogate codes,
        which are not UTF-8. A surrogate without its partner becomes U+FFFD. */
    juce::String fromUtf16 (const std::uint8_t* bytes, std::size_t size)
    {
        const bool bigEndian = bytes[0] == 0xfe;
        const auto units = (size - 2) / 2;
        const auto unitAt = [bytes, bigEndian] (std::size_t k)
        {
            const auto* p = bytes + 2 + 2 * k;
            return bigEndian ? (char32_t) (p[0] << 8 | p[1]) : (char32_t) (p[1] << 8 | p[0]);
        };
        const auto isLow = [] (char32_t u) { return u >= 0xdc00 && u < 0xe000; };

        std::string utf8;
        utf8.reserve (std::min (units * 3, maxTextBytes + 4));
        for (std::size_t k = 0; k < units && utf8.size() <= maxTextBytes; ++k)
        {
            auto c = unitAt (k);
            if (c == 0)
                break;
            if (c >= 0xd800 && c < 0xdc00 && k + 1 < units && isLow (unitAt (k + 1)))
                c = 0x10000 + ((c - 0xd800) << 10) + (unitAt (++k) - 0xdc00);
            else if (c >= 0xd800 && c < 0xe000)
                c = 0xfffd;
            platform::appendUtf8 (utf8, c);
        }
        return fromUtf8Capped (utf8);
    }

    /** Latin-1: each byte becomes the character of the same code. */
    juce::String fromBytes (const std::string& bytes)
    {
        std::string utf8;
        utf8.reserve (bytes.size());
        for (const char c : bytes)
        {
            const auto b = (std::uint8_t) c;
            if (b < 0x80)
                utf8.push_back (c);
            else
                utf8.append ({ (char) (0xc0 | (b >> 6)), (char) (0x80 | (b & 0x3f)) });
            if (utf8.size() > maxTextBytes)
                break;   // what follows would be cut anyway
        }
        return fromUtf8Capped (utf8);
    }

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

    //==============================================================================
    // The Word package's main document part.

    /** The value of attribute `name` in the tag text, or empty. */
    std::string_view attributeOf (std::string_view tag, std::string_view name)
    {
        for (std::size_t p = tag.find (name); p != std::string_view::npos; p = tag.find (name, p + 1))
        {
            const auto q = p + name.size();
            const bool startsName = p > 0 && (tag[p - 1] == ' ' || tag[p - 1] == '\t' || tag[p - 1] == '\n' || tag[p - 1] == '\r');
            if (! startsName || q + 1 >= tag.size() || tag[q] != '=' || (tag[q + 1] != '"' && tag[q + 1] != '\''))
                continue;
            const auto close = tag.find (tag[q + 1], q + 2);
            if (close == std::string_view::npos)
                return {};
            return tag.substr (q + 2, close - q - 2);
        }
        return {};
    }

    bool endsWithText (std::string_view s, std::string_view end) noexcept
    {
        return s.size() >= end.size() && s.substr (s.size() - end.size()) == end;
    }

    /** The entry's bytes, refused above the cap before and while it is inflated, and given up
        when stopped. */
    bool readEntry (juce::ZipFile& zip, int index, juce::MemoryBlock& out, StopPoll& poll)
    {
        const auto* entry = zip.getEntry (index);
        if (entry == nullptr || entry->uncompressedSize > (juce::int64) maxDocumentBytes)
            return false;
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
        return in != nullptr && readBounded (*in, maxDocumentBytes, entryChunkBytes, out, [&poll] { return poll.now(); },
                                             (std::size_t) juce::jmax ((juce::int64) 0, entry->uncompressedSize));
    }

    /** The strict check of UTF-8, a slice at a time with the stop check asked between slices:
        one pass over a part of tens of megabytes is too long to go unstopped. Each slice ends
        before a byte that is no continuation byte, so a well-formed character is never split,
        and an ill-formed stretch stays ill-formed in the slice that holds it. */
    constexpr std::size_t utf8SliceBytes = 1024 * 1024;

    bool isValidUtf8 (const char* data, std::size_t size, StopPoll& poll)
    {
        for (std::size_t start = 0; start < size;)
        {
            if (poll.now())
                return false;
            auto end = std::min (size, start + utf8SliceBytes);
            while (end < size && end > start + 1 && ((std::uint8_t) data[end] & 0xc0) == 0x80)
                --end;
            if (! platform::isWellFormedUtf8 (std::string_view (data + start, end - start)))
                return false;
            start = end;
        }
        return true;
    }

    /** The entry's text; nullopt when it cannot be read, is refused at the cap or stopped. */
    std::optional<std::string> entryText (juce::ZipFile& zip, int index, StopPoll& poll)
    {
        juce::MemoryBlock bytes;
        if (! readEntry (zip, index, bytes, poll))
            return std::nullopt;

        // Valid UTF-8 (nearly every part) is taken as it is, up to a zero byte and without its
        // marks: going through a framework string copies a part of tens of megabytes three times.
        const auto* data = static_cast<const char*> (bytes.getData());
        std::size_t size = 0;
        while (size < bytes.getSize() && data[size] != 0)
            ++size;
        const bool utf16 = bytes.getSize() >= 2 && (((std::uint8_t) data[0] == 0xff && (std::uint8_t) data[1] == 0xfe)
                                                    || ((std::uint8_t) data[0] == 0xfe && (std::uint8_t) data[1] == 0xff));
        while (! utf16 && size >= 3 && (std::uint8_t) data[0] == 0xef && (std::uint8_t) data[1] == 0xbb && (std::uint8_t) data[2] == 0xbf)
        {
            data += 3;
            size -= 3;
        }
        if (! utf16)
        {
            const auto valid = isValidUtf8 (data, size, poll);
            if (poll.isStopped())
                return std::nullopt;
            if (valid)
            {
                // Copied a slice at a time too: the copy's fresh pages cost as much as the check.
                const auto cut = textCutPoint (data, size, maxTextBytes);
                std::string text;
                text.reserve (cut);
                for (std::size_t start = 0; start < cut; start += utf8SliceBytes)
                {
                    if (poll.now())
                        return std::nullopt;
                    text.append (data + start, std::min (utf8SliceBytes, cut - start));
                }
                return text;
            }
        }
        return plainText (bytes.getData(), bytes.getSize()).toStdString();
    }

    /** An entry name as the package compares them: without regard to case. */
    std::string foldedName (std::string_view name)
    {
        std::string folded (name);
        bool ascii = true;
        for (auto& c : folded)
        {
            ascii = ascii && (std::uint8_t) c < 0x80;
            if (c >= 'A' && c <= 'Z')
                c = (char) (c - 'A' + 'a');
        }
        // The framework's case folding walks a sequence by its first byte without a bound, and
        // would fold an overlong form into the character it stands for, so a name that is not
        // well-formed (a crafted package) keeps the ASCII folding alone.
        if (ascii || name.find ('\0') != std::string_view::npos || ! platform::isWellFormedUtf8 (name))
            return folded;
        return juce::String::fromUTF8 (name.data(), (int) name.size()).toLowerCase().toStdString();
    }

    /** The package's entries by folded name, built once: a package may name its main part a
        million times over, and the framework's lookup walks every entry for each name. */
    std::unordered_map<std::string, int> entriesByName (juce::ZipFile& zip, StopPoll& poll)
    {
        std::unordered_map<std::string, int> entries;
        entries.reserve ((std::size_t) juce::jmax (0, zip.getNumEntries()));
        for (int i = 0; i < zip.getNumEntries() && ! poll.step(); ++i)
            if (const auto* entry = zip.getEntry (i))
                entries.emplace (foldedName (entry->filename.toStdString()), i);   // the first of equal names
        return entries;
    }

    int indexOf (const std::unordered_map<std::string, int>& entries, std::string_view name)
    {
        const auto found = entries.find (foldedName (name));
        return found == entries.end() ? -1 : found->second;
    }

    /** The part the package's relationships name as the office document, else the usual name;
        -1 when there is none or when stopped. */
    int mainPartIndex (juce::ZipFile& zip, StopPoll& poll)
    {
        const auto entries = entriesByName (zip, poll);
        const auto relationships = indexOf (entries, "_rels/.rels");
        if (relationships >= 0)
        {
            const auto xml = entryText (zip, relationships, poll).value_or (std::string());
            // Each search starts past the tag before it, so the part is read once.
            for (auto p = xml.find ("<Relationship"), end = p; p != std::string::npos; p = xml.find ("<Relationship", end))
            {
                if (poll.step())
                    return -1;
                end = xml.find ('>', p);
                if (end == std::string::npos)
                    break;
                const std::string_view tag (xml.data() + p, end - p);
                if (! endsWithText (attributeOf (tag, "Type"), "/officeDocument"))
                    continue;

                auto target = attributeOf (tag, "Target");
                while (! target.empty() && target.front() == '/')
                    target.remove_prefix (1);
                const auto index = indexOf (entries, target);
                if (index >= 0)
                    return index;
            }
        }
        return poll.isStopped() ? -1 : indexOf (entries, "word/document.xml");
    }

    /** "&amp;", "&#233;" and the like as their characters; anything else stays as written. */
    void appendDecoded (std::string_view text, std::string& out)
    {
        static const std::pair<std::string_view, char> named[] = { { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' },
                                                                    { "quot;", '"' }, { "apos;", '\'' } };
        for (std::size_t i = 0; i < text.size();)
        {
            if (text[i] != '&')
            {
                out.push_back (text[i++]);
                continue;
            }
            const auto rest = text.substr (i + 1);
            bool done = false;
            for (const auto& [name, c] : named)
                if (rest.substr (0, name.size()) == name)
                {
                    out.push_back (c);
                    i += 1 + name.size();
                    done = true;
                    break;
                }

            const auto semicolon = rest.find (';');
            if (! done && ! rest.empty() && rest[0] == '#' && semicolon != std::string_view::npos && semicolon < 10)
            {
                const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
                const auto digits = rest.substr (hex ? 2 : 1, semicolon - (hex ? 2 : 1));
                std::uint32_t value = 0;
                bool valid = ! digits.empty();
                for (const char d : digits)
                {
                    const int v = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) d);
                    valid = valid && v >= 0 && (hex || v < 10);
                    value = value * (hex ? 16u : 10u) + (std::uint32_t) juce::jmax (0, v);
                }
                if (valid && value > 0 && value < 0x110000 && ! (value >= 0xd800 && value < 0xe000))
                {
                    platform::appendUtf8 (out, value < 0x20 ? U' ' : (char32_t) value);
                    i += 2 + semicolon;
                    done = true;
                }
            }
            if (! done)
                out.push_back (text[i++]);
        }
    }

    /** The main part's text: w:t runs joined as written (a word may span several runs), with a
        space for each paragraph end, line break, carriage return and tab. The fallback content
        kept for older readers repeats what its alternative holds, so it is passed over. */
    std::string documentPartText (const std::string& xml, StopPoll& poll)
    {
        std::string result;
        bool inRun = false;
        int fallbackDepth = 0;
        for (std::size_t p = 0; p < xml.size() && ! poll.step();)
        {
            const auto lt = xml.find ('<', p);
            if (inRun && fallbackDepth == 0)
                appendDecoded (std::string_view (xml).substr (p, (lt == std::string::npos ? xml.size() : lt) - p), result);
            if (lt == std::string::npos)
                break;
            const auto gt = xml.find ('>', lt);
            if (gt == std::string::npos)
                break;

            std::string_view tag (xml.data() + lt + 1, gt - lt - 1);
            const bool closing = ! tag.empty() && tag.front() == '/';
            const bool empty = ! tag.empty() && tag.back() == '/';
            if (closing)
                tag.remove_prefix (1);
            const auto name = tag.substr (0, tag.find_first_of (" \t\r\n/"));

            if (name == "w:t")
                inRun = ! closing && ! empty;
            else if (name == "mc:Fallback" && ! empty)
                fallbackDepth = juce::jmax (0, fallbackDepth + (closing ? -1 : 1));
            else if (fallbackDepth == 0 && ((closing && name == "w:p") || (! closing && (name == "w:br" || name == "w:tab" || name == "w:cr"))))
                result.push_back (' ');
            else if (fallbackDepth == 0 && ! closing && name == "w:noBreakHyphen")
                result.push_back ('-');
            p = gt + 1;
        }
        return result;
    }
}

//==============================================================================
bool readBounded (juce::InputStream& in, std::size_t limit, std::size_t chunk, juce::MemoryBlock& out,
                  const StopCheck& stopped, std::size_t expected)
{
    // The block grows by doubling (never past the limit and one piece), and each piece is read
    // straight into it: growing it by a piece at a time copied a 60 MiB entry a thousand times.
    out.reset();
    std::size_t total = 0;

    // Room for the size the source declares, where it declares one, so an honest source is
    // read without growing the block: one growth of tens of megabytes takes a copy's time in
    // which no stop is asked. A lying size costs untouched address space, given back at the end.
    if (expected > 0)
        out.setSize (juce::jmin (expected, limit) + chunk);

    for (;;)
    {
        if (stopped && stopped())
        {
            out.reset();
            return false;
        }

        if (out.getSize() < total + chunk)
            out.setSize (juce::jmin (juce::jmax (out.getSize() * 2, total + chunk), limit + chunk));

        const int got = in.read (static_cast<char*> (out.getData()) + total, (int) chunk);
        if (got <= 0)
        {
            out.setSize (total);
            return true;
        }

        total += (std::size_t) got;
        if (total > limit)
        {
            out.reset();
            return false;
        }
    }
}

std::string wordRunsOf (const std::string& xml)
{
    return wordRunsOf (xml, {});
}

std::string wordRunsOf (const std::string& xml, const StopCheck& stopped)
{
    StopPoll poll (stopped);
    std::string result;
    std::size_t p = 0;
    for (;;)
    {
        if (poll.step())
            return {};

        // "<w:t" opens a run only when its name ends there: w:tab, w:tbl, w:tc... are passed over.
        auto start = xml.find ("<w:t", p);
        while (start != std::string::npos && start + 4 < xml.size()
               && ! (xml[start + 4] == '>' || xml[start + 4] == ' ' || xml[start + 4] == '\t'
                     || xml[start + 4] == '\n' || xml[start + 4] == '\r'))
            start = xml.find ("<w:t", start + 1);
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
        p = close;
    }
}

juce::String plainText (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return fromUtf16 (bytes, size);

    // The text ends at its first zero byte anyway; cutting there keeps the decoder from reading
    // a broken sequence past the end.
    std::size_t length = 0;
    while (length < size && bytes[length] != 0)
        ++length;
    size = length;

    // The framework's decoder skips one mark and then reads a byte past an empty rest, so the
    // marks are skipped here (any number of them: each is an invisible character).
    while (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (size == 0)
        return {};

    const std::string_view text (reinterpret_cast<const char*> (bytes), size);
    if (platform::isWellFormedUtf8 (text))
        return juce::String::fromUTF8 (text.data(), (int) textCutPoint (text.data(), size, maxTextBytes));

    // Bytes shaped like UTF-8 whose characters are overlong, surrogates and the like would pass
    // the framework's check and make a string that overruns its buffer when copied. They come
    // from a careless UTF-8 writer (a zero as C0 80, a character past U+FFFF as two surrogates),
    // hardly ever from a Windows-1252 text, whose accented letters rarely fall into such shapes,
    // so they are read as UTF-8 with U+FFFD in place of each ill-formed stretch: the rest of the
    // text keeps its characters, where Windows-1252 would garble every one past ASCII.
    if (juce::CharPointer_UTF8::isValidString (text.data(), (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max())))
    {
        const auto replaced = wellFormedUtf8 (text, maxTextBytes);
        return juce::String::fromUTF8 (replaced.data(), (int) replaced.size());
    }

    // One byte of Windows-1252 can take three in UTF-8.
    return capText (juce::String::createStringFromData (bytes, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max())));
}

juce::String docxText (const void* data, std::size_t size)
{
    return docxText (data, size, {});
}

juce::String docxText (const void* data, std::size_t size, const StopCheck& stopped)
{
    try
    {
        StopPoll poll (stopped);
        juce::MemoryInputStream stream (data, size, false);
        juce::ZipFile zip (&stream, false);

        const auto main = mainPartIndex (zip, poll);
        bool mainRefused = false;
        if (main >= 0)
        {
            const auto xml = entryText (zip, main, poll);
            mainRefused = ! xml.has_value();
            const auto text = xml.has_value() ? documentPartText (*xml, poll) : std::string();
            if (poll.isStopped())
                return {};
            if (! isBlank (text))
                return fromUtf8Capped (text);
        }

        // A package without a readable main part: the first entry named like one, whatever it holds.
        for (int i = 0; i < zip.getNumEntries() && ! poll.isStopped(); ++i)
        {
            const auto* entry = zip.getEntry (i);
            if (entry == nullptr || ! entry->filename.contains ("document.xml"))
                continue;

            // A main part refused at the cap would be refused again: it is inflated once.
            juce::MemoryBlock xml;
            if ((i == main && mainRefused) || ! readEntry (zip, i, xml, poll))
                return {};
            const auto text = plainText (xml.getData(), xml.getSize()).toStdString();
            return fromUtf8Capped (wordRunsOf (text, [&poll] { return poll.now(); }));
        }
    }
    catch (const std::bad_alloc&)
    {
    }
    return {};
}

juce::String docText (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const auto word97 = platform::word97::readText (bytes, size, maxDocumentBytes);
    if (word97.outcome == platform::word97::Outcome::encrypted)
        return {};
    if (word97.outcome == platform::word97::Outcome::read)
        return isBlank (word97.utf8) ? juce::String() : fromUtf8Capped (word97.utf8);

    // Not a Word 97 file: its printable byte runs.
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
    if (run.size() > 4)
        result.append (run);
    return fromUtf8Capped (result);
}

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
        p = et;
    }
}

// A document the library opens is read by it alone: the scans would read the syntax of a
// locked or image-only document as its words.
juce::String pdfTextFrom (const ChildText& library, const void* data, std::size_t size)
{
    using Outcome = ChildText::Outcome;
    if (library.outcome == Outcome::locked || library.outcome == Outcome::failed || library.outcome == Outcome::stopped)
        return pdfFailureText;
    if (library.outcome == Outcome::text)
    {
        const auto text = wellFormedUtf8 (library.text, maxTextBytes);
        if (! isBlank (text))
            return juce::String::fromUTF8 (text.data(), (int) text.size());
        const auto strings = pdfStrings (data, size);
        return isBlank (strings) ? juce::String (pdfFailureText) : fromBytes (strings);
    }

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
                if (run.size() >= 4)
                    result.append (run).push_back (' ');
                run.clear();
            }
        }
    }

    return result.empty() ? juce::String (pdfFailureText) : fromBytes (result);
}

juce::String pdfText (const void* data, std::size_t size, const StopCheck& stopped)
{
    try
    {
        // Without the program the library is not used at all: in this process nothing could
        // stop it or bound its memory.
        ChildText library;
        library.outcome = ChildText::Outcome::notOpened;
        const auto program = pdfTextProgram();
        if (! program.empty() && size > 0)
            library = readPdfInChild (program, data, size, maxTextBytes, stopped);
        return pdfTextFrom (library, data, size);
    }
    catch (const std::bad_alloc&)
    {
        return pdfFailureText;
    }
}

juce::String pdfText (const void* data, std::size_t size)
{
    return pdfText (data, size, {});
}

//==============================================================================
std::size_t textCutPoint (const char* utf8, std::size_t size, std::size_t cap) noexcept
{
    if (size <= cap)
        return size;
    // The first byte left out must begin a character, so no character is cut in two.
    auto cut = cap;
    while (cut > 0 && ((std::uint8_t) utf8[cut] & 0xc0) == 0x80)
        --cut;
    return cut;
}

std::string wellFormedUtf8 (std::string_view bytes, std::size_t maxBytes)
{
    static constexpr char replacement[] = "\xef\xbf\xbd";
    std::string out;
    out.reserve (std::min (bytes.size(), maxBytes));

    for (std::size_t i = 0; i < bytes.size();)
    {
        const auto step = platform::utf8StepAt (bytes, i);
        const auto length = step.wellFormed ? step.length : sizeof (replacement) - 1;
        if (out.size() + length > maxBytes)
            break;

        if (bytes[i] == 0)
            out.push_back (' ');
        else if (step.wellFormed)
            out.append (bytes.data() + i, length);
        else
            out.append (replacement);
        i += step.length;
    }
    return out;
}

juce::String capText (const juce::String& text)
{
    const auto bytes = text.getNumBytesAsUTF8();
    if (bytes <= maxTextBytes)
        return text;
    const auto* utf8 = text.toRawUTF8();
    return juce::String::fromUTF8 (utf8, (int) textCutPoint (utf8, bytes, maxTextBytes));
}

//==============================================================================
juce::String extractWordDocumentText (const juce::File& file)
{
    return extractWordDocumentText (file, {});
}

juce::String extractWordDocumentText (const juce::File& file, const StopCheck& stopped)
{
    juce::String text;
    const auto extension = platform::extensionOf (file.getFullPathName());
    if (extension == ".docx" || extension == ".doc")
        if (const auto bytes = readDocument (file))
            text = extension == ".docx" ? docxText (bytes->getData(), bytes->getSize(), stopped)
                                        : docText (bytes->getData(), bytes->getSize());

    return text.isEmpty() ? juce::String (wordFailureText) : text;
}

juce::String extractPdfText (const juce::File& file, const StopCheck& stopped)
{
    const auto bytes = readDocument (file);
    return bytes ? pdfText (bytes->getData(), bytes->getSize(), stopped) : juce::String (pdfFailureText);
}

juce::String extractPdfText (const juce::File& file)
{
    return extractPdfText (file, {});
}

juce::String extractText (const juce::File& file, const StopCheck& stopped)
{
    const auto extension = platform::extensionOf (file.getFullPathName());
    if (extension == ".doc" || extension == ".docx")
        return extractWordDocumentText (file, stopped);
    if (extension == ".pdf")
        return extractPdfText (file, stopped);

    const auto bytes = readDocument (file);
    return bytes ? plainText (bytes->getData(), bytes->getSize()) : juce::String();
}

juce::String extractText (const juce::File& file)
{
    return extractText (file, {});
}
}
