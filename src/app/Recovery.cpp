#include "app/Recovery.h"

#include "platform/Folders.h"
#include "platform/RawWrite.h"
#include "recording/RescueWav.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recovery
{
    namespace
    {
        constexpr const char* noticeName = ".unannounced";

        struct File
        {
            std::string path, error;   // error: why it is not there; both empty while unknown
            std::string passedOver;    // the places that could not take it before the one it is in

            bool known() const noexcept { return ! path.empty() || ! error.empty(); }
        };

        /** The result of the write, shared with the thread that may outlive the wait. */
        struct Outcome
        {
            std::mutex lock;
            std::condition_variable ended;
            bool done = false;
            File take, automation;
            std::string takePartial;   // the hidden file, named before its first write
        };

        std::string stamp()
        {
            const auto now = std::time (nullptr);
            std::tm local {};
            localtime_r (&now, &local);
            char text[32] = {};
            std::strftime (text, sizeof (text), "%Y%m%d_%H%M%S", &local);
            return std::string (text) + "_" + std::to_string ((long) ::getpid());
        }

        bool makeFolder (const std::string& path)
        {
            // Each level in turn: the data folder itself may not exist yet.
            for (std::size_t at = 1; at <= path.size(); ++at)
            {
                if (at != path.size() && path[at] != '/')
                    continue;

                const auto part = path.substr (0, at);

                if (::mkdir (part.c_str(), 0700) != 0 && errno != EEXIST)
                    return false;
            }

            struct stat info {};
            return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
        }

        bool ownedPrivately (const std::string& path)
        {
            // lstat: a link planted there by someone else is not this user's folder.
            struct stat info {};
            return ::lstat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
                   && (info.st_mode & 077) == 0;
        }

        template <typename Fill>
        File writeFile (const std::string& folder, const std::string& name, std::string* partialName, std::mutex& lock, Fill fill)
        {
            File made;
            const auto target = folder + "/" + name;
            const auto partial = folder + "/." + name + ".part";

            {
                const std::lock_guard<std::mutex> hold (lock);
                if (partialName != nullptr)
                    *partialName = partial;
            }

            const int fd = ::open (partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);

            if (fd < 0)
                return { {}, std::strerror (errno), {} };

            bool ok = fill (fd);
            int failure = ok ? 0 : errno;

            if (ok && ::fsync (fd) != 0)
                ok = false, failure = errno;

            if (::close (fd) != 0 && ok)
                ok = false, failure = errno;

            if (ok && ::rename (partial.c_str(), target.c_str()) != 0)
                ok = false, failure = errno;

            if (! ok)
            {
                // Before the next place is tried: a full disk gets its room back.
                ::unlink (partial.c_str());
                return { {}, std::strerror (failure), {} };
            }

            made.path = target;
            return made;
        }

        void appendNotice (const std::string& folder, const std::string& lines)
        {
            const auto notice = folder + "/" + noticeName;
            const int fd = ::open (notice.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

            if (fd < 0)
                return;

            // One write: two copies that end together each add whole lines.
            [[maybe_unused]] const auto n = ::write (fd, lines.data(), lines.size());
            ::close (fd);
        }

        /** Why the place cannot take a file, empty when it can: made when missing, and a shared
            one only while it is a folder of this user's that nobody else may enter. */
        std::string refusal (const Place& place)
        {
            if (! makeFolder (place.path))
                return "the folder could not be made (" + std::string (std::strerror (errno)) + ")";

            if (place.shared && ! ownedPrivately (place.path))
                return "the folder is not this user's alone";

            return {};
        }

        void writeAll (const Work& work, const std::vector<Place>& placesToUse, const std::string& name, Outcome& outcome)
        {
            // Each file's result is published as soon as it is known: a notice held by the disk
            // afterwards does not hide the files already in place.
            const auto publish = [&outcome] (File Outcome::* which, File made)
            {
                const std::lock_guard<std::mutex> hold (outcome.lock);
                outcome.*which = std::move (made);
            };

            // A place is made (or found wanting) once; what refused the take refuses the
            // automation too.
            std::vector<std::string> refused (placesToUse.size());
            std::vector<bool> looked (placesToUse.size(), false);

            // Tries the places from `first` on, then the rest in order; the index of the place
            // that took the file, else the number of places.
            const auto keep = [&] (File Outcome::* which, std::size_t first, const std::string& fileName,
                                   std::string* partialName, auto fill)
            {
                std::string passedOver;

                for (std::size_t n = 0; n < placesToUse.size(); ++n)
                {
                    const auto at = n == 0 ? first : (n <= first ? n - 1 : n);
                    const auto& place = placesToUse[at];

                    if (! looked[at])
                        refused[at] = refusal (place), looked[at] = true;

                    auto made = refused[at].empty() ? writeFile (place.path, fileName, partialName, outcome.lock, fill)
                                                    : File { {}, refused[at], {} };

                    if (! made.path.empty())
                    {
                        made.passedOver = passedOver;
                        publish (which, made);
                        // Listed for the next start as soon as it is in place: the process may
                        // end before the next file is.
                        appendNotice (place.path, made.path + "\n");
                        return at;
                    }

                    passedOver += (passedOver.empty() ? "" : "; ") + place.path + ": " + made.error;

                    // Removed already: a stall at the next place names no file that is gone.
                    if (partialName != nullptr)
                    {
                        const std::lock_guard<std::mutex> hold (outcome.lock);
                        partialName->clear();
                    }
                }

                publish (which, { {}, passedOver, {} });
                return placesToUse.size();
            };

            std::size_t takePlace = 0;

            if (placesToUse.empty())
            {
                publish (&Outcome::take, { {}, "no folder to keep it in", {} });
                publish (&Outcome::automation, { {}, "no folder to keep it in", {} });
            }
            else
            {
                if (work.hasTake())
                    takePlace = keep (&Outcome::take, 0, "Take_" + name + ".wav", &outcome.takePartial, [&work] (int fd)
                    {
                        return rescuewav::write (fd, work.left, work.right, work.frames, work.sampleRate);
                    });

                // Beside the take where it could go there: the user finds both in one folder.
                if (! work.automation.empty())
                    keep (&Outcome::automation, takePlace < placesToUse.size() ? takePlace : 0, "Automation_" + name + ".json",
                          nullptr, [&work] (int fd)
                    {
                        return platform::writeAllRaw (fd, work.automation.data(), work.automation.size()) == 0;
                    });
            }

            const std::lock_guard<std::mutex> hold (outcome.lock);
            outcome.done = true;
            outcome.ended.notify_all();
        }

        std::string seconds (double s)
        {
            char text[32] = {};
            std::snprintf (text, sizeof (text), "%.2f", s);
            return text;
        }
    }

    juce::File folder()
    {
        return platform::dataFolder().getChildFile ("recovered");
    }

    std::vector<Place> places()
    {
        std::vector<Place> list;
        const auto add = [&list] (const juce::File& place, bool shared)
        {
            const auto path = place.getFullPathName().toStdString();

            for (const auto& known : list)
                if (known.path == path)
                    return;

            if (! path.empty())
                list.push_back ({ path, shared });
        };

        add (folder(), false);
        add (platform::scratchFolder().getChildFile ("recovered"), false);
        add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("TavroFx Recovered"), false);

        const auto tmp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
        add (juce::File (juce::File::isAbsolutePath (tmp) ? tmp : juce::String ("/tmp"))
                 .getChildFile ("TavroFx-recovered-" + juce::String ((int) ::geteuid())),
             true);
        return list;
    }

    std::string save (const Work& work, const std::vector<Place>& placesToUse, std::chrono::milliseconds bound)
    {
        if (work.empty())
            return "TavroFx: nothing unsaved was lost.\n";

        auto outcome = std::make_shared<Outcome>();
        const auto name = stamp();

        try
        {
            // The work is copied but for the take's samples, which stay where they are.
            std::thread ([outcome, work, placesToUse, name] { writeAll (work, placesToUse, name, *outcome); }).detach();

            std::unique_lock<std::mutex> hold (outcome->lock);
            outcome->ended.wait_for (hold, bound, [&outcome] { return outcome->done; });
        }
        catch (const std::system_error&)
        {
            // Without a thread there is no bound to keep: the write happens here.
            writeAll (work, placesToUse, name, *outcome);
        }

        const std::lock_guard<std::mutex> hold (outcome->lock);
        std::string said;
        const auto waited = seconds ((double) bound.count() / 1000.0);

        const auto tell = [&] (const std::string& what, const File& file, const std::string& partial)
        {
            if (! file.path.empty())
                said += "TavroFx: " + what + " was kept in " + file.path
                        + (file.passedOver.empty() ? std::string() : " (not in " + file.passedOver + ")") + "\n";
            else if (file.known())
                said += "TavroFx: " + what + " was lost: no folder could take it (" + file.error + ")\n";
            else
                said += "TavroFx: " + what + " was not written within " + waited + " s (the disk did not answer)"
                        + (partial.empty() ? std::string() : "; what was written is in " + partial) + "\n";
        };
        if (work.hasTake())
            tell ("the unsaved recording (" + std::to_string ((unsigned long long) work.frames) + " frames, "
                      + seconds ((double) work.frames / work.sampleRate) + " s at " + std::to_string (work.sampleRate) + " Hz)",
                  outcome->take, outcome->takePartial);

        if (! work.automation.empty())
            tell ("the unsaved knob automation (" + std::to_string ((unsigned long long) work.automationEvents) + " events)",
                  outcome->automation, {});
        return said;
    }

    juce::File noticeFile (const juce::File& folderToUse)
    {
        return folderToUse.getChildFile (noticeName);
    }

    std::optional<juce::StringArray> claimNotice (const juce::File& folderToUse)
    {
        // Renamed first: of two copies starting together, one takes it and the other finds none.
        const auto notice = noticeFile (folderToUse);
        const auto claimed = folderToUse.getChildFile (".announcing-" + juce::String ((int) ::getpid()));

        if (::rename (notice.getFullPathName().toRawUTF8(), claimed.getFullPathName().toRawUTF8()) != 0)
            return std::nullopt;

        juce::StringArray paths;
        juce::FileInputStream in (claimed);

        if (in.openedOk() && in.getTotalLength() < 1024 * 1024)
            paths.addLines (in.readEntireStreamAsString());

        claimed.deleteFile();
        paths.removeEmptyStrings();

        if (paths.isEmpty())
            return std::nullopt;

        return paths;
    }

    std::optional<juce::StringArray> claimNotices (const std::vector<Place>& placesToLook)
    {
        juce::StringArray all;

        for (const auto& place : placesToLook)
        {
            // Another user's folder of that name says nothing of this user's work.
            if (place.shared && ! ownedPrivately (place.path))
                continue;

            if (auto paths = claimNotice (juce::File (juce::String::fromUTF8 (place.path.c_str()))))
                all.addArray (*paths);
        }

        if (all.isEmpty())
            return std::nullopt;

        return all;
    }

    Said noticeText (const juce::StringArray& paths)
    {
        // The files by folder, in the order they were kept: a take that had to go elsewhere is
        // named with the folder it is in.
        juce::StringArray folders;
        bool take = false, knobs = false;

        for (const auto& path : paths)
            folders.addIfNotAlreadyThere (juce::File (path).getParentDirectory().getFullPathName());

        juce::String message;
        message << "TavroFx lost its display and had to end before this was saved. It was kept:\n\n";

        for (const auto& where : folders)
        {
            for (const auto& path : paths)
            {
                const juce::File file (path);

                if (file.getParentDirectory().getFullPathName() != where)
                    continue;

                const bool isTake = file.getFileExtension().equalsIgnoreCase (".wav");
                take = take || isTake;
                knobs = knobs || ! isTake;
                message << "  " << file.getFileName() << (isTake ? "  (the recording)" : "  (the knob automation)") << "\n";
            }

            message << "\nin " << where << "\n\n";
        }

        if (take)
            message << "Open the recording with LOAD WAV, or copy it where you keep your recordings. ";
        if (knobs)
            message << "Load the automation with REC's \"Load Automation...\". ";

        message << "The files stay there until you remove them.";
        return { "Work Recovered", message.trimEnd() };
    }
}
