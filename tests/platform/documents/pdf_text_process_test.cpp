#include <gtest/gtest.h>

#include "platform/documents/DocumentText.h"
#include "platform/documents/PdfTextProcess.h"
#include "platform/documents/PackageFixtures.h"
#include "platform/documents/PdfFixtures.h"
#include "support/MessagePump.h"
#include "support/TestData.h"

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace pdf_text_process_test
{

namespace
{
    using Outcome = documenttext::ChildText::Outcome;
    using ChildClock = std::chrono::steady_clock;

    juce::File scratchFile (const juce::String& name, const std::string& bytes)
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pdf-process").getChildFile (name);
        f.getParentDirectory().createDirectory();
        f.replaceWithData (bytes.data(), bytes.size());
        return f;
    }

    /** A stand-in for the PDF program: a shell script. */
    std::string script (const juce::String& name, const std::string& body)
    {
        const auto f = scratchFile (name, "#!/bin/sh\n" + body + "\n");
        ::chmod (f.getFullPathName().toRawUTF8(), 0755);
        return f.getFullPathName().toStdString();
    }

    /** This process's children of the given name, live or waiting to be reaped. */
    int childrenNamed (const std::string& name)
    {
        int count = 0;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            if (! entry.getFileName().containsOnly ("0123456789"))
                continue;
            const auto stat = entry.getChildFile ("stat").loadFileAsString().toStdString();
            const auto open = stat.find ('('), close = stat.rfind (')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            std::istringstream rest (stat.substr (close + 2));
            char state = 0;
            long parent = 0;
            rest >> state >> parent;
            if (parent == (long) ::getpid() && stat.substr (open + 1, close - open - 1) == name)
                ++count;
        }
        return count;
    }

    /** The peak resident memory of this process so far, in bytes. */
    std::size_t peakResidentBytes()
    {
        std::ifstream status ("/proc/self/status");
        for (std::string line; std::getline (status, line);)
            if (line.rfind ("VmHWM:", 0) == 0)
                return (std::size_t) std::stoull (line.substr (6)) * 1024;
        return 0;
    }
}

TEST (PdfTextProcess, TheChildsEndIsAnsweredWhateverItDoes)
{
    const std::string document = "%PDF-1.4 any bytes";
    struct Case { const char* name; std::string body; std::size_t maxText; Outcome expected; std::string text; };
    const Case cases[] = {
        { "text.sh",      "cat > /dev/null; printf 'caf\\303\\251 words'", 100, Outcome::text, "caf\xc3\xa9 words" },
        { "echo.sh",      "cat",                                    100, Outcome::text, document },
        { "locked.sh",    "exit 10",                                100, Outcome::locked, "" },
        { "notpdf.sh",    "exit 11",                                100, Outcome::notOpened, "" },
        { "fails.sh",     "printf 'half'; exit 1",                  100, Outcome::failed, "" },
        { "crashes.sh",   "printf 'half'; kill -SEGV $$",           100, Outcome::failed, "" },
        // Endless text: read up to the cap and a character's tail, then the child is ended.
        { "endless.sh",   "yes abcdefgh",                           1000, Outcome::text, "" },
    };
    for (const auto& c : cases)
    {
        const auto answer = documenttext::readPdfInChild (script (c.name, c.body), document.data(), document.size(), c.maxText, {});
        EXPECT_EQ (answer.outcome, c.expected) << c.name;
        if (std::string (c.name) == "endless.sh")
            EXPECT_EQ (answer.text.size(), c.maxText + 3);
        else
            EXPECT_EQ (answer.text, c.text) << c.name;
        EXPECT_EQ (childrenNamed (c.name), 0) << c.name;
    }

    // A missing program is a failure, never a wait.
    EXPECT_EQ (documenttext::readPdfInChild ("/nonexistent/tavro-pdf-text", "x", 1, 100, {}).outcome, Outcome::failed);
}

TEST (PdfTextProcess, AChildThatHangsIsEndedAtTheBudgetOrWhenStopped)
{
    // It never reads its input and never writes: neither side may wait on the other.
    const auto sleeper = script ("sleeper.sh", "exec sleep 60");
    const std::string document (8 * 1024 * 1024, '%');

    auto start = ChildClock::now();
    auto answer = documenttext::readPdfInChild (sleeper, document.data(), document.size(), 100, {}, std::chrono::milliseconds (300));
    EXPECT_EQ (answer.outcome, Outcome::failed);
    EXPECT_LT (ChildClock::now() - start, std::chrono::seconds (5));
    EXPECT_EQ (childrenNamed ("sleep"), 0);

    std::atomic<bool> stop { false };
    auto running = std::async (std::launch::async, [&]
    {
        return documenttext::readPdfInChild (sleeper, document.data(), document.size(), 100, [&] { return stop.load(); });
    });
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    start = ChildClock::now();
    stop = true;
    answer = running.get();
    EXPECT_EQ (answer.outcome, Outcome::stopped);
    EXPECT_LT (ChildClock::now() - start, std::chrono::seconds (10));   // not the sleeper's minute
    EXPECT_EQ (childrenNamed ("sleep"), 0);
}

