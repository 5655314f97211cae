#include "platform/FileDialog.h"

#include "platform/JobThread.h"
#include "platform/Spawn.h"
#include "platform/Utf8.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform
{
namespace
{
    constexpr int dialogPollMilliseconds = 50;
    constexpr int startLookPollMilliseconds = 5;

    // Trivially destructible: a start or an end let go of may return after the exit began.
    std::atomic<int> programThreads { 0 };

    /** Runs `job` on a thread of its own, let go of at once, counted while it runs. */
    void runLetGo (std::function<void()> job)
    {
        programThreads.fetch_add (1, std::memory_order_relaxed);
        const JobThread thread ([job = std::move (job)] (const StopCheck&)
        {
            job();
            programThreads.fetch_sub (1, std::memory_order_relaxed);
        });
    }

    /** Kills and reaps the child on a thread of its own: a child that dies while closing a file
        of a stalled share ends only when the share answers. */
    void endLetGo (const FileDialog::ProgramEnd& end, pid_t pid)
    {
        if (pid > 0)
            runLetGo ([end, pid] { end ? end (pid) : endProcess (pid); });
    }

    // Paths a line; more than this is no answer a dialog gives, and is not kept.
    constexpr std::size_t maxDialogOutput = 1 << 20;

    bool hasFlag (int flags, int flag) { return (flags & flag) != 0; }

    /** A save launched to ask before it replaces a file; whether a dialog really asks depends
        on which one shows. */
    bool savesAsking (int flags)
    {
        return hasFlag (flags, juce::FileBrowserComponent::saveMode)
            && hasFlag (flags, juce::FileBrowserComponent::warnAboutOverwriting);
    }

    bool choosesFolders (int flags)
    {
        // These programs choose either files or folders; files win where both are asked for.
        return hasFlag (flags, juce::FileBrowserComponent::canSelectDirectories)
            && ! hasFlag (flags, juce::FileBrowserComponent::canSelectFiles);
    }

    /** Where the dialog opens: a folder ends in a slash, a file is named whole. */
    std::string dialogStartPath (const DialogStart& start)
    {
        return start.place.getFullPathName().toStdString() + (start.isFolder ? "/" : "");
    }

    std::vector<std::string> patternTokens (const juce::String& patterns)
    {
        juce::StringArray tokens;
        tokens.addTokens (patterns, ";,|", "\"");
        tokens.trim();
        tokens.removeEmptyStrings();

        std::vector<std::string> out;
        for (const auto& t : tokens)
            out.push_back (t.toStdString());
        return out;
    }

    std::string joined (const std::vector<std::string>& parts)
    {
        std::string out;
        for (const auto& p : parts)
            out += (out.empty() ? "" : " ") + p;
        return out;
    }

    std::vector<std::string> zenityArguments (const DialogRequest& request, const DialogStart& start)
    {
        const auto flags = request.flags;
        std::vector<std::string> args { "--file-selection" };

        if (hasFlag (flags, juce::FileBrowserComponent::saveMode))
            args.push_back ("--save");
        if (hasFlag (flags, juce::FileBrowserComponent::warnAboutOverwriting))
            args.push_back ("--confirm-overwrite");
        if (request.title.isNotEmpty())
            args.push_back ("--title=" + request.title.toStdString());
        if (hasFlag (flags, juce::FileBrowserComponent::canSelectMultipleItems))
            args.insert (args.end(), { "--multiple", "--separator=\n" });
        if (choosesFolders (flags))
            args.push_back ("--directory");

        const auto patterns = patternTokens (request.patterns);
        if (! patterns.empty() && ! (patterns.size() == 1 && (patterns[0] == "*" || patterns[0] == "*.*")))
            args.push_back ("--file-filter=" + joined (patterns));

        args.push_back ("--filename=" + dialogStartPath (start));
        return args;
    }

    std::vector<std::string> kdialogArguments (const DialogRequest& request, const DialogStart& start)
    {
        const auto flags = request.flags;
        std::vector<std::string> args;

        if (request.title.isNotEmpty())
            args.push_back ("--title=" + request.title.toStdString());
        if (request.windowId != 0)
            args.insert (args.end(), { "--attach", std::to_string (request.windowId) });

        if (hasFlag (flags, juce::FileBrowserComponent::canSelectMultipleItems))
            args.insert (args.end(), { "--multiple", "--separate-output", "--getopenfilename" });
        else if (hasFlag (flags, juce::FileBrowserComponent::saveMode))
            args.push_back ("--getsavefilename");
        else if (choosesFolders (flags))
            args.push_back ("--getexistingdirectory");
        else
            args.push_back ("--getopenfilename");

        args.push_back (dialogStartPath (start));

        const auto patterns = patternTokens (request.patterns);
        if (! patterns.empty())
            args.push_back ("(" + joined (patterns) + ")");
        return args;
    }

    juce::uint64 activeWindowId()
    {
        if (auto* top = juce::TopLevelWindow::getActiveTopLevelWindow())
            return (juce::uint64) (juce::pointer_sized_uint) top->getWindowHandle();
        return 0;
    }
}

DialogProgram findDialogProgram (const std::string& searchPath, bool kdeSession)
{
    const auto zenity = findExecutable ("zenity", searchPath);
    const auto kdialog = findExecutable ("kdialog", searchPath);

    if (! kdialog.empty() && (kdeSession || zenity.empty()))
        return { DialogProgram::Kind::kdialog, kdialog };
    if (! zenity.empty())
        return { DialogProgram::Kind::zenity, zenity };
    return {};
}

const DialogProgram& desktopDialogProgram()
{
    static const DialogProgram program = []
    {
        const char* path = std::getenv ("PATH");
        const char* kde = std::getenv ("KDE_FULL_SESSION");
        return findDialogProgram (path != nullptr ? path : "", kde != nullptr && juce::String (kde).equalsIgnoreCase ("true"));
    }();
    return program;
}

std::vector<std::string> dialogArguments (DialogProgram::Kind kind, const DialogRequest& request, const DialogStart& start)
{
    switch (kind)
    {
        case DialogProgram::Kind::zenity:  return zenityArguments (request, start);
        case DialogProgram::Kind::kdialog: return kdialogArguments (request, start);
        case DialogProgram::Kind::none:    break;
    }
    return {};
}

bool isFolderOnDisk (const juce::File& file)
{
    return file.isDirectory();
}

DialogStart homeDialogStart (const DialogRequest& request)
{
    // Not the working directory, "/" for an app the desktop started.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto name = request.start.getFileName();

    if (hasFlag (request.flags, juce::FileBrowserComponent::saveMode) && name.isNotEmpty())
        return { home.getChildFile (name), false };
    return { home, true };
}

DialogStart findDialogStart (const DialogRequest& request, const FolderCheck& isFolder)
{
    const auto& from = request.start;

    if (from.getFullPathName().isNotEmpty())
    {
        if (isFolder (from))
            return { from, true };

        const auto parent = from.getParentDirectory();
        if (isFolder (parent))
            return hasFlag (request.flags, juce::FileBrowserComponent::saveMode) ? DialogStart { from, false }
                                                                                 : DialogStart { parent, true };
    }

    return homeDialogStart (request);
}

juce::Array<juce::File> parseDialogOutput (const std::string& output, const DialogStart& start)
{
    const auto folder = start.isFolder ? start.place : start.place.getParentDirectory();
    juce::Array<juce::File> files;

    std::size_t from = 0;
    while (from < output.size())
    {
        auto end = output.find ('\n', from);
        if (end == std::string::npos)
            end = output.size();

        // A name is any bytes to the file system, but a framework string holding bytes that are
        // not well-formed UTF-8 overruns its buffer when copied; such a file could not be named
        // to be opened anyway, so its line is left out.
        const std::string_view bytes (output.data() + from, end - from);
        const auto line = isWellFormedUtf8 (bytes) ? juce::String::fromUTF8 (bytes.data(), (int) bytes.size()) : juce::String();
        if (line.isNotEmpty())
            files.add (juce::File::isAbsolutePath (line) ? juce::File (line) : folder.getChildFile (line));

        from = end + 1;
    }

    return files;
}

FileDialog::FileDialog (const juce::String& title, const juce::File& start, const juce::String& patterns, DialogProgram programToUse)
    : program (std::move (programToUse))
{
    request.title = title;
    request.start = start;
    request.patterns = patterns;
}

/** A program's start, shared by the dialog and the thread that starts it. */
struct FileDialog::Launch
{
    std::mutex lock;
    bool returned = false;    // the start returned: `pid` is its answer
    bool abandoned = false;   // the dialog let go of it first: the starting thread ends the child
    pid_t pid = 0;
};

int FileDialog::programThreadsRunning() noexcept
{
    return programThreads.load (std::memory_order_relaxed);
}

void FileDialog::setProgramStartAndEnd (ProgramStart start, ProgramEnd end)
{
    startProgram = std::move (start);
    endProgram = std::move (end);
}

FileDialog::~FileDialog()
{
    stopTimer();
    closeChild();
}

void FileDialog::closeChild()
{
    if (output >= 0)
        ::close (output);
    output = -1;

    if (launch != nullptr)
    {
        pid_t started = 0;
        {
            const std::lock_guard<std::mutex> held (launch->lock);
            launch->abandoned = ! launch->returned;
            started = launch->returned ? launch->pid : 0;
        }
        launch.reset();
        endLetGo (endProgram, started);
    }

    endLetGo (endProgram, child);
    child = 0;
}

struct FileDialog::StartLook
{
    std::mutex lock;
    std::optional<DialogStart> found;
};

void FileDialog::launchAsync (int flags, std::function<void (const FileDialog&)> finished)
{
    stopTimer();
    closeChild();
    ownDialog.reset();
    look.reset();
    launch.reset();
    results.clear();
    askedAboutReplacing = false;
    received.clear();

    request.flags = flags;
    request.windowId = activeWindowId();
    onFinished = std::move (finished);

    if (request.start.getFullPathName().isEmpty())
        return launchFrom (homeDialogStart (request));

    // A folder on a share that stopped answering holds the question for as long as the share is
    // away: asked on a thread of its own, let go of at once, and its answer taken in by the timer.
    look = std::make_shared<StartLook>();
    lookDeadline = juce::Time::getMillisecondCounter() + (juce::uint32) startLookMilliseconds;

    const JobThread job ([shared = look, wanted = request, check = folderCheck] (const StopCheck&)
    {
        auto found = findDialogStart (wanted, check);
        const std::lock_guard<std::mutex> held (shared->lock);
        shared->found = std::move (found);
    });

    startTimer (startLookPollMilliseconds);
}

void FileDialog::launchFrom (const DialogStart& where)
{
    start = where;

    if (program.kind != DialogProgram::Kind::none)
    {
        int ends[2] = { -1, -1 };
        if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            SpawnRequest spawn;
            spawn.program = program.path;
            spawn.arguments = dialogArguments (program.kind, request, start);
            spawn.output = ends[1];
            if (request.windowId != 0)
                spawn.environment.push_back ("WINDOWID=" + std::to_string (request.windowId));   // zenity stays above the window

            // The spawn returns once the child has closed this process's descriptors and run its
            // program: on a thread of its own, which keeps the pipe's other end until then.
            output = ends[0];
            launch = std::make_shared<Launch>();
            runLetGo ([shared = launch, spawn = std::move (spawn), begin = startProgram, end = endProgram]
            {
                const auto pid = begin ? begin (spawn) : spawnProcess (spawn);
                ::close (spawn.output);

                std::unique_lock<std::mutex> held (shared->lock);
                shared->returned = true;
                shared->pid = pid;

                if (shared->abandoned && pid > 0)
                {
                    held.unlock();
                    end ? end (pid) : endProcess (pid);
                }
            });

            startTimer (dialogPollMilliseconds);
            return;
        }
    }

    launchOwnDialog();
}

