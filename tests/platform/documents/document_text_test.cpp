#include <gtest/gtest.h>

#include "platform/documents/DocumentText.h"
#include "platform/documents/CompoundFile.h"
#include "platform/documents/PackageFixtures.h"
#include "platform/Utf8.h"
#include "support/TestData.h"

#include <ctime>
#include <chrono>
#include <vector>
#include <unistd.h>

namespace document_text_test
{

namespace
{
    juce::File scratch (const juce::String& relativePath)
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reader-documents")
                     .getChildFile (relativePath);
        f.getParentDirectory().createDirectory();
        return f;
    }

    juce::File write (const juce::String& relativePath, const std::string& bytes)
    {
        return packagefixtures::writeBytes (scratch (relativePath), bytes);
    }

    using packagefixtures::zipOf;   // the entries in the given order

    const std::string helloWorldXml =
        R"(<?xml version="1.0"?><w:document><w:body><w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:tab/></w:r>)"
        R"(<w:tbl><w:tr><w:tc></w:tc></w:tr></w:tbl><w:r><w:t xml:space="preserve">world</w:t></w:r></w:p></w:body></w:document>)";

    std::string bytes (std::initializer_list<std::string> parts)
    {
        std::string s;
        for (const auto& p : parts)
            s += p;
        return s;
    }

    const std::string zero (1, '\0');

    /** The scans as first written: after a missing closing token the search restarts one
        character later. Quadratic; for comparison on small inputs only. */
    std::string literalWordRuns (const std::string& xml)
    {
        std::string result;
        std::size_t p = 0;
        for (;;)
        {
            auto start = xml.find ("<w:t", p);
            while (start != std::string::npos && start + 4 < xml.size()
                   && ! (xml[start + 4] == '>' || std::isspace ((unsigned char) xml[start + 4])))
                start = xml.find ("<w:t", start + 1);
            if (start == std::string::npos || start + 4 >= xml.size())
                return result;
            const auto gt = xml.find ('>', start + 4);
            if (gt == std::string::npos)
                return result;
            const auto close = xml.find ("</w:t>", gt + 1);
            if (close == std::string::npos) { p = start + 1; continue; }
            result.append (xml, gt + 1, close - gt - 1).push_back (' ');
            p = close;
        }
    }

    std::string literalPdfStrings (const std::string& text)
    {
        std::string result;
        for (std::size_t p = 0;;)
        {
            const auto bt = text.find ("BT", p);
            if (bt == std::string::npos)
                return result;
            const auto et = text.find ("ET", bt);
            if (et == std::string::npos) { p = bt + 1; continue; }
            const auto block = text.substr (bt + 2, et - bt - 2);
            for (std::size_t q = 0;;)
            {
                const auto open = block.find ('(', q);
                if (open == std::string::npos)
                    break;
                const auto close = block.find (')', open);
                if (close == std::string::npos) { q = open + 1; continue; }
                result.append (block, open + 1, close - open - 1).push_back (' ');
                q = close;
            }
            p = et;
        }
    }
}

