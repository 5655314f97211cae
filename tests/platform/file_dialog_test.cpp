#include <gtest/gtest.h>

#include "platform/FileDialog.h"
#include "platform/JobThread.h"
#include "platform/Residency.h"
#include "support/MessagePump.h"
#include "support/RealtimeTrap.h"
#include "support/ScopedHome.h"
#include "support/TextContrast.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

namespace file_dialog_test
{

namespace
{
    using ProgramKind = platform::DialogProgram::Kind;
    using Browser = juce::FileBrowserComponent;

    /** A folder of stand-in programs, removed with the test. */
    struct ProgramFolder
    {
        juce::TemporaryFile holder;
        juce::File folder = holder.getFile();

        ProgramFolder() { folder.createDirectory(); }
        ~ProgramFolder() { folder.deleteRecursively(); }

        juce::File add (const juce::String& name, const juce::String& script, bool executable = true)
        {
            auto file = folder.getChildFile (name);
            file.replaceWithText ("#!/bin/sh\n" + script + "\n", false, false, "\n");
            file.setExecutePermission (executable);
            return file;
        }
    };

    bool contains (const std::vector<std::string>& args, const std::string& wanted)
    {
        return std::find (args.begin(), args.end(), wanted) != args.end();
    }

    /** Opens the dialog and runs the message loop until it has answered. */
    juce::Array<juce::File> answerOf (platform::FileDialog& dialog, int flags, bool& answered)
    {
        juce::Array<juce::File> chosen;
        answered = false;
        dialog.launchAsync (flags, [&] (const platform::FileDialog& d) { chosen = d.getResults(); answered = true; });
        test_support::pumpUntil ([&] { return answered; });
        return chosen;
    }

    bool processGone (pid_t pid)
    {
        return ::kill (pid, 0) != 0 && errno == ESRCH;
    }