void FileDialog::takeLaunch()
{
    pid_t pid = 0;
    {
        const std::lock_guard<std::mutex> held (launch->lock);
        if (! launch->returned)
            return;
        pid = launch->pid;
    }

    launch.reset();

    if (pid > 0)
    {
        child = pid;
        return;
    }

    // The program did not start: the framework's dialog instead.
    stopTimer();
    if (output >= 0)
        ::close (output);
    output = -1;
    launchOwnDialog();
}

void FileDialog::launchOwnDialog()
{
    // No program, or it failed: the framework's dialog, inside this process.
    ownDialog = std::make_unique<juce::FileChooser> (request.title, start.place, request.patterns, false);
    const auto asks = savesAsking (request.flags);
    ownDialog->launchAsync (request.flags, [this, asks] (const juce::FileChooser& chooser) { finish (chooser.getResults(), asks); });
}

void FileDialog::takeStartLook()
{
    std::optional<DialogStart> found;
    {
        const std::lock_guard<std::mutex> held (look->lock);
        found = look->found;
    }

    if (! found && (juce::int32) (juce::Time::getMillisecondCounter() - lookDeadline) < 0)
        return;

    look.reset();
    stopTimer();
    launchFrom (found ? *found : homeDialogStart (request));
}

void FileDialog::readOutput()
{
    while (output >= 0)
    {
        char piece[4096];
        const auto got = ::read (output, piece, sizeof (piece));

        if (got > 0)
        {
            if (received.size() < maxDialogOutput)
                received.append (piece, (std::size_t) got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return;

        ::close (output);
        output = -1;
    }
}

void FileDialog::timerCallback()
{
    if (look != nullptr)
        return takeStartLook();

    if (launch != nullptr)
    {
        takeLaunch();
        if (child <= 0)
            return;
    }

    if (child <= 0)   // waitpid would take any child of this process
    {
        stopTimer();
        return;
    }

    readOutput();

    int status = 0;
    const auto waited = ::waitpid (child, &status, WNOHANG);
    if (waited == 0 || (waited < 0 && errno == EINTR))
        return;

    // Gone: what it wrote is in the pipe, whoever else may still hold its other end.
    stopTimer();
    readOutput();
    if (output >= 0)
        ::close (output);
    output = -1;
    child = 0;

    // A child reaped elsewhere (SIGCHLD ignored) leaves no status; the programs print only a choice.
    const auto reapedElsewhere = waited < 0;
    const auto exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;

    // Both programs answer 1 for a cancel; anything else but a choice means no dialog was shown
    // (no display, an option this version lacks, a crash), and the user still wants to choose.
    if (! reapedElsewhere && exitCode != 0 && exitCode != 1)
    {
        launchOwnDialog();
        return;
    }

    const auto chose = (reapedElsewhere || exitCode == 0) && received.size() < maxDialogOutput;
    const auto asks = program.kind == DialogProgram::Kind::zenity && savesAsking (request.flags);
    finish (chose ? parseDialogOutput (received, start) : juce::Array<juce::File>(), asks);
}

void FileDialog::finish (juce::Array<juce::File> chosen, bool askedFirst)
{
    stopTimer();
    results = std::move (chosen);
    askedAboutReplacing = askedFirst;

    // Last: the callback may delete this dialog.
    if (auto callback = std::exchange (onFinished, nullptr))
        callback (*this);
}
}
