#include "platform/Leftovers.h"

#include "platform/FileFailure.h"
#include "platform/Folders.h"
#include "platform/JobThread.h"
#include "platform/SafeFiles.h"
#include "platform/WriteInPlay.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
    constexpr const char* unknownBoot = "00000000";
    constexpr long long unmarkedFileAge = 24 * 60 * 60;   // seconds

    /** The first eight hex digits of a file's first line (an id of the system's). */
    std::string idDigits (const char* path)
    {
        char line[128] = {};
        if (auto* in = std::fopen (path, "re"))
        {
            if (std::fgets (line, sizeof (line), in) == nullptr)
                line[0] = '\0';
            std::fclose (in);
        }

        std::string digits;
        for (const char* c = line; *c != '\0' && digits.size() < 8; ++c)
            if (std::strchr ("0123456789abcdef", *c) != nullptr && *c != '\0')
                digits += *c;

        return digits.size() == 8 ? digits : std::string (unknownBoot);
    }

    /** A process's start time since boot, in clock ticks; 0 when it does not run. */
    unsigned long long startTimeOf (long pid)
    {
        char path[64];
        std::snprintf (path, sizeof (path), "/proc/%ld/stat", pid);
        char stat[1024] = {};
        const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0;
        const auto got = ::read (fd, stat, sizeof (stat) - 1);
        ::close (fd);
        if (got <= 0)
            return 0;

        // After the name in parentheses (which may hold anything): the state is the 3rd field,
        // the start time the 22nd.
        const char* field = std::strrchr (stat, ')');
        for (int n = 2; field != nullptr && n < 22; ++n)
            field = std::strchr (field + 1, ' ');

        return field != nullptr ? std::strtoull (field + 1, nullptr, 10) : 0;
    }

    // Trivially destructible, or never destroyed: a write let go of may record after the exit began.
    struct Record
    {
        std::mutex lock;
        std::set<std::string> noted;
    };

    Record& record()
    {
        static auto* r = new Record();
        return *r;
    }

    const char* machineDigits()
    {
        static const char* digits = [] { return strdup (idDigits ("/etc/machine-id").c_str()); }();
        return digits;
    }

    juce::File recordFile()
    {
        return writeRecordsFolder().getChildFile (juce::String (machineDigits()) + "-" + juce::String (ownerTag()) + ".txt");
    }

    void note (char kind, const juce::File& file)
    {
        const auto path = file.getFullPathName().toStdString();
        if (path.empty() || path.find ('\n') != std::string::npos)
            return;

        auto& r = record();
        const std::lock_guard<std::mutex> hold (r.lock);
        const auto line = std::string (1, kind) + " " + path + "\n";

        if (r.noted.count (line) > 0)
            return;

        // The record's own failure is not the reason of the write it is made for.
        const bool noneNoted = lastFileError() == 0;
        const int fd = ensureFolder (writeRecordsFolder())
                         ? ::open (recordFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)
                         : -1;

        if (fd >= 0 && ::write (fd, line.data(), line.size()) == (ssize_t) line.size())
            r.noted.insert (line);
        if (fd >= 0)
            ::close (fd);
        if (noneNoted)
            clearFileError();
    }

    /** A file made empty for a write whose maker has ended: gone if it is still empty. */
    bool removeIfStillEmpty (const juce::File& file, bool ended, long long now)
    {
        struct stat info {};
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size != 0)
            return false;

        return (ended || now - (long long) info.st_mtim.tv_sec > unmarkedFileAge) && ::unlink (file.getFullPathName().toRawUTF8()) == 0;
    }
}

const std::string& ownerTag()
{
    // Never destroyed: a write let go of may name a file after the exit began.
    static const std::string* tag = []
    {
        const auto pid = (long) ::getpid();
        const auto start = startTimeOf (pid);
        // Without its start the process cannot be told from a later one of its id: no computer's.
        return new std::string ((start != 0 ? idDigits ("/proc/sys/kernel/random/boot_id") : std::string (unknownBoot))
                                + "-" + std::to_string (pid) + "-" + std::to_string (start));
    }();
    return *tag;
}