TEST (ReaderDocuments, ExtractorsTakeWhatLooksLikeText)
{
    using namespace documenttext;
    struct Case { const char* name; std::string input; juce::String (*extract) (const void*, std::size_t); juce::String expected; };

    const Case cases[] = {
        { "docx runs, tab and xml:space", zipOf ({ { "word/document.xml", helloWorldXml } }), docxText, "Hello world " },
        // A package without its usual main part: the first entry named like one, as written.
        { "docx entities kept", zipOf ({ { "custom/document.xml", "<w:t>a&amp;b</w:t><w:t\n>c</w:t>" } }), docxText, "a&amp;b c " },
        { "docx relationships first", zipOf ({ { "word/_rels/document.xml.rels", "<Relationships/>" },
                                                { "other/document.xml", helloWorldXml } }), docxText, "" },
        { "docx only relationships", zipOf ({ { "word/_rels/document.xml.rels", "<Relationship Target=\"x\"/>" } }), docxText, "" },
        { "docx not a zip", helloWorldXml, docxText, "" },
        // A target cut inside a character names no part: the usual main part is read.
        { "docx target cut inside a character",
          zipOf ({ { "_rels/.rels", "<Relationship Type=\"x/officeDocument\" Target=\"word/\xc3\"/>" },
                   { "word/document.xml", helloWorldXml } }), docxText, "Hello world " },
        { "docx start tag never closed", zipOf ({ { "custom/document.xml", "<w:t>one</w:t><w:t" } }), docxText, "one " },
        { "doc runs of 3, 11 and 7", bytes ({ zero, "abc", zero, "hello world", zero, "1234567" }), docText, "hello world 1234567" },
        { "doc tab kept, line ends as spaces", bytes ({ "ab\tcd\r\nef", zero, "xyz" }), docText, "ab\tcd  ef " },
        { "doc nothing printable enough", bytes ({ "abcd", zero, "wxyz" }), docText, "" },
        { "pdf block strings", "%PDF BT /F1 12 Tf (Hello) Tj (World) Tj ET", pdfText, "Hello World " },
        { "pdf escapes", R"(BT (a\nb\(c) (d\) e) ET)", pdfText, "a b(c d\\ " },
        { "pdf zero byte before BT", bytes ({ "%PDF-1.4\n", zero, "BT (hidden) ET\x01trailer\n%%EOF\n" }), pdfText,
          "%PDF-1.4  BT (hidden) ET " },
        { "pdf final run dropped", bytes ({ "\x01stream", zero, "tail" }), pdfText, "stream " },
        { "pdf nothing", bytes ({ zero, "ab" }), pdfText, pdfFailureText },
        { "pdf blank strings, no runs", "BT ( ) ET", pdfText, "  " },
        { "pdf high bytes as Latin-1", "BT (caf\xe9) ET", pdfText, juce::String::fromUTF8 ("caf\xc3\xa9 ") },
        { "text UTF-8", "gr\xc3\xbc\xc3\x9f" "e", plainText, juce::String::fromUTF8 ("gr\xc3\xbc\xc3\x9f" "e") },
        { "text Windows-1252", "caf\xe9", plainText, juce::String::fromUTF8 ("caf\xc3\xa9") },
        { "text UTF-16 with mark", std::string ("\xff\xfeh\0i\0", 6), plainText, "hi" },
        { "text ends at a zero byte", bytes ({ "ok", zero, "\xf0" }), plainText, "ok" },
        { "text that is only a byte-order mark", "\xef\xbb\xbf", plainText, "" },
        { "text with two marks", "\xef\xbb\xbf\xef\xbb\xbfhi", plainText, "hi" },
        { "text with a mark, then Windows-1252", "\xef\xbb\xbf" "caf\xe9", plainText, juce::String::fromUTF8 ("caf\xc3\xa9") },
    };

    for (const auto& c : cases)
    {
        // A buffer of exactly the input's size, so a sanitizer sees any read past its end.
        const std::vector<char> exact (c.input.begin(), c.input.end());
        EXPECT_EQ (c.extract (exact.data(), exact.size()), c.expected) << c.name;
    }
}

