#include "platform/SafeFiles.h"

#include "platform/FileFailure.h"
#include "platform/Leftovers.h"
#include "platform/RawWrite.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
    namespace
    {
        // Taken as the program's first code runs: every write this process makes comes later.
        const auto processStart = std::chrono::system_clock::now();

        /** Closes the descriptor when it goes out of scope. */
        struct Descriptor
        {
            explicit Descriptor (int d) : fd (d) {}
            ~Descriptor() { if (fd >= 0) ::close (fd); }
            Descriptor (const Descriptor&) = delete;
            Descriptor& operator= (const Descriptor&) = delete;

            int release() { const int d = fd; fd = -1; return d; }
            int fd;
        };

        /** As writeAllRaw, noting the error for the message the user sees; a write that takes
            nothing means the disk is full. */
        bool writeAll (int fd, const char* bytes, std::size_t size)
        {
            if (const int error = writeAllRaw (fd, bytes, size, ENOSPC))
            {
                noteFileError (error);
                return false;
            }

            return true;
        }

        /** Noise for temporary names. Saves and exports run on threads of their own while the
            window animates with the framework's shared generator, which is not safe to share:
            each thread draws from its own. */
        juce::Random& nameNoise()
        {
            thread_local juce::Random noise;
            return noise;
        }

        enum class Mark { held, unsupported, lost };

        /** Marks a file just made as being written: a write lock on its open description, tried
            without waiting. `lost` when another copy's clean-up holds it (it is removing the file)
            or has removed it already: the caller takes another name. */
        Mark markAsWritten (int fd)
        {
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;

            if (::fcntl (fd, F_OFD_SETLK, &lock) != 0)
                return errno == EAGAIN || errno == EACCES ? Mark::lost : Mark::unsupported;

            struct stat info {};
            return ::fstat (fd, &info) == 0 && info.st_nlink > 0 ? Mark::held : Mark::lost;
        }

        /** A new file beside the target under the first free name `nameFor` gives (it is asked
            again after a name was taken), made exclusively, open for writing and marked as
            being written. */
        template <typename NameFor>
        TemporarySibling createSibling (const juce::File& target, NameFor&& nameFor)
        {
            const auto folder = target.getParentDirectory();
            // From before the first open: one held by a stalled share makes the file when the share
            // answers, and the end of the process waits for that.
            auto inPlay = WriteInPlay::begin();

            for (int attempt = 0; attempt < 16; ++attempt)
            {
                const auto file = folder.getChildFile (nameFor());
                const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

                if (fd < 0)
                {
                    if (errno != EEXIST)
                    {
                        noteFileError (errno);
                        break;
                    }

                    continue;
                }

                const auto mark = markAsWritten (fd);

                if (mark == Mark::lost)
                {
                    ::close (fd);
                    continue;
                }

                // The mark lives on the open description: a second descriptor keeps it after the
                // writer's stream closes its own, until the rename is done.
                PartialFileHold hold (mark == Mark::held ? ::fcntl (fd, F_DUPFD_CLOEXEC, 0) : -1);

                // Should this run end before the write does, the next start looks here.
                recordPartialsFolder (folder);
                return { file, fd, std::move (hold), std::move (inPlay) };
            }

            return {};
        }

        /** The rename is only durable once the folder's entry is on disk too. */
        void syncFolder (const juce::File& folder)
        {
            const Descriptor dir (::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

            if (dir.fd >= 0)
                ::fsync (dir.fd);
        }

        // What marks a file this program writes before it renames it over its target: no user
        // names a file so, and a clean-up removes nothing else. The name is the program's own,
        // not the target's with more to it, so that any name the folder takes can be saved.
        const juce::String leftoverMarker (".tavrofx-part-");
        constexpr int leftoverDigits = 16;

        bool isLowerHex (const juce::String& digits, int minLength, int maxLength)
        {
            return digits.length() >= minLength && digits.length() <= maxLength && digits.containsOnly ("0123456789abcdef");
        }

        /** The hidden name a write fills before its rename: ".tavrofx-part-", its maker
            (ownerTag), "-" and 16 hex digits, at most 70 bytes whatever the target is called. */
        juce::String leftoverNameFor()
        {
            const auto hex = juce::String::toHexString (nameNoise().nextInt64()).paddedLeft ('0', leftoverDigits);
            return leftoverMarker + juce::String (ownerTag()) + "-" + hex.getLastCharacters (leftoverDigits);
        }

        /** The maker's tag in a partial file's name of the current form; empty for any other. */
        std::string makerOf (const juce::String& name)
        {
            if (! name.startsWith (leftoverMarker))
                return {};

            const auto rest = name.substring (leftoverMarker.length());
            const auto lastDash = rest.lastIndexOfChar ('-');

            if (lastDash <= 0 || ! isLowerHex (rest.substring (lastDash + 1), leftoverDigits, leftoverDigits)
                || ! rest.substring (0, lastDash).containsOnly ("0123456789abcdef-"))
                return {};

            return rest.substring (0, lastDash).toStdString();
        }

        /** The program's own fixed files, whose partial files older versions named
            "." + name + ".tmp-" + hex digits: names of the program's own that no user would choose. */
        const char* const ownFixedNames[] = { "TavroFx_QuickPreset.tavro", "TavroFx_MidiMappings.json" };

        /** True only for a name this program makes for a partial file (or older versions made:
            "." + the target's name + the marker + 16 hex digits). */
        bool isOwnLeftoverName (const juce::String& name)
        {
            if (! makerOf (name).empty())
                return true;

            const auto marker = name.lastIndexOf (leftoverMarker);

            if (name.startsWithChar ('.') && marker >= 2
                && isLowerHex (name.substring (marker + leftoverMarker.length()), leftoverDigits, leftoverDigits))
                return true;

            for (const auto* fixed : ownFixedNames)
            {
                const auto stem = "." + juce::String (fixed) + ".tmp-";

                if (name.startsWith (stem) && isLowerHex (name.substring (stem.length()), 1, leftoverDigits))
                    return true;
            }

            return false;
        }
    }

    bool isRegularFile (const juce::File& file)
    {
        struct stat info {};
        return file.getFullPathName().isNotEmpty()
            && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
            && S_ISREG (info.st_mode);
    }

    std::optional<juce::MemoryBlock> readSmallFile (const juce::File& file, std::size_t maxBytes)
    {
        if (file.getFullPathName().isEmpty())
            return std::nullopt;

        // Non-blocking, so that a pipe given in place of a file cannot stall the opening; the
        // descriptor's own type is checked before anything is read.
        const Descriptor in (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};

        if (in.fd < 0 || ::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode) || (std::size_t) info.st_size > maxBytes)
            return std::nullopt;

        // The file may grow after the size was taken: one byte past the limit is enough to tell.
        juce::MemoryBlock bytes (maxBytes + 1);
        std::size_t total = 0;

        while (total <= maxBytes)
        {
            const auto got = ::read (in.fd, static_cast<char*> (bytes.getData()) + total, maxBytes + 1 - total);

            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return std::nullopt;
            if (got == 0)
                break;

            total += (std::size_t) got;
        }

        if (total > maxBytes)
            return std::nullopt;

        bytes.setSize (total);
        return bytes;
    }

    bool replaceFileContents (const juce::File& requested, const void* data, std::size_t size)
    {
        const auto target = requested.isSymbolicLink() ? requested.getLinkedTarget() : requested;

        if (target.getFullPathName().isEmpty() || target.isDirectory())
        {
            noteFileError (EISDIR);
            return false;
        }

        const auto temporary = createSibling (target, [] { return leftoverNameFor(); });
        const auto tempPath = temporary.file.getFullPathName();
        Descriptor out (temporary.fd);

        if (out.fd < 0)
            return false;

        struct stat old {};
        const bool replacing = ::stat (target.getFullPathName().toRawUTF8(), &old) == 0;

        if (replacing && ! S_ISREG (old.st_mode))
        {
            noteFileError (EISDIR);
            ::unlink (tempPath.toRawUTF8());
            return false;
        }

        const auto noted = [] (bool done) { if (! done) noteFileError (errno); return done; };
        const bool written = noted (! replacing || ::fchmod (out.fd, old.st_mode & 07777) == 0)
                          && writeAll (out.fd, static_cast<const char*> (data), size)
                          && noted (::fsync (out.fd) == 0)
                          && noted (::close (out.release()) == 0);

        if (! written || ! noted (::rename (tempPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0))
        {
            ::unlink (tempPath.toRawUTF8());
            return false;
        }

        syncFolder (target.getParentDirectory());
        return true;
    }

    bool moveIntoPlace (const juce::File& written, const juce::File& target)
    {
        // A descriptor opened for reading syncs the file's data as well as one it was written by.
        const Descriptor in (::open (written.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));

        if (in.fd < 0 || ::fsync (in.fd) != 0
            || ::rename (written.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        {
            noteFileError (errno);
            return false;
        }

        syncFolder (target.getParentDirectory());
        return true;
    }

    juce::File createUniqueFile (const juce::File& folder, const juce::String& stem, const juce::String& extension)
    {
        for (int attempt = 1; attempt <= 1000; ++attempt)
        {
            const auto name = attempt == 1 ? stem : stem + "_" + juce::String (attempt);
            const auto file = folder.getChildFile (name + extension);
            const Descriptor made (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));

            if (made.fd >= 0)
            {
                // Empty until its write is renamed over it: should this run end first, the
                // next start removes it.
                recordFileInMaking (file);
                return file;
            }

            if (errno != EEXIST)
            {
                noteFileError (errno);
                break;
            }
        }

        return {};
    }

    //==============================================================================
    FileWriteStream::FileWriteStream (int descriptor, std::size_t bufferBytes)
        : fd (descriptor), buffer (std::max<std::size_t> (1, bufferBytes)), failure (descriptor < 0) {}

    std::unique_ptr<FileWriteStream> FileWriteStream::create (const juce::File& file)
    {
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd >= 0 ? std::make_unique<FileWriteStream> (fd) : nullptr;
    }

    FileWriteStream::~FileWriteStream()
    {
        flush();

        if (fd >= 0 && ::close (fd) != 0 && errno != EINTR)
        {
            noteFileError (errno);
            failure = true;
        }
    }

    bool FileWriteStream::writeOut (const char* bytes, std::size_t size)
    {
        failure = failure || fd < 0 || ! writeAll (fd, bytes, size);
        return ! failure;
    }

    void FileWriteStream::flush()
    {
        if (held > 0)
            writeOut (buffer.data(), held);

        held = 0;
    }

    bool FileWriteStream::setPosition (juce::int64 newPosition)
    {
        flush();

        if (fd < 0 || newPosition < 0 || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        {
            noteFileError (fd < 0 ? EBADF : errno);
            failure = true;
            return false;
        }

        position = newPosition;
        return ! failure;
    }

    bool FileWriteStream::write (const void* data, std::size_t bytes)
    {
        if (bytes == 0)
            return ! failure;

        position += (juce::int64) bytes;

        if (held + bytes <= buffer.size())
        {
            std::memcpy (buffer.data() + held, data, bytes);
            held += bytes;
            return ! failure;
        }

        flush();
        return writeOut (static_cast<const char*> (data), bytes);
    }

    //==============================================================================
    TemporarySibling createTemporarySibling (const juce::File& target)
    {
        return createSibling (target, [] { return leftoverNameFor(); });
    }

    PartialFileHold& PartialFileHold::operator= (PartialFileHold&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            fd = other.fd;
            other.fd = -1;
        }

        return *this;
    }

    void PartialFileHold::reset() noexcept
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }

    namespace
    {
        constexpr long long lockFreeLeftoverAge = 24 * 60 * 60;   // seconds

        /** Removes one leftover named `name` whose state was `info`, unless a write holds it.
            The clean-up's own read lock, taken without waiting, fails while a writer's mark is
            there, and a writer that made the file a moment ago finds it taken, or the file gone,
            and picks another name. */
        bool removeUnlessHeld (int dirFd, const char* name, const struct stat& info, long long now, bool makerEnded)
        {
            const bool old = makerEnded || now - (long long) info.st_mtim.tv_sec > lockFreeLeftoverAge;
            const Descriptor in (::openat (dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));

            // Unreadable (another user's): whether it is held cannot be told.
            if (in.fd < 0)
                return old && ::unlinkat (dirFd, name, 0) == 0;

            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;

            if (::fcntl (in.fd, F_OFD_SETLK, &lock) != 0)
            {
                if (errno == EAGAIN || errno == EACCES)
                    return false;

                // No locks on this file system (ENOLCK, EOPNOTSUPP, EINVAL): age alone tells.
                return old && ::unlinkat (dirFd, name, 0) == 0;
            }

            // Still the file that was looked at: a name is removed only with the file locked here.
            struct stat opened {}, named {};

            if (::fstat (in.fd, &opened) != 0 || ! S_ISREG (opened.st_mode)
                || ::fstatat (dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0
                || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino || opened.st_ino != info.st_ino)
                return false;

            return ::unlinkat (dirFd, name, 0) == 0;
        }
    }

    int removeStaleTemporaries (const juce::File& folder)
    {
        const auto path = folder.getFullPathName();
        DIR* dir = path.isNotEmpty() ? ::opendir (path.toRawUTF8()) : nullptr;

        if (dir == nullptr)
            return 0;

        const auto started = std::chrono::duration_cast<std::chrono::seconds> (processStart.time_since_epoch()).count();
        const auto now = std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count();
        int removed = 0;

        while (const auto* entry = ::readdir (dir))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);
            struct stat info {};

            if (! isOwnLeftoverName (name)
                || ::fstatat (::dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0
                || ! S_ISREG (info.st_mode))
                continue;

            // Its maker, when its name tells and it ran on this computer since its last start:
            // one still running may be writing it now, however its time or lock looks; one that
            // has ended left it. Otherwise (another computer's, an older name) time and lock tell.
            const auto maker = makerOf (name);
            const auto state = maker.empty() ? OwnerState::unknown : ownerState (maker);

            if (state == OwnerState::running
                || (state == OwnerState::unknown && (long long) info.st_mtim.tv_sec >= (long long) started))
                continue;

            if (removeUnlessHeld (::dirfd (dir), entry->d_name, info, (long long) now, state == OwnerState::ended))
                ++removed;
        }

        ::closedir (dir);
        return removed;
    }
}