TEST (PdfTextProcess, WhatTheProgramStartsEndsWithIt)
{
    // A stand-in that starts a program of its own and notes both ids: whether it is ended at
    // the budget, stopped, or exits by itself, neither is left running.
    const auto ids = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pdf-process").getChildFile ("ids");
    const auto pidsOf = [&ids]
    {
        std::vector<pid_t> pids;
        std::istringstream in (ids.loadFileAsString().toStdString());
        for (long pid = 0; in >> pid;)
            pids.push_back ((pid_t) pid);
        return pids;
    };
    // Dead and reaped, or dead and waiting for whoever adopted it to reap it.
    const auto isGone = [] (pid_t pid)
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        const auto close = stat.lastIndexOfChar (')');
        return stat.isEmpty() || (close >= 0 && stat.substring (close + 2).startsWith ("Z"));
    };

    const std::string note = "echo $$ >> " + ids.getFullPathName().toStdString() + "; echo $! >> " + ids.getFullPathName().toStdString();
    struct Case { const char* name; std::string body; bool stop; Outcome expected; };
    const Case cases[] = {
        { "budget.sh", "sleep 600 &\n" + note + "\nwait",                       false, Outcome::failed },
        { "stopped.sh", "sleep 600 &\n" + note + "\nwait",                      true,  Outcome::stopped },
        { "exits.sh", "sleep 600 > /dev/null &\n" + note + "\nprintf words",  false, Outcome::text },
    };
    const std::string document = "%PDF-1.4";
    for (const auto& c : cases)
    {
        ids.deleteFile();
        const auto program = script (c.name, c.body);
        const auto answer = documenttext::readPdfInChild (program, document.data(), document.size(), 100,
                                                          [&] { return c.stop && pidsOf().size() == 2; },
                                                          std::chrono::milliseconds (c.stop ? 30000 : 1000));
        EXPECT_EQ (answer.outcome, c.expected) << c.name;

        const auto pids = pidsOf();
        ASSERT_EQ (pids.size(), 2u) << c.name;
        for (const auto pid : pids)
        {
            EXPECT_TRUE (test_support::pumpUntil ([&] { return isGone (pid); }, 5000)) << c.name << " " << pid;
            ::kill (pid, SIGKILL);   // nothing, unless the check above failed
        }
    }
}

TEST (PdfTextProcess, OnlyWellFormedTextReachesTheReader)
{
    // What the program writes is not trusted to be UTF-8: an overlong zero would end the text
    // there, and stray bytes would stand as a word of nothing.
    const auto output = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pdf-process").getChildFile ("output");
    const auto program = script ("writes.sh", "cat > /dev/null; cat " + output.getFullPathName().toStdString());
    const juce::String previous (std::getenv ("TAVRO_PDF_TEXT"));
    ::setenv ("TAVRO_PDF_TEXT", program.c_str(), 1);

    const juce::String r = juce::String::charToString ((juce::juce_wchar) 0xfffd);
    struct Case { const char* name; std::string bytes; juce::String expected; };
    const Case cases[] = {
        { "overlong zero", "one \xc0\x80 two", "one " + r + r + " two" },
        { "surrogate half", "one \xed\xa0\x80two", "one " + r + r + r + "two" },
        { "beyond the last character", "\xf4\x90\x80\x80 two", r + r + r + r + " two" },
        { "cut short", "one \xe2\x82", "one " + r },
        { "stray bytes", "\x80\xbf\xfe", r + r + r },
        { "zero byte", std::string ("one\0two", 7), "one two" },
        { "well formed", "caf\xc3\xa9", juce::String::fromUTF8 ("caf\xc3\xa9") },
    };
    const std::string document = "%PDF-1.4";
    for (const auto& c : cases)
    {
        packagefixtures::writeBytes (output, c.bytes);
        EXPECT_EQ (documenttext::pdfText (document.data(), document.size()), c.expected) << c.name;
    }

    ::setenv ("TAVRO_PDF_TEXT", previous.toRawUTF8(), 1);
}

TEST (PdfTextProcess, HostileDocumentsAreAnsweredWithinTheBudget)
{
    // Each of these keeps the PDF library busy for minutes or takes gigabytes when it runs in
    // this process; through the program each gives text or the failure text within the budget,
    // and this process's memory stays where it was. They run side by side.
    struct Case { const char* name; std::string pdf; };
    const Case cases[] = {
        { "fan-out.pdf",        pdffixtures::formFanOut() },
        { "spaces.pdf",         pdffixtures::deflatedSpaces() },
        { "nested-saves.pdf",   pdffixtures::nestedSaves() },
        { "shown-text.pdf",     pdffixtures::hugeShownText() },
        { "shared-stream.pdf",  pdffixtures::pagesOfOneStream() },
    };

    const auto peakBefore = peakResidentBytes();
    const auto start = ChildClock::now();
    std::vector<std::future<juce::String>> texts;
    for (const auto& c : cases)
    {
        const auto file = scratchFile (c.name, c.pdf);
        texts.push_back (std::async (std::launch::async, [file] { return documenttext::extractText (file); }));
    }

    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const auto text = texts[i].get();
        EXPECT_FALSE (text.isEmpty()) << cases[i].name;
        EXPECT_LE ((std::size_t) text.getNumBytesAsUTF8(), documenttext::maxTextBytes) << cases[i].name;
    }
    EXPECT_LT (ChildClock::now() - start, documenttext::pdfChildBudget + std::chrono::seconds (10));
    EXPECT_LT (peakResidentBytes() - peakBefore, (std::size_t) 256 * 1024 * 1024);
    EXPECT_EQ (childrenNamed ("tavro-pdf-text"), 0);
}

