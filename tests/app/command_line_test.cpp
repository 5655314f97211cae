/*
 * Tests commandline::answer, usage and installedGuide against an install tree built under a
 * temporary path. The checks cover each option's exit status and output, the refusal of unknown
 * options, file names and combined arguments, the order of the help text, and which guide file the
 * help names.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace command_line_test
{

// What the program answers on its command line before it opens anything.

namespace
{
    // Sets up a fake install whose executable sits in bin below the prefix, so guides placed in
    // share/doc/tavrofx under that prefix are the ones installedGuide is expected to find.
    struct Install
    {
        juce::TemporaryFile holder;
        // The temporary file's path serves as the prefix directory, and the destructor removes it
        // recursively along with everything created under it.
        juce::File prefix = holder.getFile();
        juce::File executable = prefix.getChildFile ("bin/TavroFx");

        // Only the bin directory is made; the executable itself never exists, so the calls rely on
        // its path alone.
        Install() { executable.getParentDirectory().createDirectory(); }
        ~Install() { prefix.deleteRecursively(); }

        juce::File addGuide (const char* name)
        {
            auto guide = prefix.getChildFile ("share/doc/tavrofx").getChildFile (name);
            guide.getParentDirectory().createDirectory();
            guide.replaceWithText ("User guide\n");
            return guide;
        }
    };

    bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }
}

TEST (CommandLine, EachOptionAnswersAndEverythingElseIsRefused)
{
    Install install;
    // This lookup always returns a fixed path, which --pdf-text-program is expected to print
    // followed by a newline.
    const auto pdf = [] { return std::string ("/opt/x/libexec/tavrofx/tavro-pdf-text"); };

    struct Case
    {
        juce::StringArray arguments;
        int status;
        const char* outHas;   // nullptr: stdout empty
        const char* errHas;   // nullptr: stderr empty
    };
    // Each recognised option alone exits 0 and anything refused exits 2. Matching is
    // case-sensitive, as --HELP shows, and an option paired with a file name or with a second
    // option is refused too.
    const Case cases[] = {
        { { "--help" }, 0, "Usage: TavroFx", nullptr },
        { { "-h" }, 0, "--version", nullptr },
        { { "--version" }, 0, "TavroFx 1.2.3\n", nullptr },
        { { "-V" }, 0, "TavroFx 1.2.3\n", nullptr },
        { { "--pdf-text-program" }, 0, "/opt/x/libexec/tavrofx/tavro-pdf-text\n", nullptr },
        { { "--verbose" }, 2, nullptr, "unknown option: --verbose" },
        // A file name is no option: the answer says files are opened from the window.
        { { "song.wav" }, 2, nullptr, "does not open files named on its command line (song.wav)" },
        { { "song.wav" }, 2, nullptr, "load the file with LOAD WAV" },
        { { "/home/me/a b.wav", "c.flac" }, 2, nullptr, "(/home/me/a b.wav, c.flac)" },
        { { "--help", "song.wav" }, 2, nullptr, "LOAD WAV" },
        { { "--help", "--version" }, 2, nullptr, "at most one option" },
        { { "--HELP" }, 2, nullptr, "unknown option" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto answer = commandline::answer (c.arguments, install.executable, "1.2.3", pdf);
        // Every case has arguments, so an answer must come back; only an empty argument list gives
        // none, which is checked below.
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (answer->status, c.status);
        // A null expectation requires that stream to be empty, so each answer writes only to the
        // stream it is expected on.
        if (c.outHas != nullptr)
            EXPECT_TRUE (contains (answer->out, c.outHas)) << answer->out;
        else
            EXPECT_TRUE (answer->out.empty()) << answer->out;
        if (c.errHas != nullptr)
            EXPECT_TRUE (contains (answer->err, c.errHas)) << answer->err;
        else
            EXPECT_TRUE (answer->err.empty()) << answer->err;
    }

    const auto file = commandline::answer ({ "song.wav" }, install.executable, "1.2.3", pdf);
    ASSERT_TRUE (file.has_value());
    // The refusal of a file name avoids the word option, unlike the message for an unknown option.
    EXPECT_FALSE (contains (file->err, "option")) << "a file name is not called an option: " << file->err;

    EXPECT_FALSE (commandline::answer ({}, install.executable, "1.2.3", pdf).has_value()) << "no argument opens the window";

    // When the lookup returns an empty string, the option exits 1 and prints not found on stdout
    // rather than stderr.
    const auto missing = commandline::answer ({ "--pdf-text-program" }, install.executable, "1.2.3", [] { return std::string(); });
    ASSERT_TRUE (missing.has_value());
    EXPECT_EQ (missing->status, 1);
    EXPECT_EQ (missing->out, "not found\n");
}

// The help puts what a user types first and keeps what finds faults apart, below it.
TEST (CommandLine, TheHelpKeepsDiagnosisApart)
{
    Install install;
    const auto help = commandline::usage (install.executable);
    // The everyday options and the note about file names must come before this marker, and
    // --pdf-text-program after it.
    const auto apart = help.find ("For diagnosis:");
    ASSERT_NE (apart, std::string::npos) << help;

    const auto usageLine = help.substr (0, help.find ('\n'));
    EXPECT_EQ (usageLine, "Usage: TavroFx [--help | --version]");
    for (const char* everyday : { "  --help", "  --version", "no file name" })
        EXPECT_LT (help.find (everyday), apart) << everyday << " should come before the diagnosis:\n" << help;
    EXPECT_GT (help.find ("--pdf-text-program"), apart) << help;
}

TEST (CommandLine, TheHelpNamesTheInstalledGuide)
{
    Install install;
    const auto before = commandline::usage (install.executable);
    // With no guide on disk, the help still names where the page belongs, relative to the prefix.
    EXPECT_TRUE (contains (before, "share/doc/tavrofx/user-guide.html under the install's prefix")) << before;

    // The text alone (an install without the page), then the page beside it, which a browser opens.
    const auto text = install.addGuide ("user-guide.md");
    EXPECT_EQ (commandline::installedGuide (install.executable), text);
    EXPECT_TRUE (contains (commandline::usage (install.executable), "User guide: " + text.getFullPathName().toStdString() + "\n"));

    // Once the HTML page sits beside the Markdown text, installedGuide picks the page and the help
    // adds the browser hint.
    const auto page = install.addGuide ("user-guide.html");
    EXPECT_EQ (commandline::installedGuide (install.executable), page);
    const auto after = commandline::usage (install.executable);
    EXPECT_TRUE (contains (after, "User guide: " + page.getFullPathName().toStdString() + " (open it in a web browser)\n")) << after;
}
}  // namespace command_line_test