    /** The component of type T in the tree under `root` (root included), the last in the
        tree's order where there are several; nullptr when there is none. */
    template <typename T>
    T* findOfType (juce::Component& root)
    {
        T* found = dynamic_cast<T*> (&root);

        for (auto* child : root.getChildren())
            if (auto* below = findOfType<T> (*child))
                found = below;

        return found;
    }
}

TEST (FileDialog, TheDesktopsProgramIsFoundByItsFilesAlone)
{
    ProgramFolder both, zenityOnly, kdialogOnly, notExecutable;
    both.add ("zenity", "exit 0");
    both.add ("kdialog", "exit 0");
    zenityOnly.add ("zenity", "exit 0");
    kdialogOnly.add ("kdialog", "exit 0");
    notExecutable.add ("zenity", "exit 0", false);

    const auto path = [] (const ProgramFolder& f) { return f.folder.getFullPathName().toStdString(); };

    struct Case { std::string searchPath; bool kde; ProgramKind kind; std::string folder; };
    const Case cases[] = {
        { path (both), false, ProgramKind::zenity, path (both) },
        { path (both), true, ProgramKind::kdialog, path (both) },
        { path (kdialogOnly), false, ProgramKind::kdialog, path (kdialogOnly) },
        { path (zenityOnly), true, ProgramKind::zenity, path (zenityOnly) },
        { path (notExecutable), false, ProgramKind::none, "" },
        { path (notExecutable) + "::" + path (zenityOnly), false, ProgramKind::zenity, path (zenityOnly) },
        { "", false, ProgramKind::none, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.searchPath + (c.kde ? " (KDE)" : ""));
        const auto found = platform::findDialogProgram (c.searchPath, c.kde);
        EXPECT_EQ (found.kind, c.kind);
        EXPECT_EQ (found.path.empty(), c.folder.empty());
        if (! c.folder.empty())
        {
            EXPECT_EQ (found.path.rfind (c.folder + "/", 0), 0u) << found.path;
        }
    }
}

TEST (FileDialog, ArgumentsCarryTheRequest)
{
    ProgramFolder start;
    const auto folder = start.folder.getFullPathName().toStdString();
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName().toStdString();
    const auto take = start.folder.getChildFile ("take.wav");

    struct Case { ProgramKind kind; int flags; juce::File from; juce::String patterns; std::vector<std::string> wanted, unwanted; };
    const Case cases[] = {
        { ProgramKind::zenity, Browser::openMode | Browser::canSelectFiles, start.folder, "*.wav;*.mp3",
          { "--file-selection", "--title=Pick", "--file-filter=*.wav *.mp3", "--filename=" + folder + "/" },
          { "--save", "--multiple", "--directory" } },
        { ProgramKind::zenity, Browser::saveMode | Browser::canSelectFiles | Browser::warnAboutOverwriting, take, "*.wav",
          { "--save", "--confirm-overwrite", "--filename=" + folder + "/take.wav" }, { "--directory" } },
        { ProgramKind::zenity, Browser::saveMode | Browser::canSelectFiles, juce::File ("/no/such/folder/take.wav"), "*",
          { "--filename=" + home + "/take.wav" }, { "--file-filter=*" } },
        { ProgramKind::zenity, Browser::openMode | Browser::canSelectFiles | Browser::canSelectMultipleItems, {}, "",
          { "--multiple", "--separator=\n", "--filename=" + home + "/" }, {} },
        { ProgramKind::zenity, Browser::openMode | Browser::canSelectDirectories, start.folder, "",
          { "--directory" }, {} },
        { ProgramKind::kdialog, Browser::saveMode | Browser::canSelectFiles, take, "*.wav;*.flac",
          { "--title=Pick", "--getsavefilename", folder + "/take.wav", "(*.wav *.flac)" }, { "--getopenfilename" } },
        { ProgramKind::kdialog, Browser::openMode | Browser::canSelectDirectories, start.folder, "",
          { "--getexistingdirectory", folder + "/" }, {} },
    };

    for (const auto& c : cases)
    {
        platform::DialogRequest request { "Pick", c.from, c.patterns, c.flags, 0 };
        const auto args = platform::dialogArguments (c.kind, request, platform::findDialogStart (request));
        for (const auto& w : c.wanted)
            EXPECT_TRUE (contains (args, w)) << "missing " << w;
        for (const auto& u : c.unwanted)
            EXPECT_FALSE (contains (args, u)) << "unexpected " << u;
    }
}

TEST (FileDialog, TheProgramsAnswerBecomesTheResult)
{
    ProgramFolder programs;
    const auto chosen = programs.folder.getChildFile ("chosen file.wav");
    const auto other = programs.folder.getChildFile ("other.wav");
    const juce::String p1 = chosen.getFullPathName(), p2 = other.getFullPathName();

    struct Case { juce::String script; int flags; juce::Array<juce::File> wanted; };
    const Case cases[] = {
        { "printf '%s\\n' '" + p1 + "'", Browser::openMode, { chosen } },
        { "printf '%s\\n%s\\n' '" + p1 + "' '" + p2 + "'", Browser::openMode | Browser::canSelectMultipleItems, { chosen, other } },
        { "printf '%s\\n' 'chosen file.wav'", Browser::openMode, { chosen } },   // relative: in the start folder
        { "exit 1", Browser::openMode, {} },                                        // cancelled
        { "exit 0", Browser::openMode, {} },
        { "head -c 2000000 /dev/zero | tr '\\0' a", Browser::openMode, {} },        // no answer a dialog gives
        { "sleep 6 & printf '%s\\n' '" + p1 + "'", Browser::openMode, { chosen } },  // a leftover holds the pipe
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.script.substring (0, 60));
        const auto program = programs.add ("zenity", c.script);
        platform::FileDialog dialog ("Pick", programs.folder, "*.wav", { ProgramKind::zenity, program.getFullPathName().toStdString() });

        bool answered = false;
        const auto started = juce::Time::getMillisecondCounter();
        const auto got = answerOf (dialog, c.flags, answered);
        ASSERT_TRUE (answered);
        EXPECT_LT (juce::Time::getMillisecondCounter() - started, 4000u) << "the answer waited for more than the program";
        EXPECT_EQ (got, c.wanted);
        EXPECT_EQ (dialog.childProcess(), 0);
    }
}