TEST (ReaderDocuments, FilesAreChosenByTheExtensionAfterTheLastSeparator)
{
    struct Case { const char* path; std::string content; juce::String expected; };
    const auto docx = zipOf ({ { "word/document.xml", helloWorldXml } });
    const Case cases[] = {
        { "a/notes.TXT",       "plain words",                        "plain words" },
        { "a/table.csv",       "x,y",                                "x,y" },
        { "a/no-extension",    "as text",                            "as text" },
        { "a.v2/README",       "dot in the folder",                  "dot in the folder" },
        { "a/report.DOCX",     docx,                                 "Hello world " },
        { "a/report.docx",     "not a zip",                          documenttext::wordFailureText },
        { "a/old.Doc",         bytes ({ zero, "hello world", zero }), "hello world " },
        { "a/scan.PDF",        "BT (Hello) ET",                      "Hello " },
        { "a/empty.doc",       "",                                   documenttext::wordFailureText },
        { "a/empty.pdf",       "",                                   documenttext::pdfFailureText },
        { "a/empty.txt",       "",                                   "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (documenttext::extractText (write (c.path, c.content)), c.expected) << c.path;

    EXPECT_EQ (documenttext::extractWordDocumentText (write ("a/other.rtf", "{\\rtf1 words}")), documenttext::wordFailureText);
    EXPECT_EQ (documenttext::extractPdfText (scratch ("a/missing.pdf")), documenttext::pdfFailureText);
}

TEST (ReaderDocuments, ScansStayLinearOnUnclosedTokens)
{
    std::string openRuns, openBlocks, openStrings;
    for (int k = 0; k < 1024 * 1024 / 5; ++k)
        openRuns += "<w:t>";
    for (int k = 0; k < 1024 * 1024 / 3; ++k)
        openBlocks += "BT ";
    openStrings = "BT " + std::string (1024 * 1024, '(') + " ET";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ (documenttext::wordRunsOf (openRuns), "");
    EXPECT_EQ (documenttext::pdfStrings (openBlocks.data(), openBlocks.size()), "");
    EXPECT_EQ (documenttext::pdfStrings (openStrings.data(), openStrings.size()), "");
    EXPECT_EQ (documenttext::pdfText (openStrings.data(), openStrings.size()), documenttext::pdfFailureText);
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 5.0);

    // On small inputs the scans give what the restarting scans give.
    for (const auto* input : { &openRuns, &openBlocks, &openStrings })
    {
        const auto prefix = input->substr (0, 10000);
        EXPECT_EQ (documenttext::wordRunsOf (prefix), literalWordRuns (prefix));
        EXPECT_EQ (documenttext::pdfStrings (prefix.data(), prefix.size()), literalPdfStrings (prefix));
    }

    const std::string mixed = "<w:t>a<w:t>b</w:t><w:tab/><w:t x>c</w:t><w:t>d BT (x) (y ET BT (z) ET BT (q";
    EXPECT_EQ (documenttext::wordRunsOf (mixed), literalWordRuns (mixed));
    EXPECT_EQ (documenttext::pdfStrings (mixed.data(), mixed.size()), literalPdfStrings (mixed));
    EXPECT_EQ (documenttext::pdfStrings (mixed.data(), mixed.size()), "x z ");
}

TEST (ReaderDocuments, ReadsStopAtTheCap)
{
    // An endless entry stream: refused once more than the limit has come, one piece later at most.
    struct Endless : juce::InputStream
    {
        std::size_t delivered = 0;
        juce::int64 getTotalLength() override { return -1; }
        bool isExhausted() override { return false; }
        int read (void* dest, int n) override { std::memset (dest, 'a', (size_t) n); delivered += (size_t) n; return n; }
        juce::int64 getPosition() override { return (juce::int64) delivered; }
        bool setPosition (juce::int64) override { return false; }
    };

    Endless endless;
    juce::MemoryBlock out;
    EXPECT_FALSE (documenttext::readBounded (endless, 1000000, 65536, out));
    EXPECT_LE (endless.delivered, 1000000u + 65536u);
    EXPECT_EQ (out.getSize(), 0u);

    juce::MemoryInputStream small ("short", 5, false);
    EXPECT_TRUE (documenttext::readBounded (small, 5, 2, out));
    EXPECT_EQ (out.toString(), "short");

    // Files above the cap are refused before they are read: the text's error, the Word and PDF
    // messages. The file is sparse, so it costs no disk.
    for (const char* name : { "c/huge.txt", "c/huge.docx", "c/huge.pdf" })
    {
        const auto f = write (name, "BT (x) ET");
        ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), (off_t) documenttext::maxDocumentBytes + 1), 0);
        const auto text = documenttext::extractText (f);
        EXPECT_TRUE (text.isEmpty() || text == documenttext::wordFailureText || text == documenttext::pdfFailureText) << name;
    }

    // An entry that inflates past the cap gives the Word message.
    struct Zeros : juce::InputStream
    {
        juce::int64 size, position = 0;
        explicit Zeros (juce::int64 n) : size (n) {}
        juce::int64 getTotalLength() override { return size; }
        bool isExhausted() override { return position >= size; }
        int read (void* dest, int n) override
        {
            const auto k = (int) juce::jmin ((juce::int64) n, size - position);
            std::memset (dest, ' ', (size_t) juce::jmax (0, k));
            position += juce::jmax (0, k);
            return juce::jmax (0, k);
        }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64 p) override { position = p; return true; }
    };

    juce::ZipFile::Builder builder;
    builder.addEntry (new Zeros ((juce::int64) documenttext::maxDocumentBytes + 1), 9, "word/document.xml", juce::Time());
    juce::MemoryOutputStream zipped;
    builder.writeToStream (zipped, nullptr);
    EXPECT_LT (zipped.getDataSize(), 1000000u);
    EXPECT_EQ (documenttext::docxText (zipped.getData(), zipped.getDataSize()), "");
}

