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
                return { {}, std::strerror (errno) };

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
                ::unlink (partial.c_str());
                return { {}, std::strerror (failure) };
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

        void writeAll (const Work& work, const std::string& folder, const std::string& name, Outcome& outcome)
        {
            // Each file's result is published as soon as it is known: a notice held by the disk
            // afterwards does not hide the files already in place.
            const auto publish = [&outcome] (File Outcome::* which, File made)
            {
                const std::lock_guard<std::mutex> hold (outcome.lock);
                outcome.*which = std::move (made);
            };

            if (! makeFolder (folder))
            {
                const std::string why = "the folder could not be made (" + std::string (std::strerror (errno)) + ")";
                publish (&Outcome::take, { {}, why });
                publish (&Outcome::automation, { {}, why });
            }
            else
            {
                // Each file is listed for the next start as soon as it is in place: the process
                // may end before the next one is.
                const auto list = [&folder] (const File& made)
                {
                    if (! made.path.empty())
                        appendNotice (folder, made.path + "\n");
                };

                if (work.hasTake())
                {
                    auto take = writeFile (folder, "Take_" + name + ".wav", &outcome.takePartial, outcome.lock, [&work] (int fd)
                    {
                        return rescuewav::write (fd, work.left, work.right, work.frames, work.sampleRate);
                    });

                    publish (&Outcome::take, take);
                    list (take);
                }

                if (! work.automation.empty())
                {
                    auto automation = writeFile (folder, "Automation_" + name + ".json", nullptr, outcome.lock, [&work] (int fd)
                    {
                        return platform::writeAllRaw (fd, work.automation.data(), work.automation.size()) == 0;
                    });

                    publish (&Outcome::automation, automation);
                    list (automation);
                }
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

    std::string save (const Work& work, const std::string& folder, std::chrono::milliseconds bound)
    {
        if (work.empty())
            return "TavroFx: nothing unsaved was lost.\n";

        auto outcome = std::make_shared<Outcome>();
        const auto name = stamp();

        try
        {
            // The work is copied but for the take's samples, which stay where they are.
            std::thread ([outcome, work, folder, name] { writeAll (work, folder, name, *outcome); }).detach();

            std::unique_lock<std::mutex> hold (outcome->lock);
            outcome->ended.wait_for (hold, bound, [&outcome] { return outcome->done; });
        }
        catch (const std::system_error&)
        {
            // Without a thread there is no bound to keep: the write happens here.
            writeAll (work, folder, name, *outcome);
        }

        const std::lock_guard<std::mutex> hold (outcome->lock);
        std::string said;
        const auto waited = seconds ((double) bound.count() / 1000.0);

        const auto tell = [&] (const std::string& what, const File& file, const std::string& partial)
        {
            if (! file.path.empty())
                said += "TavroFx: " + what + " was kept in " + file.path + "\n";
            else if (file.known())
                said += "TavroFx: " + what + " could not be kept in " + folder + ": " + file.error + "\n";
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

    Said noticeText (const juce::StringArray& paths)
    {
        juce::String list;
        bool take = false, knobs = false;

        for (const auto& path : paths)
        {
            const juce::File file (path);
            const bool isTake = file.getFileExtension().equalsIgnoreCase (".wav");
            take = take || isTake;
            knobs = knobs || ! isTake;
            list << "  " << file.getFileName() << (isTake ? "  (the recording)" : "  (the knob automation)") << "\n";
        }

        const auto where = juce::File (paths[0]).getParentDirectory().getFullPathName();

        juce::String message;
        message << "TavroFx lost its display and had to end before this was saved. It was kept:\n\n"
                << list << "\nin " << where << "\n\n";

        if (take)
            message << "Open the recording with LOAD WAV, or copy it where you keep your recordings. ";
        if (knobs)
            message << "Load the automation with REC's \"Load Automation...\". ";

        message << "The files stay there until you remove them.";
        return { "Work Recovered", message.trimEnd() };
    }
}