TEST (FileDialog, ASaveCountsAsAskedOnlyWhereTheDialogItselfAskedAboutThatFile)
{
    ProgramFolder programs;
    const auto chosen = programs.folder.getChildFile ("take.wav");
    const auto other = programs.folder.getChildFile ("take.flac");
    const auto save = Browser::saveMode | Browser::canSelectFiles;

    struct Case { const char* what; ProgramKind kind; int flags; bool asked; };
    const Case cases[] = {
        { "zenity, told to confirm", ProgramKind::zenity, save | Browser::warnAboutOverwriting, true },
        { "zenity, not told", ProgramKind::zenity, save, false },
        { "kdialog is not relied on", ProgramKind::kdialog, save | Browser::warnAboutOverwriting, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto program = programs.add ("dialog", "printf '%s\\n' '" + chosen.getFullPathName() + "'");
        platform::FileDialog dialog ("Save", chosen, "*.wav", { c.kind, program.getFullPathName().toStdString() });

        bool answered = false;
        ASSERT_EQ (answerOf (dialog, c.flags, answered), juce::Array<juce::File> { chosen });
        EXPECT_EQ (dialog.askedBeforeReplacing (chosen), c.asked);
        EXPECT_FALSE (dialog.askedBeforeReplacing (other)) << "a name the dialog never showed";
    }
}

TEST (FileDialog, ANameThatIsNotWellFormedUtf8IsLeftOut)
{
    // The program prints a name's bytes as they are; a framework string holding an overlong
    // form overruns its buffer as soon as it is copied.
    const platform::DialogStart start { juce::File ("/tmp/chosen"), false };
    const auto files = platform::parseDialogOutput ("/tmp/a\xc0\xba.wav\n/tmp/\xed\xa0\x80.wav\n/tmp/caf\xc3\xa9.wav\n", start);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFullPathName(), juce::String::fromUTF8 ("/tmp/caf\xc3\xa9.wav"));
}

TEST (FileDialog, ADialogDeletedWhileOpenEndsItsProgramAndNeverAnswers)
{
    ProgramFolder programs;
    const auto program = programs.add ("zenity", "exec sleep 30");

    bool answered = false;
    auto dialog = std::make_unique<platform::FileDialog> ("Pick", juce::File(), "", platform::DialogProgram { ProgramKind::zenity, program.getFullPathName().toStdString() });
    dialog->launchAsync (Browser::openMode, [&] (const platform::FileDialog&) { answered = true; });
    ASSERT_TRUE (test_support::pumpUntil ([&] { return dialog->childProcess() > 0; }));
    const auto pid = dialog->childProcess();
    EXPECT_FALSE (processGone (pid));

    dialog.reset();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return processGone (pid); }));   // killed and reaped, not left a zombie
    test_support::pumpFor (150);
    EXPECT_FALSE (answered);
}

// The child closes this process's descriptors before its program runs, and a killed child closes
// them again as it dies: on a stalled share each close waits for the share, which holds the spawn
// and the reaping. Both stand in here as waits on a pipe that only the test writes to.
TEST (FileDialog, AStartOrAnEndHeldByTheShareHoldsNeitherTheWindowNorTheDialog)
{
    ProgramFolder programs;
    const auto chosen = programs.folder.getChildFile ("chosen.wav");
    // The first run answers; any later one stays open until it is ended.
    const auto ran = programs.folder.getChildFile ("ran");
    const auto program = programs.add ("zenity", "[ -e '" + ran.getFullPathName() + "' ] && exec sleep 30\n"
                                                 "touch '" + ran.getFullPathName() + "'\n"
                                                 "printf '%s\\n' '" + chosen.getFullPathName() + "'");

    struct Gate
    {
        int ends[2] = { -1, -1 };
        Gate()  { EXPECT_EQ (::pipe (ends), 0); }
        ~Gate() { ::close (ends[0]); ::close (ends[1]); }
        void wait() const { char c; while (::read (ends[0], &c, 1) < 0 && errno == EINTR) {} }
        void open() const { EXPECT_EQ (::write (ends[1], "x", 1), 1); }
    };
    const auto startGate = std::make_shared<Gate>(), endGate = std::make_shared<Gate>();
    std::atomic<pid_t> started { 0 };
    std::atomic<int> ended { 0 };

    auto dialog = std::make_unique<platform::FileDialog> ("Pick", programs.folder, "*.wav",
                                                          platform::DialogProgram { ProgramKind::zenity, program.getFullPathName().toStdString() });
    dialog->setProgramStartAndEnd ([startGate, &started] (const platform::SpawnRequest& request)
                                   {
                                       startGate->wait();
                                       started = platform::spawnProcess (request);
                                       return started.load();
                                   },
                                   [endGate, &ended] (pid_t pid)
                                   {
                                       endGate->wait();
                                       platform::endProcess (pid);
                                       ++ended;
                                   });

    // The start is held: the call returns and the window's loop goes on answering.
    bool answered = false;
    juce::Array<juce::File> got;
    auto before = juce::Time::getMillisecondCounterHiRes();
    dialog->launchAsync (Browser::openMode, [&] (const platform::FileDialog& d) { got = d.getResults(); answered = true; });
    EXPECT_TRUE (test_support::runPendingMessages());
    test_support::pumpFor (300);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 2000.0);
    EXPECT_EQ (dialog->childProcess(), 0);
    EXPECT_FALSE (answered);

    // Once it starts, its answer arrives as ever; the program stays (a leftover of its own).
    startGate->open();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return answered; }));
    EXPECT_EQ (got, juce::Array<juce::File> { chosen });

    // A dialog closed while its program runs, its end held: the close returns at once, the
    // window goes on, and the program goes once the end may go on.
    dialog->launchAsync (Browser::openMode, [] (const platform::FileDialog&) {});
    startGate->open();
    ASSERT_TRUE (test_support::pumpUntil ([&] { return dialog->childProcess() > 0; }));
    const auto pid = dialog->childProcess();
    before = juce::Time::getMillisecondCounterHiRes();
    dialog.reset();
    EXPECT_TRUE (test_support::runPendingMessages());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
    EXPECT_FALSE (processGone (pid));

    endGate->open();
    EXPECT_TRUE (test_support::pumpUntil ([&] { return processGone (pid); }));
    EXPECT_TRUE (test_support::pumpUntil ([] { return platform::FileDialog::programThreadsRunning() == 0; }));
    EXPECT_EQ (ended.load(), 1);
}