namespace
{
    std::string documentFixture (const char* name)
    {
        juce::MemoryBlock block;
        juce::File (TAVRO_TEST_DATA_DIR).getChildFile ("documents").getChildFile (name).loadFileAsData (block);
        return std::string ((const char*) block.getData(), block.getSize());
    }

    /** The text with its spacing made single, as the reader's words would run. */
    juce::String singleSpaced (const juce::String& text)
    {
        auto words = juce::StringArray::fromTokens (text, " ", "");
        words.removeEmptyStrings();
        return words.joinIntoString (" ");
    }

    /** Where the Word 97 file information block starts in a fixture: its mark at a sector start. */
    std::size_t fibOffset (const std::string& doc)
    {
        for (std::size_t at = 512; at + 0x1aa < doc.size(); at += 512)
            if ((std::uint8_t) doc[at] == 0xec && (std::uint8_t) doc[at + 1] == 0xa5)
                return at;
        return 0;
    }
}

TEST (ReaderDocuments, RealDocumentsReadAsTheirText)
{
    // Written by LibreOffice from one page: a heading, a word split by bold, a link (whose
    // address must not be read), a table and a line break.
    const juce::String page = juce::String::fromUTF8 (
        "Reader fixture The quick brown fox jumps over the lazy dog. Splitwordhere and caf\xc3\xa9 na\xc3\xafve "
        "\xe2\x80\x9cquoted\xe2\x80\x9d text. A link to the example page ends. cellone celltwo Line break and tab.");
    const juce::String plain = juce::String::fromUTF8 (
        "Reader fixture The quick brown fox jumps over the lazy dog. Splitwordhere and caf\xc3\xa9 na\xc3\xafve "
        "\xe2\x80\x9cquoted\xe2\x80\x9d text.");

    struct Case { const char* file; juce::String expected; };
    const Case cases[] = {
        { "reader-fixture.docx", page },
        { "reader-fixture.doc",  page },
        { "reader-fixture.pdf",  plain },
        { "locked.pdf",          documenttext::pdfFailureText },   // needs a password
        { "picture-only.pdf",    documenttext::pdfFailureText },   // a page with a picture and no text
    };
    for (const auto& c : cases)
    {
        const auto f = write (juce::String ("d/") + c.file, documentFixture (c.file));
        EXPECT_EQ (singleSpaced (documenttext::extractText (f)), c.expected) << c.file;
    }
}

