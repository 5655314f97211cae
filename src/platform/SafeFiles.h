#pragma once

#include "platform/WriteInPlay.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// Small files the user keeps (presets, mappings, automation): read with a size limit so a wrong
// or endless file never fills memory or blocks, and replaced in one step so a failed or
// interrupted write never leaves a half-written file where a good one was.
namespace platform
{
    /** A plain file after following symbolic links: not a folder, pipe, socket or device. */
    bool isRegularFile (const juce::File& file);

    /** The whole file when it is a plain file of at most maxBytes; nothing when it is missing,
        not a plain file, larger, or unreadable. Never reads more than maxBytes + 1 bytes and
        never waits on a pipe. */
    std::optional<juce::MemoryBlock> readSmallFile (const juce::File& file, std::size_t maxBytes);

    /** Puts the bytes in place of the file's contents in one step: they go to a hidden file in
        the same folder, reach the disk, and that file is renamed over the target, which keeps
        its permissions. A symbolic link is written through to the file it names. The folder
        must exist. False when anything failed, its reason noted on this thread (FileFailure.h);
        the target is then as it was. */
    bool replaceFileContents (const juce::File& target, const void* data, std::size_t size);

    /** Creates an empty file named stem + extension in the folder, or stem_2, stem_3 ... when
        that name is taken, each attempt exclusive (O_EXCL): the name is this caller's alone, even
        against another process choosing at the same moment. The empty file when made (noted in
        this run's record of writes: should the run end before a write fills it, the next start
        removes it while it is still empty), otherwise the empty File (the folder is missing or
        not writable). */
    juce::File createUniqueFile (const juce::File& folder, const juce::String& stem, const juce::String& extension);

    /** A file written from its start through a buffer, on a descriptor of its own that no child
        program inherits (the framework's file streams open without close-on-exec). A failed
        write, seek or close is remembered. */
    class FileWriteStream final : public juce::OutputStream
    {
    public:
        /** Takes over `fd`, open for writing. */
        explicit FileWriteStream (int fd, std::size_t bufferBytes = 32768);

        /** Creates the file, or empties it; null when it cannot be opened for writing. */
        static std::unique_ptr<FileWriteStream> create (const juce::File& file);

        /** Flushes and closes. */
        ~FileWriteStream() override;

        void flush() override;
        bool setPosition (juce::int64 position) override;
        juce::int64 getPosition() override { return position; }
        bool write (const void* data, std::size_t bytes) override;

        bool failed() const noexcept { return failure; }

    private:
        bool writeOut (const char* bytes, std::size_t size);

        int fd;
        std::vector<char> buffer;
        std::size_t held = 0;
        juce::int64 position = 0;
        bool failure = false;

        FileWriteStream (const FileWriteStream&) = delete;
        FileWriteStream& operator= (const FileWriteStream&) = delete;
    };

    /** Marks a partial file as being written for as long as it lives: an advisory lock on the
        file's open description (kept by a descriptor of its own, so that the stream writing the
        file may close its descriptor before the rename). Another copy of the program, on this
        computer or, where the share passes locks on, on another, sees the mark and leaves the
        file alone however old its time looks. Empty where the file system keeps no locks. */
    class PartialFileHold
    {
    public:
        PartialFileHold() = default;
        explicit PartialFileHold (int descriptor) noexcept : fd (descriptor) {}
        PartialFileHold (PartialFileHold&& other) noexcept : fd (other.fd) { other.fd = -1; }
        PartialFileHold& operator= (PartialFileHold&& other) noexcept;
        ~PartialFileHold() { reset(); }

        void reset() noexcept;
        bool holds() const noexcept { return fd >= 0; }

    private:
        int fd = -1;

        PartialFileHold (const PartialFileHold&) = delete;
        PartialFileHold& operator= (const PartialFileHold&) = delete;
    };

    /** A hidden file beside `target` that a write fills before it is renamed over the target:
        ".tavrofx-part-" + its maker (ownerTag, Leftovers.h) + "-" + 16 hex digits, the name
        replaceFileContents writes under too, short whatever the target is called; made
        exclusively and open for writing (close-on-exec) in `fd`, and marked as being written by
        `hold` until that goes (after the rename or the removal). Its folder goes in this run's
        record of writes, and it is a write in play until this goes. fd < 0 when it cannot be made
        (the reason noted on this thread). */
    struct TemporarySibling
    {
        juce::File file;
        int fd = -1;
        PartialFileHold hold;
        WriteInPlay inPlay;   // declared last: it ends after the file is closed
    };

    TemporarySibling createTemporarySibling (const juce::File& target);

    /** Puts a finished temporary sibling in the target's place for good: its contents reach the
        disk before the one rename, and the folder's entry after it, so a power cut never leaves
        the target empty or half-written where a whole file was. False (the target as it was)
        when the file cannot be synced or renamed. */
    bool moveIntoPlace (const juce::File& written, const juce::File& target);

    /** Removes the partial files this program's writes leave in the folder when they are ended
        mid-way (a quit during a stalled write): only names of the program's own making (the
        form above, and the partial names of older versions), only plain files, and never one
        that is marked as being written. One whose maker ran on this computer since its last
        start goes exactly when that process has ended. For any other (another computer's, an
        older name), only one last written before this process started and not marked (another
        copy may be writing it now, on a share whose clock runs slow or whose writes are held);
        where the file system keeps no locks, only one more than a day old. A user's file,
        however like a leftover its name looks, is never touched. Returns how many went. */
    int removeStaleTemporaries (const juce::File& folder);
}