TEST (FileDialog, ADialogClosedBeforeItsProgramStartedEndsItOnceItHas)
{
    ProgramFolder programs;
    const auto program = programs.add ("zenity", "exec sleep 30");
    std::atomic<pid_t> started { 0 };
    std::atomic<bool> mayStart { false };

    bool answered = false;
    {
        platform::FileDialog dialog ("Pick", juce::File(), "", { ProgramKind::zenity, program.getFullPathName().toStdString() });
        dialog.setProgramStartAndEnd ([&] (const platform::SpawnRequest& request)
                                      {
                                          while (! mayStart.load())
                                              std::this_thread::sleep_for (std::chrono::milliseconds (5));
                                          started = platform::spawnProcess (request);
                                          return started.load();
                                      },
                                      {});
        dialog.launchAsync (Browser::openMode, [&] (const platform::FileDialog&) { answered = true; });
        test_support::pumpFor (100);
    }

    mayStart = true;
    ASSERT_TRUE (test_support::pumpUntil ([&] { return started.load() > 0; }));
    EXPECT_TRUE (test_support::pumpUntil ([&] { return processGone (started.load()); }));
    EXPECT_TRUE (test_support::pumpUntil ([] { return platform::FileDialog::programThreadsRunning() == 0; }));
    EXPECT_FALSE (answered);
}

TEST (FileDialog, WithoutAWorkingProgramTheWindowsOwnDialogAnswers)
{
    ProgramFolder programs;
    const auto failing = programs.add ("zenity", "echo 'no such option' >&2; exit 255").getFullPathName().toStdString();
    const auto crashing = programs.add ("kdialog", "kill -9 $$").getFullPathName().toStdString();

    const platform::DialogProgram cases[] = { {}, { ProgramKind::zenity, failing }, { ProgramKind::kdialog, crashing } };

    for (const auto& program : cases)
    {
        SCOPED_TRACE (program.path);
        platform::FileDialog dialog ("Pick", juce::File(), "*.wav", program);
        bool answered = false;
        dialog.launchAsync (Browser::openMode | Browser::canSelectFiles, [&] (const platform::FileDialog&) { answered = true; });

        // The framework's dialog is a modal window of this process: closing it cancels.
        ASSERT_TRUE (test_support::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
        test_support::pumpFor (300);   // long enough for a stray poll of the program's end to answer
        EXPECT_FALSE (answered);
        EXPECT_EQ (dialog.childProcess(), 0);
        juce::Component::getCurrentlyModalComponent()->exitModalState (0);
        ASSERT_TRUE (test_support::pumpUntil ([&] { return answered; }));
        EXPECT_EQ (dialog.getResult(), juce::File());
    }
}

// Where no program shows the dialog, the framework's own opens where the programs would; left to
// itself it opens at the working directory, "/" for an app the desktop started.
TEST (FileDialog, TheWindowsOwnDialogOpensWhereTheProgramsWould)
{
    test_support::ScopedHome home;
    const auto music = home.home.getChildFile ("Music");
    music.createDirectory();

    struct Case { const char* name; juce::File start; int flags; juce::File opens; };
    const int open = Browser::openMode | Browser::canSelectFiles;
    const int save = Browser::saveMode | Browser::canSelectFiles;
    const Case cases[] = {
        { "no start", juce::File(), open, home.home },
        { "a folder", music, open, music },
        { "a file in a folder", music.getChildFile ("take.wav"), save, music.getChildFile ("take.wav") },
        { "a missing folder", home.home.getChildFile ("gone/away"), open, home.home },
        { "a missing folder in a folder", home.home.getChildFile ("gone"), open, home.home },
        { "a save into a missing folder keeps its name", home.home.getChildFile ("gone/take.flac"), save, home.home.getChildFile ("take.flac") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        platform::DialogRequest request;
        request.start = c.start;
        request.flags = c.flags;
        EXPECT_EQ (platform::findDialogStart (request).place, c.opens);
    }

    // The dialog itself, started from "/" with no start folder.
    const auto workingBefore = juce::File::getCurrentWorkingDirectory();
    juce::File ("/").setAsCurrentWorkingDirectory();
    {
        platform::FileDialog dialog ("Pick", juce::File(), "*.wav", {});
        bool answered = false;
        dialog.launchAsync (open, [&] (const platform::FileDialog&) { answered = true; });
        ASSERT_TRUE (test_support::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));

        auto* modal = juce::Component::getCurrentlyModalComponent();
        auto* browser = findOfType<juce::FileBrowserComponent> (*modal);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), home.home);

        modal->exitModalState (0);
        ASSERT_TRUE (test_support::pumpUntil ([&] { return answered; }));
    }
    workingBefore.setAsCurrentWorkingDirectory();
}