TEST (ReaderDocuments, TheMainPartIsReadAsItsParagraphs)
{
    struct Case { const char* name; std::string xml; juce::String expected; };
    const Case cases[] = {
        { "a word over two runs", "<w:p><w:r><w:t>Split</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>word</w:t></w:r></w:p>"
                                  "<w:p><w:r><w:t>next</w:t></w:r></w:p>", "Splitword next " },
        { "breaks between words", "<w:p><w:r><w:t>a</w:t><w:br/><w:t>b</w:t><w:cr/><w:t>c</w:t><w:tab/><w:t>d</w:t></w:r></w:p>", "a b c d " },
        { "references decoded",   "<w:p><w:r><w:t>caf&#233; &amp; &#x201C;x&#x201D; &lt;&bogus;&#xD800;</w:t></w:r></w:p>",
                                  juce::String::fromUTF8 ("caf\xc3\xa9 & \xe2\x80\x9cx\xe2\x80\x9d <&bogus;&#xD800; ") },
        { "codes, deletions and fallbacks left out",
                                  "<w:p><w:r><w:instrText> HYPERLINK \"x\" </w:instrText></w:r><w:r><w:delText>gone</w:delText></w:r>"
                                  "<mc:AlternateContent><mc:Choice><w:t>box</w:t></mc:Choice><mc:Fallback><w:t>box</w:t></mc:Fallback>"
                                  "</mc:AlternateContent><w:r><w:t xml:space=\"preserve\"> kept</w:t><w:noBreakHyphen/><w:t>on</w:t></w:r></w:p>",
                                  "box kept-on " },
        { "start tag never closed", "<w:p><w:t>one</w:t><w:t", "one" },
    };
    for (const auto& c : cases)
    {
        const auto package = zipOf ({ { "word/document.xml", c.xml } });
        EXPECT_EQ (documenttext::docxText (package.data(), package.size()), c.expected) << c.name;
    }

    // The part the package's relationships name wins over the usual name.
    const auto named = zipOf ({
        { "_rels/.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/officeDocument\" Target=\"/main/body.xml\"/></Relationships>" },
        { "word/document.xml", "<w:p><w:t>decoy</w:t></w:p>" },
        { "main/body.xml", "<w:p><w:t>chosen</w:t></w:p>" } });
    EXPECT_EQ (documenttext::docxText (named.data(), named.size()), "chosen ");
}

TEST (ReaderDocuments, DamagedWordFilesAreRefusedOrScanned)
{
    const auto doc = documentFixture ("reader-fixture.doc");
    const auto fib = fibOffset (doc);
    ASSERT_GT (fib, 0u);

    // Encrypted: no text, so the Word message, rather than the file's byte runs.
    auto encrypted = doc;
    encrypted[fib + 0x0b] = (char) (encrypted[fib + 0x0b] | 0x01);
    EXPECT_EQ (documenttext::docText (encrypted.data(), encrypted.size()), "");
    EXPECT_EQ (documenttext::extractText (write ("e/locked.doc", encrypted)), documenttext::wordFailureText);

    // A piece table that points past its stream: the file is scanned as bytes, like any file
    // that is no compound file at all (the signature's first byte is not printable either way).
    auto broken = doc;
    for (int i = 0; i < 4; ++i)
        broken[fib + 0x1a2 + (std::size_t) i] = (char) 0x7f;
    auto unsigned_ = broken;
    unsigned_[0] = 0;
    EXPECT_EQ (documenttext::docText (broken.data(), broken.size()), documenttext::docText (unsigned_.data(), unsigned_.size()));

    // Single-byte pieces: the same piece pointed at its bytes as Windows-1252 text, whose zero
    // bytes vanish and whose 0x93 is a left quotation mark.
    const auto clx = doc.find (std::string ("\x02\x10\0\0\0\0\0\0\0", 9));
    ASSERT_NE (clx, std::string::npos);
    const auto textAt = (std::size_t) platform::cfb::littleU32 ((const std::uint8_t*) doc.data() + clx + 15);
    ASSERT_EQ (doc.substr (fib + textAt, 4), std::string ("R\0e\0", 4));
    auto singleBytes = doc;
    const auto fc = (std::uint32_t) (0x40000000u | (textAt * 2));
    for (int i = 0; i < 4; ++i)
        singleBytes[clx + 15 + (std::size_t) i] = (char) ((fc >> (8 * i)) & 0xff);
    singleBytes[fib + textAt + 1] = (char) 0x93;
    EXPECT_TRUE (singleSpaced (documenttext::docText (singleBytes.data(), singleBytes.size()))
                     .startsWith (juce::String::fromUTF8 ("R\xe2\x80\x9c" "eader fixture The quick brown fox")));

    // Cut short anywhere: never a crash, never the text of bytes that are not there.
    for (std::size_t length : { (std::size_t) 0, (std::size_t) 600, doc.size() / 2, doc.size() - 1 })
    {
        const std::vector<char> part (doc.begin(), doc.begin() + (std::ptrdiff_t) length);
        EXPECT_FALSE (documenttext::docText (part.data(), part.size()).contains ("example page")) << length;
    }
}

