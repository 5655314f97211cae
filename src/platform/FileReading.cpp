#include "platform/FileReading.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform
{
    std::shared_ptr<ReadableFile> ReadableFile::open (const juce::File& file, int* error)
    {
        const auto path = file.getFullPathName();
        int failure = ENOENT;
        std::shared_ptr<ReadableFile> opened;

        if (path.isNotEmpty())
        {
            // Opened on worker threads only: a pipe named here holds the opening until a writer
            // comes, as a stalled share holds a read, and is refused once it returns. Loads ask
            // the file system what a path names before they open it.
            const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
            struct stat info {};

            if (fd < 0)
                failure = errno;
            else if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
                failure = ENODEV, ::close (fd);
            else
                opened.reset (new ReadableFile (fd, info));
        }

        if (opened == nullptr && error != nullptr)
            *error = failure;

        return opened;
    }

    ReadableFile::~ReadableFile()
    {
        ::close (fd);
    }

    int ReadableFile::read (std::int64_t offset, void* dest, int n) const noexcept
    {
        if (offset < 0 || n <= 0)
            return 0;

        int got = 0;

        while (got < n)
        {
            const auto r = ::pread (fd, static_cast<char*> (dest) + got, (size_t) (n - got), (off_t) (offset + got));

            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                break;

            got += (int) r;
        }

        if (got < n && offset + got < size())
            shortfalls.fetch_add (1, std::memory_order_acq_rel);

        return got;
    }

    int FileReadStream::read (void* dest, int n)
    {
        const int got = source->read (position, dest, n);
        position += got;
        endReached = endReached || got < n;
        return got;
    }

    const ReadableFile* fileReadBy (const juce::AudioFormatReader& reader) noexcept
    {
        if (const auto* own = dynamic_cast<const ReadsFile*> (&reader))
            return own->fileRead();

        return fileReadThrough (reader.input);
    }

    std::int64_t firstMissingFrame (juce::AudioFormatReader& reader, std::int64_t from, std::int64_t to)
    {
        const auto* file = fileReadBy (reader);
        const int channels = (int) juce::jlimit (1u, 64u, reader.numChannels);

        if (file == nullptr || from >= to)
            return to;

        int words[64] = {};
        int* dest[64] = {};

        for (int c = 0; c < channels; ++c)
            dest[c] = words + c;

        const auto missing = [&] (std::int64_t frame)
        {
            const auto before = file->shortReads();
            reader.read (dest, channels, frame, 1, false);
            return file->shortReads() != before;
        };

        auto low = from, high = to;

        while (low < high)
        {
            const auto middle = low + (high - low) / 2;

            if (missing (middle))
                high = middle;
            else
                low = middle + 1;
        }

        return low;
    }
}
