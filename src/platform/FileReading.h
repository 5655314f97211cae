#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <memory>

/** Reading a user's file with plain reads on one descriptor, opened once and close-on-exec.

    A mapping of a file faults when another program shortens the file under it (SIGBUS, the
    process dies); a read only comes back short. Every stream on an opened file reads through
    the same descriptor at its own offset, so a file renamed over the name, or written anew,
    halfway through a load is read whole as it was opened or cut where the disk now ends it,
    never half one file and half the other. */
namespace platform
{
    class ReadableFile
    {
    public:
        /** Opens a regular file for reading (anything else is refused once opened). Null when it
            cannot be opened; `error` then holds errno (ENODEV: not a regular file). */
        static std::shared_ptr<ReadableFile> open (const juce::File& file, int* error = nullptr);

        ~ReadableFile();

        /** The size the file had when it was opened. */
        std::int64_t size() const noexcept { return (std::int64_t) status.st_size; }

        /** What the file system said of the file when it was opened (identity, times). */
        const struct stat& getStatus() const noexcept { return status; }

        /** Copies up to n bytes from offset; fewer where the file ends or the disk fails. Any
            thread; safe to call from several at once. */
        int read (std::int64_t offset, void* dest, int n) const noexcept;

        /** How many reads so far came back short of bytes the file held when it was opened: a
            rise means the file was shortened (or the disk failed) since. */
        std::uint32_t shortReads() const noexcept { return shortfalls.load (std::memory_order_acquire); }

        int descriptor() const noexcept { return fd; }

    private:
        ReadableFile (int fd, const struct stat& info) : fd (fd), status (info) {}

        const int fd;
        const struct stat status;
        mutable std::atomic<std::uint32_t> shortfalls { 0 };

        ReadableFile (const ReadableFile&) = delete;
        ReadableFile& operator= (const ReadableFile&) = delete;
    };

    /** Anything that reads one opened file, directly or through what it wraps. */
    class ReadsFile
    {
    public:
        virtual ~ReadsFile() = default;
        virtual const ReadableFile* fileRead() const noexcept = 0;
    };

    /** The file `wrapped` reads when it reads one here (a wrapper asks what it wraps); null
        for anything else, and for null. */
    template <typename Wrapped>
    const ReadableFile* fileReadThrough (const Wrapped* wrapped) noexcept
    {
        const auto* reads = dynamic_cast<const ReadsFile*> (wrapped);
        return reads != nullptr ? reads->fileRead() : nullptr;
    }

    /** A stream over an opened file, with a position of its own. The length is the size at
        opening; reads past where the file now ends come back short. */
    class FileReadStream final : public juce::InputStream, public ReadsFile
    {
    public:
        explicit FileReadStream (std::shared_ptr<ReadableFile> file) : source (std::move (file)) {}

        juce::int64 getTotalLength() override { return source->size(); }
        // A read that came back short is the file's end as it stands now: a decoder that asks
        // again on an empty read (FLAC's does while the stream is not exhausted) would spin
        // there for ever once the file was cut below its size at opening.
        bool isExhausted() override { return endReached || position >= source->size(); }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64 pos) override
        {
            position = juce::jmax ((juce::int64) 0, pos);
            endReached = false;
            return true;
        }
        int read (void* dest, int n) override;

        const ReadableFile* fileRead() const noexcept override { return source.get(); }

    private:
        std::shared_ptr<ReadableFile> source;
        juce::int64 position = 0;
        bool endReached = false;
    };

    /** The file a reader made here reads (the reader's own, or its stream's); null for readers
        of anything else. */
    const ReadableFile* fileReadBy (const juce::AudioFormatReader& reader) noexcept;

    /** The first frame in [from, to) that the reader's file no longer holds, found with reads
        of single frames (a file shortens from its end, so one missing frame means every later
        one is missing too); `to` when it holds them all or the reader reads no file here. */
    std::int64_t firstMissingFrame (juce::AudioFormatReader& reader, std::int64_t from, std::int64_t to);
}