OwnerState ownerState (const std::string& tag)
{
    const auto firstDash = tag.find ('-');
    const auto secondDash = firstDash == std::string::npos ? std::string::npos : tag.find ('-', firstDash + 1);
    const auto boot = tag.substr (0, firstDash);

    if (secondDash == std::string::npos || boot == unknownBoot || boot != ownerTag().substr (0, ownerTag().find ('-')))
        return OwnerState::unknown;

    const auto pidText = tag.substr (firstDash + 1, secondDash - firstDash - 1);
    const auto startText = tag.substr (secondDash + 1);
    if (pidText.empty() || startText.empty() || pidText.find_first_not_of ("0123456789") != std::string::npos
        || startText.find_first_not_of ("0123456789") != std::string::npos || pidText.size() > 9 || startText.size() > 19)
        return OwnerState::unknown;

    const auto start = startTimeOf (std::stol (pidText));
    return start != 0 && start == std::stoull (startText) ? OwnerState::running : OwnerState::ended;
}

juce::File writeRecordsFolder()
{
    return scratchFolder().getChildFile ("writes");
}

void recordPartialsFolder (const juce::File& folder)
{
    note ('D', folder);
}

void recordFileInMaking (const juce::File& file)
{
    note ('F', file);
}

int cleanUpAfterEarlierRunsHere()
{
    const auto now = (long long) std::chrono::duration_cast<std::chrono::seconds> (
                         std::chrono::system_clock::now().time_since_epoch()).count();
    int removed = removeStaleTemporaries (scratchFolder());

    for (const auto& file : writeRecordsFolder().findChildFiles (juce::File::findFiles, false, "*.txt"))
    {
        const auto name = file.getFileNameWithoutExtension().toStdString();
        const auto machine = name.substr (0, name.find ('-'));
        const auto tag = name.size() > machine.size() ? name.substr (machine.size() + 1) : std::string();

        if (tag == ownerTag())
            continue;

        auto state = ownerState (tag);
        // This computer before its last start: nothing of that run still runs.
        if (state == OwnerState::unknown && machine == machineDigits() && machine != unknownBoot)
            state = OwnerState::ended;
        if (state == OwnerState::running)
            continue;

        const auto bytes = readSmallFile (file, 1 << 20);
        if (! bytes)
            continue;

        for (const auto& line : juce::StringArray::fromLines (bytes->toString()))
        {
            const juce::File entry (line.substring (2));
            if (! juce::File::isAbsolutePath (line.substring (2)))
                continue;
            if (line.startsWith ("D "))
                removed += removeStaleTemporaries (entry);
            else if (line.startsWith ("F ") && removeIfStillEmpty (entry, state == OwnerState::ended, now))
                ++removed;
        }

        // Another computer's record stays while that copy may still run.
        if (state == OwnerState::ended || now - file.getLastModificationTime().toMilliseconds() / 1000 > unmarkedFileAge)
            file.deleteFile();
    }

    return removed;
}

bool finishWritesBy (std::chrono::steady_clock::time_point deadline)
{
    if (! WriteInPlay::waitUntilNone (deadline))
        return false;

    {
        // A run that wrote nothing has no record, and the disk is not asked.
        auto& r = record();
        const std::lock_guard<std::mutex> hold (r.lock);
        if (r.noted.empty())
            return true;
    }

    // The cache folder may lie on a share that stopped answering too: its removal is let go of
    // at the deadline.
    const JobThread removal ([] (const StopCheck&)
    {
        auto& r = record();
        const std::lock_guard<std::mutex> hold (r.lock);

        // A write after this one starts a record again.
        if (::unlink (recordFile().getFullPathName().toRawUTF8()) == 0 || errno == ENOENT)
            r.noted.clear();
    });

    return removal.waitUntil (deadline);
}

void cleanUpAfterEarlierRuns()
{
    const JobThread cleanUp ([] (const StopCheck&) { cleanUpAfterEarlierRunsHere(); });
}
}
