#include <gtest/gtest.h>

#include "effects/dictionary/DictionaryReader.h"
#include "platform/documents/PackageFixtures.h"
#include "platform/documents/PdfFixtures.h"
#include "support/MessagePump.h"

#include <chrono>
#include <sstream>
#include <unistd.h>

namespace reader_loading_test
{

namespace
{
    using LoadClock = std::chrono::steady_clock;

    juce::File writeDocument (const juce::String& name, const std::string& bytes)
    {
        return packagefixtures::writeBytes (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                                .getChildFile ("reader-loading").getChildFile (name), bytes);
    }

    std::string docxOf (const std::string& documentXml)
    {
        return packagefixtures::zipOf ({ { "word/document.xml", documentXml } });
    }

    const std::string letterXml =
        R"(<?xml version="1.0"?><w:document><w:body><w:p><w:r><w:t>Hello</w:t></w:r><w:r><w:tab/></w:r>)"
        R"(<w:r><w:t xml:space="preserve">world</w:t></w:r></w:p></w:body></w:document>)";

    /** Loads through the reader as the dialog's answer would and waits for the text. */
    void load (DictionaryReader& r, const juce::File& f)
    {
        const int before = r.documentLoadsFinished;
        r.loadDocument (f);
        ASSERT_TRUE (test_support::pumpUntil ([&] { return r.documentLoadsFinished > before; }));
    }

    juce::String wordsOf (const DictionaryReader& r)
    {
        juce::StringArray texts;
        for (const auto& w : r.words)
            texts.add (w.text);
        return texts.joinIntoString (" ");
    }

    /** This process's PDF programs, live or waiting to be reaped. */
    int pdfChildren()
    {
        int count = 0;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            if (! entry.getFileName().containsOnly ("0123456789"))
                continue;
            const auto stat = entry.getChildFile ("stat").loadFileAsString().toStdString();
            const auto close = stat.rfind (')');
            if (close == std::string::npos || stat.find ("(tavro-pdf-text)") == std::string::npos)
                continue;
            std::istringstream rest (stat.substr (close + 2));
            char state = 0;
            long parent = 0;
            rest >> state >> parent;
            count += parent == (long) ::getpid() ? 1 : 0;
        }
        return count;
    }

    /** A PDF that keeps its program busy far longer than any test waits. */
    juce::File busyPdf()
    {
        static const auto pdf = pdffixtures::formFanOut (20, 6);
        return writeDocument ("fan-out.pdf", pdf);
    }
}

TEST (ReaderLoading, LoadingReplacesTheWordsOrReportsAnErrorAndKeepsThem)
{
    DictionaryReader r (nullptr);
    r.tokenize ("old words here");
    r.currentIndex = 2;

    load (r, writeDocument ("Letter.DOCX", docxOf (letterXml)));
    EXPECT_EQ (r.documentName, "Letter.DOCX");
    EXPECT_EQ (wordsOf (r), "Hello world");
    EXPECT_EQ (r.currentIndex, 0);
    EXPECT_FALSE (r.reading.load());   // loading does not start reading

    r.readButton.setToggleState (true, juce::sendNotificationSync);
    load (r, writeDocument ("empty.txt", ""));
    EXPECT_EQ (r.documentName, "Error loading file");
    EXPECT_EQ (wordsOf (r), "Hello world");
    EXPECT_TRUE (r.reading.load());

    load (r, writeDocument ("broken.docx", "PK but no archive"));
    EXPECT_EQ (wordsOf (r), "Could not extract text from Word document");

    // Nothing to read: nothing changes, and no load is started.
    const int finished = r.documentLoadsFinished;
    r.loadDocument (juce::File());
    r.loadDocument (writeDocument ("gone.txt", "x").getSiblingFile ("missing.txt"));
    r.loadDocument (writeDocument ("x.txt", "x").getParentDirectory());
    test_support::pumpFor (50);
    EXPECT_EQ (r.documentLoadsFinished, finished);
    EXPECT_EQ (r.documentName, "broken.docx");

    // A later load wins over one still on its way.
    r.loadDocument (writeDocument ("first.txt", "first"));
    load (r, writeDocument ("second.txt", "second"));
    test_support::pumpFor (50);
    EXPECT_EQ (wordsOf (r), "second");
    EXPECT_EQ (r.documentName, "second.txt");
}

TEST (ReaderLoading, TheNameSaysALoadIsUnderWayUntilItsWordsOrItsErrorArrive)
{
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    EXPECT_EQ (DictionaryReader::loadingName ("a.pdf"), "Loading a.pdf" + ellipsis);

    struct Case { const char* file; std::string bytes; const char* name; const char* words; };
    const Case cases[] = {
        { "notes.txt", "fresh words", "notes.txt",          "fresh words" },
        { "blank.txt", "",            "Error loading file", "old words" },
    };
    for (const auto& c : cases)
    {
        DictionaryReader r (nullptr);
        r.tokenize ("old words");
        r.loadDocument (writeDocument (c.file, c.bytes));
        EXPECT_EQ (r.documentName, "Loading " + juce::String (c.file) + ellipsis);
        EXPECT_EQ (wordsOf (r), "old words");   // read on meanwhile

        ASSERT_TRUE (test_support::pumpUntil ([&] { return r.documentLoadsFinished > 0; }));
        EXPECT_EQ (r.documentName, c.name);
        EXPECT_EQ (wordsOf (r), c.words);
    }
}

TEST (ReaderLoading, ADocumentChosenDuringALongPdfArrivesAtOnce)
{
    DictionaryReader r (nullptr);
    r.tokenize ("old words");
    r.loadDocument (busyPdf());
    ASSERT_TRUE (test_support::pumpUntil ([] { return pdfChildren() == 1; }));
    EXPECT_EQ (r.documentName, DictionaryReader::loadingName ("fan-out.pdf"));
    EXPECT_EQ (wordsOf (r), "old words");

    const auto start = LoadClock::now();
    load (r, writeDocument ("next.txt", "next words"));
    EXPECT_LT (LoadClock::now() - start, std::chrono::seconds (5));
    EXPECT_EQ (r.documentName, "next.txt");
    EXPECT_EQ (wordsOf (r), "next words");

    // The PDF's program is ended, not left to finish (it would run for seconds): each document
    // reads on a thread of its own, so the newer one can arrive a moment before the older
    // thread has ended its program. Its text never arrives.
    EXPECT_TRUE (test_support::pumpUntil ([] { return pdfChildren() == 0; }, 2000));
    test_support::pumpFor (100);
    EXPECT_EQ (wordsOf (r), "next words");
}

TEST (ReaderLoading, ClosingTheReaderDuringAPdfEndsItsProgramAtOnce)
{
    auto r = std::make_unique<DictionaryReader> (nullptr);
    r->loadDocument (busyPdf());
    ASSERT_TRUE (test_support::pumpUntil ([] { return pdfChildren() == 1; }));

    const auto start = LoadClock::now();
    r.reset();
    EXPECT_LT (LoadClock::now() - start, std::chrono::seconds (1));
    EXPECT_EQ (pdfChildren(), 0);
    test_support::pumpFor (50);   // the answer of the ended read, if any, finds no reader
}
}  // namespace reader_loading_test