// The window's own dialog as a machine without a dialog program shows it, on a folder of files
// with their sizes and dates and one of them chosen: every word in it reads at 4.5:1 as drawn.
TEST (FileDialog, EveryWordOfTheWindowsOwnDialogReads)
{
    test_support::ScopedHome home;
    const auto music = home.home.getChildFile ("Music");
    ASSERT_TRUE (music.getChildFile ("Old takes").createDirectory());
    for (const auto* name : { "first take.wav", "loop.flac", "second take.wav" })
        ASSERT_TRUE (music.getChildFile (name).replaceWithText (juce::String::repeatedString ("x", 3000)));

    platform::FileDialog dialog ("Open", music, "*.wav;*.flac", {});
    bool answered = false;
    dialog.launchAsync (Browser::openMode | Browser::canSelectFiles, [&] (const platform::FileDialog&) { answered = true; });
    ASSERT_TRUE (test_support::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 5000));

    auto* modal = juce::Component::getCurrentlyModalComponent();
    auto* list = findOfType<juce::ListBox> (*modal);
    ASSERT_NE (list, nullptr);

    // The folder is read on a thread of the framework's: its four entries, then their rows.
    ASSERT_TRUE (test_support::pumpUntil ([&] { return list->getModel()->getNumRows() == 4; }, 5000));
    list->updateContent();
    list->selectRow (2);
    EXPECT_GT (list->getWidth(), 450) << "the sizes and dates show only in a list this wide";

    for (const auto& finding : text_contrast::check (*modal))
        ADD_FAILURE() << finding.what;

    modal->exitModalState (0);
    ASSERT_TRUE (test_support::pumpUntil ([&] { return answered; }, 5000));
}

