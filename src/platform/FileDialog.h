#pragma once

#include "platform/Spawn.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include <sys/types.h>

/** The file dialog of the desktop (zenity, or kdialog in a KDE session), started with
    posix_spawn rather than the framework's fork: after a fork every page the audio thread
    writes takes a copy-on-write fault, once a page, on every dialog opened. Where the desktop
    has no such program, or the program fails to show its dialog, the framework's own dialog
    runs in the window instead, which starts no process at all. The same calls as the
    framework's chooser, so its users read alike.

    The program is started and ended (killed and reaped) on threads of their own: the child
    closes this process's descriptors before its program runs, and on a stalled share each such
    close waits for the share, so the spawn returns, and a killed child ends, only when the share
    answers. The window only polls the pipe and asks, without waiting, whether the child ended. */
namespace platform
{
    struct DialogProgram
    {
        enum class Kind { none, zenity, kdialog };
        Kind kind = Kind::none;
        std::string path;
    };

    /** Which dialog program `searchPath` (a PATH value) offers: kdialog in a KDE session or
        where zenity is missing, else zenity. Looks at files only: no process is started. */
    DialogProgram findDialogProgram (const std::string& searchPath, bool kdeSession);

    /** This desktop's program, looked up once. */
    const DialogProgram& desktopDialogProgram();

    struct DialogRequest
    {
        juce::String title;
        juce::File start;        // a folder, or a file (its folder, and its name when saving)
        juce::String patterns;   // "*.wav;*.mp3"
        int flags = 0;           // juce::FileBrowserComponent flags
        juce::uint64 windowId = 0;
    };

    /** Where a dialog opens: a folder, or a file in its folder (a save's proposed name). */
    struct DialogStart
    {
        juce::File place;
        bool isFolder = false;
    };

    /** Asks the disk whether a path is a folder; a seam for tests, which hold it. */
    using FolderCheck = std::function<bool (const juce::File&)>;
    bool isFolderOnDisk (const juce::File& file);

    /** Where the dialog opens for the request, asking the disk: the start folder; for a save,
        the start file in its folder, and for an open, the start's folder; with none of them
        there, the home folder (see homeDialogStart). A share that stopped answering holds the
        caller for as long as it is away: never asked on the window's thread. */
    DialogStart findDialogStart (const DialogRequest& request, const FolderCheck& isFolder = isFolderOnDisk);

    /** The home folder, and when saving the start's name in it; asks the disk nothing. */
    DialogStart homeDialogStart (const DialogRequest& request);

    /** The program's arguments for the request opening at `start` (argv[1...]). */
    std::vector<std::string> dialogArguments (DialogProgram::Kind kind, const DialogRequest& request, const DialogStart& start);

    /** The files in the program's output: one path a line, trailing newline dropped, a relative
        one in the start's folder; a line that is not well-formed UTF-8 is left out. */
    juce::Array<juce::File> parseDialogOutput (const std::string& output, const DialogStart& start);

    /** Whether a save dialog's own question covers writing `target`, when the dialog returned
        `chosen` and said whether it asked (askedBeforeReplacing): only for that very name. A name
        the caller changed after the dialog (an extension added) was never asked about. */
    inline bool dialogAskedAbout (const juce::File& target, const juce::File& chosen, bool dialogAsked)
    {
        return dialogAsked && target == chosen;
    }

    class FileDialog : private juce::Timer
    {
    public:
        FileDialog (const juce::String& title, const juce::File& start = {}, const juce::String& patterns = {},
                    DialogProgram program = desktopDialogProgram());
        ~FileDialog() override;

        /** Opens the dialog and returns at once; `finished` runs on the message thread when the
            user has chosen or cancelled (then with no results). It may delete this dialog. A
            dialog deleted first never calls it, and its program is ended.

            Whether the start folder is there is asked on a thread of its own first: a share that
            stopped answering holds that thread, and the dialog opens at home when no answer has
            come within startLookMilliseconds. */
        void launchAsync (int flags, std::function<void (const FileDialog&)> finished);

        juce::File getResult() const { return results.isEmpty() ? juce::File() : results.getFirst(); }
        const juce::Array<juce::File>& getResults() const { return results; }

        /** The dialog itself asked before the user chose `file`, an existing file, for saving
            (launched with warnAboutOverwriting, in zenity or the framework's dialog; kdialog
            is not relied on to ask). A file other than the one chosen was never asked about. */
        bool askedBeforeReplacing (const juce::File& file) const { return askedAboutReplacing && results.contains (file); }

        /** The running program's process id, 0 when none runs or its start has not returned
            yet (for tests). */
        pid_t childProcess() const { return child; }

        /** Another check of the start folder from the next launch on (tests: one that blocks). */
        void setFolderCheck (FolderCheck check) { folderCheck = std::move (check); }

        /** Starts and ends the program; each runs on a thread of its own, never the window's.
            Tests put ones there that wait, as a start or an end held by a stalled share does. */
        using ProgramStart = std::function<pid_t (const SpawnRequest&)>;
        using ProgramEnd = std::function<void (pid_t)>;
        void setProgramStartAndEnd (ProgramStart start, ProgramEnd end);

        /** Program starts and ends under way on their threads, in the whole process (tests). */
        static int programThreadsRunning() noexcept;

        static constexpr int startLookMilliseconds = 300;

    private:
        struct StartLook;
        struct Launch;

        void timerCallback() override;
        void launchFrom (const DialogStart& where);
        void takeStartLook();
        void readOutput();
        void launchOwnDialog();
        void closeChild();
        void takeLaunch();
        void finish (juce::Array<juce::File> chosen, bool askedFirst);

        DialogRequest request;
        DialogStart start;
        DialogProgram program;
        FolderCheck folderCheck = isFolderOnDisk;
        std::shared_ptr<StartLook> look;   // the start's look not yet taken in
        std::shared_ptr<Launch> launch;    // the program's start not yet taken in
        ProgramStart startProgram;
        ProgramEnd endProgram;
        juce::uint32 lookDeadline = 0;
        std::function<void (const FileDialog&)> onFinished;
        std::unique_ptr<juce::FileChooser> ownDialog;
        juce::Array<juce::File> results;
        bool askedAboutReplacing = false;
        pid_t child = 0;
        int output = -1;
        std::string received;

        JUCE_DECLARE_NON_COPYABLE (FileDialog)
    };
}