TEST (PdfTextProcess, WithoutTheProgramPdfsAreOnlyScanned)
{
    juce::MemoryBlock locked;
    juce::File (TAVRO_TEST_DATA_DIR).getChildFile ("documents").getChildFile ("locked.pdf").loadFileAsData (locked);
    ASSERT_GT (locked.getSize(), 0u);

    // With the program, a locked document gives the failure text, as the library in process does.
    EXPECT_EQ (documenttext::pdfText (locked.getData(), locked.getSize()), documenttext::pdfFailureText);
    EXPECT_EQ (documenttext::pdfTextInProcess (locked.getData(), locked.getSize()), documenttext::pdfFailureText);

    // Without it, the scans read what looks like text in its bytes.
    const juce::String program (std::getenv ("TAVRO_PDF_TEXT"));
    ::setenv ("TAVRO_PDF_TEXT", "/nonexistent/tavro-pdf-text", 1);
    const auto scanned = documenttext::pdfText (locked.getData(), locked.getSize());
    ::setenv ("TAVRO_PDF_TEXT", program.toRawUTF8(), 1);
    EXPECT_NE (scanned, documenttext::pdfFailureText);
    EXPECT_TRUE (scanned.isNotEmpty());
}

TEST (PdfTextProcess, TheProgramIsFoundBesideTheAppOrInTheInstallsLibexec)
{
    // A build tree keeps the program beside the app; an install puts the app in <prefix>/bin and
    // the program in <prefix>/libexec/tavrofx. The one beside wins, and a file that cannot be run
    // is passed over for $TAVRO_PDF_TEXT.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("pdf-lookup");
    const auto named = script ("named-program.sh", "exit 0");
    const juce::String previous (std::getenv ("TAVRO_PDF_TEXT"));
    ::setenv ("TAVRO_PDF_TEXT", named.c_str(), 1);

    struct Case { const char* name; std::vector<std::pair<const char*, int>> files; const char* expected; };
    const Case cases[] = {
        { "build tree",          { { "bin/tavro-pdf-text", 0755 } },                                   "bin/tavro-pdf-text" },
        { "installed",           { { "libexec/tavrofx/tavro-pdf-text", 0755 } },                      "bin/../libexec/tavrofx/tavro-pdf-text" },
        { "beside wins",         { { "bin/tavro-pdf-text", 0755 }, { "libexec/tavrofx/tavro-pdf-text", 0755 } }, "bin/tavro-pdf-text" },
        { "not executable",      { { "libexec/tavrofx/tavro-pdf-text", 0644 } },                      nullptr },
        { "another libexec",     { { "libexec/tavro-pdf-text", 0755 } },                              nullptr },
        { "neither",             {},                                                                  nullptr },
    };
    for (const auto& c : cases)
    {
        root.deleteRecursively();
        const auto app = root.getChildFile ("bin/TavroFx");
        app.getParentDirectory().createDirectory();
        for (const auto& [path, mode] : c.files)
        {
            const auto f = root.getChildFile (path);
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("#!/bin/sh\n");
            ::chmod (f.getFullPathName().toRawUTF8(), (mode_t) mode);
        }
        const auto expected = c.expected != nullptr ? root.getFullPathName().toStdString() + "/" + c.expected : named;
        EXPECT_EQ (documenttext::pdfTextProgramFor (app.getFullPathName().toStdString()), expected) << c.name;
    }

    ::setenv ("TAVRO_PDF_TEXT", "/nonexistent/tavro-pdf-text", 1);
    EXPECT_EQ (documenttext::pdfTextProgramFor (root.getChildFile ("bin/TavroFx").getFullPathName().toStdString()), "");
    ::setenv ("TAVRO_PDF_TEXT", previous.toRawUTF8(), 1);
    root.deleteRecursively();
}

TEST (PdfTextProcess, TheProgramMatchesTheLibraryInProcess)
{
    const auto pdf = pdffixtures::textDocument (3, 5);
    const auto child = documenttext::pdfText (pdf.data(), pdf.size());
    EXPECT_EQ (child, documenttext::pdfTextInProcess (pdf.data(), pdf.size()));
    EXPECT_TRUE (child.contains ("Page 3 line 4 reads a few plain words of text."));
}
}  // namespace pdf_text_process_test