// A start folder on a share that stopped answering: the question waits on a thread of its own, the
// window's loop goes on, and the dialog opens at home once the wait is over, with the save's name.
TEST (FileDialog, AStartFolderThatDoesNotAnswerHoldsNeitherTheWindowNorTheDialog)
{
    test_support::ScopedHome home;
    ProgramFolder programs;
    const auto said = programs.folder.getChildFile ("arguments");
    const auto program = programs.add ("zenity", "printf '%s\\n' \"$@\" >'" + said.getFullPathName() + "'; exit 1");
    const auto share = programs.folder.getChildFile ("share");
    ASSERT_TRUE (share.createDirectory());
    const auto homePath = home.home.getFullPathName().toStdString();

    struct Gate
    {
        std::mutex lock;
        std::condition_variable opened;
        bool open = false;
        std::atomic<int> asked { 0 };
        std::atomic<bool> onWindowThread { false };

        void release()
        {
            const std::lock_guard<std::mutex> held (lock);
            open = true;
            opened.notify_all();
        }
    };

    struct Case { const char* what; juce::File start; int flags; std::string opens; };
    const Case cases[] = {
        { "a save", share.getChildFile ("take.wav"), Browser::saveMode | Browser::canSelectFiles, homePath + "/take.wav" },
        { "an open", share, Browser::openMode | Browser::canSelectFiles, homePath + "/" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        said.deleteFile();
        const auto runningBefore = platform::JobThread::getRunning();
        auto gate = std::make_shared<Gate>();

        platform::FileDialog dialog ("Pick", c.start, "*.wav", { ProgramKind::zenity, program.getFullPathName().toStdString() });
        dialog.setFolderCheck ([gate] (const juce::File& folder)
        {
            if (juce::MessageManager::existsAndIsCurrentThread())
                gate->onWindowThread = true;
            ++gate->asked;
            std::unique_lock<std::mutex> held (gate->lock);
            gate->opened.wait (held, [&] { return gate->open; });
            return folder.isDirectory();
        });

        // Where the question were asked on the window's thread, this lets it go on after a while
        // so that the test fails instead of hanging.
        std::thread watchdog ([gate]
        {
            {
                std::unique_lock<std::mutex> held (gate->lock);
                gate->opened.wait_for (held, std::chrono::seconds (20), [&] { return gate->open; });
            }
            gate->release();
        });

        // Whether the question was still held, at the launch's return and at the answer: what
        // waited for the disk returns only once the watchdog has let it go.
        const auto held = [gate] { const std::lock_guard<std::mutex> lock (gate->lock); return ! gate->open; };
        bool answered = false, answeredWhileHeld = false;
        dialog.launchAsync (c.flags, [&] (const platform::FileDialog&) { answered = true; answeredWhileHeld = held(); });
        EXPECT_TRUE (held()) << "the launch waited";
        ASSERT_TRUE (test_support::pumpUntil ([&] { return answered; }, 30000));
        EXPECT_TRUE (answeredWhileHeld) << "the dialog waited for the disk";

        EXPECT_GE (gate->asked.load(), 1);
        EXPECT_FALSE (gate->onWindowThread.load());
        juce::StringArray arguments;
        said.readLines (arguments);
        EXPECT_TRUE (arguments.contains ("--filename=" + juce::String (c.opens))) << arguments.joinIntoString (" ");

        gate->release();
        watchdog.join();
        EXPECT_TRUE (test_support::pumpUntil ([&] { return platform::JobThread::getRunning() == runningBefore; }));
    }
}

// A fork marks every writable page of the process copy-on-write, so another thread's next write
// to each page it owns faults: the audio thread's stall on every dialog the framework opened.
TEST (FileDialog, OpeningTheProgramCostsAnotherThreadNoFault)
{
    if (! testing_rt::trapAvailable())
        GTEST_SKIP() << "fault counts belong to the sanitizer here";

    ProgramFolder programs;
    const auto program = programs.add ("zenity", "printf '/tmp/x.wav\\n'");

    // Writes each page of its buffer over and over, counting the faults of every sweep after the first.
    struct Writer
    {
        std::vector<float> pages = std::vector<float> (2 * 1024 * 1024);
        std::atomic<bool> running { true }, warm { false };
        std::atomic<long> faults { 0 };
        std::thread thread { [this] { run(); } };

        void run()
        {
            platform::makeResident (pages.data(), pages.size() * sizeof (float));
            for (int sweep = 0; running.load(); ++sweep)
            {
                const auto before = platform::threadFaults().faults();
                for (std::size_t i = 0; i < pages.size(); i += 1024)
                    pages[i] += 1.0f;
                if (sweep > 0)
                    faults += platform::threadFaults().faults() - before;
                warm = true;
            }
        }

        long stop() { running = false; thread.join(); return faults.load(); }
    };

    const auto faultsWhile = [] (const std::function<void()>& action)
    {
        Writer writer;
        while (! writer.warm.load())
            std::this_thread::yield();
        for (int i = 0; i < 10; ++i)
            action();
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return writer.stop();
    };

    const auto dialogFaults = faultsWhile ([&]
    {
        platform::FileDialog dialog ("Pick", juce::File(), "", { ProgramKind::zenity, program.getFullPathName().toStdString() });
        bool answered = false;
        answerOf (dialog, Browser::openMode, answered);
        EXPECT_TRUE (answered);
    });
    EXPECT_EQ (dialogFaults, 0);

    // The same writer sees the fork's faults: the framework's way of starting a program.
    const auto forkFaults = faultsWhile ([&]
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (program.getFullPathName()));
        child.waitForProcessToFinish (5000);
    });
    EXPECT_GT (forkFaults, 100);
}
}  // namespace file_dialog_test