TEST (ReaderDocuments, TextsAreCutAtTheCapOnACharacterBoundary)
{
    // "é" is two bytes, "€" three, "𝄞" four: a cut inside one goes back to its start.
    struct Case { std::string text; std::size_t cap, expected; };
    const Case cases[] = {
        { "abc",                           3, 3 },
        { "abcd",                          3, 3 },
        { "ab\xc3\xa9",                    3, 2 },
        { "ab\xc3\xa9",                    4, 4 },
        { "a\xe2\x82\xac" "b",             2, 1 },
        { "a\xe2\x82\xac" "b",             3, 1 },
        { "a\xe2\x82\xac" "b",             4, 4 },
        { "\xf0\x9d\x84\x9e" "x",          3, 0 },
        { "\xf0\x9d\x84\x9e" "x",          4, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (documenttext::textCutPoint (c.text.data(), c.text.size(), c.cap), c.expected) << c.text << " " << c.cap;

    // Files under the size cap whose text is larger: UTF-16 CJK takes three bytes a character
    // in UTF-8, Windows-1252's euro sign three for one. 2^26 is not a multiple of three, so the
    // cut falls inside a character.
    const auto characters = documenttext::maxTextBytes / 3 + 4096;
    std::string utf16 (2 * characters + 2, '\x4e');
    for (std::size_t i = 0; i < utf16.size(); i += 2)
        utf16[i] = '\x00';
    utf16[0] = '\xff';
    utf16[1] = '\xfe';
    std::string euros (characters, '\x80');
    euros[0] = 'x';   // not UTF-8: read as Windows-1252

    for (const auto* bytes : { &utf16, &euros })
    {
        const auto text = documenttext::extractText (write ("f/large.txt", *bytes));
        const auto size = text.getNumBytesAsUTF8();
        EXPECT_LE (size, documenttext::maxTextBytes);
        EXPECT_GT (size, documenttext::maxTextBytes - 4);
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) size + 1));
    }
}

namespace
{
    double threadSeconds()
    {
        timespec now {};
        ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }
}

TEST (ReaderDocuments, ManyRelationshipsFindTheMainPartQuickly)
{
    // A package whose relationships name missing parts as its document a million times over,
    // among thousands of entries: each name is looked up once, in a set.
    struct Case { int entries, relationships; double budgetSeconds; };
    // Budgets far above the lookup's own time (under a second each), which a loaded machine's
    // shared caches still stretch, and far below the seconds to minutes of a scan per name.
    const Case cases[] = { { 3000, 1300000, 12.0 }, { 65535, 500000, 12.0 } };
    for (const auto& c : cases)
    {
        std::string rels = R"(<?xml version="1.0"?><Relationships>)";
        for (int i = 0; i < c.relationships; ++i)
            rels += R"(<Relationship Type="/officeDocument" Target="n"/>)";
        rels += "</Relationships>";

        juce::ZipFile::Builder builder;
        builder.addEntry (new juce::MemoryInputStream (rels.data(), rels.size(), true), 1, "_rels/.rels", juce::Time());
        for (int i = 0; i < c.entries - 2; ++i)
            builder.addEntry (new juce::MemoryInputStream ("x", 1, true), 0, "word/media/p" + juce::String (i), juce::Time());
        builder.addEntry (new juce::MemoryInputStream (helloWorldXml.data(), helloWorldXml.size(), true), 6, "word/document.xml", juce::Time());
        juce::MemoryOutputStream zipped;
        builder.writeToStream (zipped, nullptr);

        // The budget is the work's own processor time, not the wall's.
        const auto start = threadSeconds();
        const auto text = documenttext::docxText (zipped.getData(), zipped.getDataSize());
        [[maybe_unused]] const auto seconds = threadSeconds() - start;
        EXPECT_EQ (text.trim(), "Hello world") << c.entries;
#if ! (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
        EXPECT_LT (seconds, c.budgetSeconds) << c.entries;
#endif
    }
}

TEST (ReaderDocuments, AWordPackageReadEndsWhenTheStopCheckAnswers)
{
    // A megabyte of nested fallbacks, deflated to a small package: seconds of inflating and
    // walking tags. The read asks the stop check all along and ends at the ask that says stop.
    std::string xml = "<w:document><w:body>";
    for (int i = 0; i < 1000000; ++i)
        xml += "<mc:Fallback>";
    for (int i = 0; i < 1000000; ++i)
        xml += "</mc:Fallback>";
    xml += "<w:p><w:r><w:t>after</w:t></w:r></w:p></w:body></w:document>";
    const auto file = write ("s/nested.docx", zipOf ({ { "word/document.xml", xml } }));

    int asks = 0;
    const auto readStoppingAt = [&] (int ask)
    {
        asks = 0;
        return documenttext::extractText (file, [&] { return ++asks == ask; });
    };

    EXPECT_EQ (readStoppingAt (0).trim(), "after");
    const int allAsks = asks;
    // The inflation asks once a piece (the part is 27 MB), the walk every few thousand tags.
    EXPECT_GT (allAsks, 400);

    for (const int stopAt : { 1, 2, allAsks / 4, allAsks / 2, allAsks })
    {
        EXPECT_EQ (readStoppingAt (stopAt), documenttext::wordFailureText) << stopAt;
        EXPECT_EQ (asks, stopAt);
    }
}

TEST (ReaderDocuments, OnlyWellFormedUtf8ComesThrough)
{
    // Each ill-formed stretch becomes one U+FFFD: the longest start of a sequence that could
    // still have become a character, or else a single byte.
    const std::string r = "\xef\xbf\xbd";
    struct Case { const char* name; std::string bytes; std::string expected; };
    const Case cases[] = {
        { "plain and accented", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5" },
        { "overlong zero", "a\xc0\x80" "b", "a" + r + r + "b" },
        { "overlong three bytes", "a\xe0\x80\xaf" "b", "a" + r + r + r + "b" },
        { "overlong four bytes", "a\xf0\x8f\xbf\xbf" "b", "a" + r + r + r + r + "b" },
        { "surrogate", "a\xed\xa0\x80" "b", "a" + r + r + r + "b" },
        { "above U+10FFFF", "a\xf4\x90\x80\x80" "b", "a" + r + r + r + r + "b" },
        { "five-byte form", "a\xf8\x88\x80\x80\x80" "b", "a" + r + r + r + r + r + "b" },
        { "stray continuation", "a\x80\xbf" "b", "a" + r + r + "b" },
        { "cut before a letter", "a\xe2\x82" "b", "a" + r + "b" },
        { "cut at the end", "ab\xf0\x9f\x8e", "ab" + r },
        { "never a lead", "a\xfe\xff" "b", "a" + r + r + "b" },
        { "zero byte", std::string ("a\0b", 3), "a b" },
        { "highest character", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (documenttext::wellFormedUtf8 (c.bytes, 1000), c.expected) << c.name;

    // The cap falls before the character, or the replacement, that would cross it.
    EXPECT_EQ (documenttext::wellFormedUtf8 ("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ (documenttext::wellFormedUtf8 ("ab\xff", 4), "ab");
    EXPECT_EQ (documenttext::wellFormedUtf8 ("ab\xff", 5), "ab" + r);
}

namespace
{
    /** The text is well-formed and takes the copies the app makes of it: each sizes its buffer
        by the characters it decodes and copies the bytes, so a string holding an overlong form
        writes past that buffer (the address sanitizer stage shows it). */
    void expectSafeString (const juce::String& text, const char* name)
    {
        EXPECT_TRUE (platform::isWellFormedUtf8 (text.toRawUTF8())) << name;
        EXPECT_EQ ((" " + text).trimStart(), text) << name;
        EXPECT_EQ (text.substring (1).length(), juce::jmax (0, text.length() - 1)) << name;
        EXPECT_EQ (text.toLowerCase().length(), text.length()) << name;
    }
}

TEST (ReaderDocuments, IllFormedUtf8NeverBecomesTheText)
{
    using namespace documenttext;
    const std::string r = "\xef\xbf\xbd";

    // Shaped like UTF-8, so the framework's own check passes most of them: each ill-formed
    // stretch becomes U+FFFD, and the characters around keep their meaning (not Windows-1252).
    // Each comes four times over, so the bytes outgrow what a copy sized by the characters
    // they decode to makes room for.
    struct Case { const char* name; std::string bytes; std::string read; };
    const Case cases[] = {
        { "overlong colon", "\xc0\xba", r + r },
        { "overlong zero", "\xc0\x80", r + r },
        { "overlong three bytes", "\xe0\x80\xba", r + r + r },
        { "overlong four bytes", "\xf0\x80\x80\xba", r + r + r + r },
        { "surrogate", "\xed\xa0\x80", r + r + r },
        { "surrogate pair", "\xed\xa0\xbd\xed\xb8\x80", r + r + r + r + r + r },
        { "beside a well-formed character", "\xc3\xa9 \xc0\xba", "\xc3\xa9 " + r + r },
        // Not UTF-8 to the framework either: Windows-1252, as before.
        { "above U+10FFFF", "\xf4\x9f\xbf\xbf", "\xc3\xb4\xc5\xb8\xc2\xbf\xc2\xbf" },
    };

    const auto fourTimes = [] (const std::string& s) { return s + s + s + s; };
    for (const auto& c : cases)
    {
        const auto bytes = "ab" + fourTimes (c.bytes) + "cd";
        const auto expected = "ab" + fourTimes (c.read) + "cd";
        const std::vector<char> exact (bytes.begin(), bytes.end());
        const auto text = plainText (exact.data(), exact.size());
        EXPECT_EQ (text, juce::String::fromUTF8 (expected.data(), (int) expected.size())) << c.name;
        expectSafeString (text, c.name);

        // The same bytes in a Word package's main part.
        const auto package = zipOf ({ { "word/document.xml", "<w:t>" + bytes + "</w:t>" } });
        const auto word = docxText (package.data(), package.size());
        expectSafeString (word, c.name);
        EXPECT_TRUE (word.startsWith ("ab") && word.endsWith ("cd")) << c.name;
    }

    // The text ends at a zero byte, whatever follows it.
    const std::string zeroFirst ("ab\0\xc0\xba\xc0\xba" "cd", 9);
    EXPECT_EQ (plainText (zeroFirst.data(), zeroFirst.size()), "ab");

    // UTF-16: surrogates are paired into one character, a lone one becomes U+FFFD.
    const std::pair<std::string, std::string> utf16[] = {
        { std::string ("\xff\xfe" "a\0" "\x3d\xd8\x00\xde" "b\0", 10), "a\xf0\x9f\x98\x80" "b" },
        { std::string ("\xfe\xff" "\0a" "\xd8\x3d\xde\x00" "\0b", 10), "a\xf0\x9f\x98\x80" "b" },
        { std::string ("\xff\xfe" "a\0" "\x00\xd8" "b\0", 8), "a" + r + "b" },
        { std::string ("\xff\xfe" "a\0" "\x00\xdc" "\x3d\xd8", 8), "a" + r + r },
        { std::string ("\xff\xfe" "a\0" "\0\0" "b\0", 8), "a" },
    };
    for (const auto& [bytes, expected] : utf16)
    {
        const std::vector<char> exact (bytes.begin(), bytes.end());
        const auto text = plainText (exact.data(), exact.size());
        EXPECT_EQ (text, juce::String::fromUTF8 (expected.data(), (int) expected.size())) << expected;
        expectSafeString (text, "UTF-16");
    }

    // A part name holding an overlong form is not the name it would decode to.
    auto package = zipOf ({ { "_rels/.rels", "<Relationship Type=\"x/officeDocument\" Target=\"word/d:.xml\"/>" },
                            { "word/d@@.xml", "<w:t>hidden</w:t>" },
                            { "word/document.xml", "<w:t>usual</w:t>" } });
    for (auto at = package.find ("d@@"); at != std::string::npos; at = package.find ("d@@", at))
        package.replace (at + 1, 2, "\xc0\xba");
    EXPECT_EQ (docxText (package.data(), package.size()), "usual");
}
}  // namespace document_text_test
